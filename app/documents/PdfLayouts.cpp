/*
 * Turns the appointment overview and the treatment confirmation into HTML and prints that HTML to
 * PDF bytes in memory. Each Pdf function passes the text of its Html counterpart to one shared
 * render step, which sets up paper, margins and font and lets Qt break the text into pages. The
 * small helpers return finished HTML fragments that are simply joined, so their tags have to match
 * up across calls. No state is kept between documents.
 */
#include "documents/PdfLayouts.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace tolvane::documents {

namespace {

// Text taken from a document passes through here exactly once before it joins the HTML. A name
// holding "<" or "&" would otherwise be read as markup, and escaping twice would print the entity
// itself.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

QString practiceBlock(const PracticeLines& practice) {
  QString html = QStringLiteral("<p style=\"color:#555555;\"><b>") + esc(practice.name) + QStringLiteral("</b>");
  // Lines of nothing but blanks are dropped, so an unfilled address field leaves no gap under the
  // name.
  for (const QString& line : practice.lines)
    if (!line.trimmed().isEmpty()) html += QStringLiteral("<br/>") + esc(line);
  return html + QStringLiteral("</p>");
}

QString headerCell(const QString& text) {
  return QStringLiteral("<th align=\"left\" nowrap style=\"border-bottom:1px solid #888888;\">") + esc(text) +
         QStringLiteral("</th>");
}

// Dates, times and names keep to one line; the last column takes the rest.
QString cell(const QString& text) { return QStringLiteral("<td nowrap>") + esc(text) + QStringLiteral("</td>"); }
QString wrappingCell(const QString& text) { return QStringLiteral("<td>") + esc(text) + QStringLiteral("</td>"); }

// A4 leaves the switch and shares the final return with values outside the enumerators, so there
// is a size for whatever comes in.
QPageSize::PageSizeId sizeOf(PaperFormat format) {
  switch (format) {
    case PaperFormat::a5:
      return QPageSize::A5;
    case PaperFormat::a6:
      return QPageSize::A6;
    case PaperFormat::a4:
      break;
  }
  return QPageSize::A4;
}

// Body text in points, smaller on smaller paper.
int basePointSize(PaperFormat format) {
  switch (format) {
    case PaperFormat::a5:
      return 9;
    case PaperFormat::a6:
      return 7;
    case PaperFormat::a4:
      break;
  }
  return 10;
}

// Lays the HTML out at the writer's resolution and prints it into a byte array. The inner scope
// ends the writer's life before its buffer is closed and the bytes are returned.
QByteArray render(const QString& html, PaperFormat format, const QString& title) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tolvane"));
    writer.setResolution(300);
    // Millimetres on all four sides: 8 on A6, 12 on A5, 18 on A4.
    const qreal margin = format == PaperFormat::a6 ? 8 : format == PaperFormat::a5 ? 12 : 18;
    writer.setPageLayout(QPageLayout(QPageSize(sizeOf(format)), QPageLayout::Portrait,
                                     QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
    QTextDocument document;
    // Laid out in the writer's own pixels on pages of its paint area: the
    // fonts' points then hold on paper, and no further margin is added.
    document.documentLayout()->setPaintDevice(&writer);
    // Resolution and page layout must already be set, since both decide this size. A4 leaves 174
    // by 261 mm between its margins, about 2055 by 3083 pixels at 300 dpi.
    document.setPageSize(QSizeF(writer.pageLayout().paintRectPixels(writer.resolution()).size()));
    document.setDocumentMargin(0);
    QFont font = document.defaultFont();
    font.setPointSize(basePointSize(format));
    document.setDefaultFont(font);
    document.setHtml(html);
    // With a page size set, Qt takes the document as already paginated; without one it would print
    // a copy with its own margins and page numbers.
    document.print(&writer);
  }
  buffer.close();
  return pdf;
}

}  // namespace

QString appointmentOverviewHtml(const AppointmentOverviewDocument& d) {
  QString html = practiceBlock(d.practice);
  html += QString::fromUtf8("<h2>Terminübersicht</h2>");
  html += QStringLiteral("<p>") + QString::fromUtf8("für ") + QStringLiteral("<b>") + esc(d.patientName) +
          QStringLiteral("</b>");
  if (!d.prescriptionLine.isEmpty()) html += QStringLiteral("<br/>") + esc(d.prescriptionLine);
  html += QStringLiteral("</p>");
  // Without rows a sentence replaces the whole table, so no lone header row is printed.
  if (d.rows.isEmpty()) {
    html += QStringLiteral("<p>Keine Termine.</p>");
  } else {
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\"><tr>") + headerCell(QStringLiteral("Datum")) +
            headerCell(QStringLiteral("Uhrzeit")) + headerCell(QStringLiteral("Therapeut")) + headerCell(QStringLiteral("Hinweis")) + QStringLiteral("</tr>");
    for (const OverviewRow& r : d.rows)
      html += QStringLiteral("<tr>") + cell(r.date) + cell(r.time) + cell(r.therapist) + wrappingCell(r.note) +
              QStringLiteral("</tr>");
    html += QStringLiteral("</table>");
  }
  html += QStringLiteral("<p style=\"color:#888888;\">Stand: ") + esc(d.createdOn) + QStringLiteral("</p>");
  return html;
}

// Unlike the overview, an empty row list still gives the table header, followed by a count of 0.
QString treatmentConfirmationHtml(const TreatmentConfirmationDocument& d) {
  QString html = practiceBlock(d.practice);
  html += QString::fromUtf8("<h2>Behandlungsbestätigung</h2>");
  html += QStringLiteral("<p>Patient: <b>") + esc(d.patientName) + QStringLiteral("</b>");
  if (!d.birthDate.isEmpty()) html += QStringLiteral(", geboren am ") + esc(d.birthDate);
  if (!d.prescriptionLine.isEmpty()) html += QStringLiteral("<br/>") + esc(d.prescriptionLine);
  html += QStringLiteral("</p>");
  html += QString::fromUtf8("<p>Hiermit bestätigen wir, dass die oben genannte Person an den folgenden Terminen "
                            "in unserer Praxis behandelt wurde:</p>");
  html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\"><tr>") + headerCell(QStringLiteral("Datum")) +
          headerCell(QStringLiteral("Uhrzeit")) + headerCell(QStringLiteral("Behandlung")) + QStringLiteral("</tr>");
  for (const ConfirmationRow& r : d.rows)
    html += QStringLiteral("<tr>") + cell(r.date) + cell(r.time) + wrappingCell(r.treatments) + QStringLiteral("</tr>");
  html += QStringLiteral("</table>");
  // Counts rows, not days: two rows with the same date count as 2.
  html += QStringLiteral("<p>Anzahl der Behandlungen: ") + QString::number(d.rows.size()) + QStringLiteral("</p>");
  // The comma appears only with a place: "Bonn" and "03.02.2025" give "Bonn, 03.02.2025", an empty
  // place the date alone.
  const QString placeAndDate = d.place.isEmpty() ? d.createdOn : d.place + QStringLiteral(", ") + d.createdOn;
  html += QStringLiteral("<p><br/><br/>") + esc(placeAndDate) +
          QStringLiteral("<br/><br/><br/>______________________________<br/>") +
          QString::fromUtf8("Stempel und Unterschrift der Praxis</p>");
  return html;
}

QByteArray appointmentOverviewPdf(const AppointmentOverviewDocument& document, PaperFormat format) {
  return render(appointmentOverviewHtml(document), format, QString::fromUtf8("Terminübersicht"));
}

QByteArray treatmentConfirmationPdf(const TreatmentConfirmationDocument& document) {
  return render(treatmentConfirmationHtml(document), PaperFormat::a4, QString::fromUtf8("Behandlungsbestätigung"));
}

}  // namespace tolvane::documents
