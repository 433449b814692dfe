/*
 * Turns stored answers into label and value rows and sets them on an A4 sheet below letterhead,
 * title and info boxes. Rows are collected first, cleaned with pdfSafeText second and placed in
 * the table last. Lookups test the JSON type before they read, so incomplete answers lead to
 * dashes or left-out rows. The result is a plan with a single page run, which writeAnamnesisPdf
 * hands on to be written as bytes.
 */
#include "documents/anamnesis/AnamnesisPdfLayout.h"

#include "model/AnamnesisField.h"

namespace tolvane::documents {

namespace {

// A missing key and answers that are no object both end as empty text; the callers turn that into
// a dash or leave the part out.
QString textOf(const Json& answers, const char* key, AnamnesisFieldType type = AnamnesisFieldType::text) {
  if (!answers.is_object()) return QString();
  const auto it = answers.find(key);
  return it == answers.end() ? QString() : anamnesisAnswerText(*it, type);
}

// "dd.MM.yyyy" of the local calendar day.
QString germanDate(const DateTime& value) {
  // The day is read after the conversion: a moment stored as 23:30 UTC on 4 March prints as 05.03.
  // where local time is an hour ahead.
  const DateTime d = value.toLocal();
  return QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
}

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("–") : text; }

}  // namespace

QString anamnesisPdfFileName(const DateTime& signedAt) {
  return QStringLiteral("Anamnesebogen vom ") + germanDate(signedAt);
}

QString joinedAddressLine(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.trimmed().isEmpty()) kept << p.trimmed();
  return kept.join(QLatin1Char(' '));
}

QList<PdfLabelValue> anamnesisPdfRows(const Json& answers, const std::optional<QStringList>& complaintLines) {
  QList<PdfLabelValue> rows;
  // Answers that are no object give a JSON null here, so the array test fails and the built-in
  // rows are used.
  const Json custom = answers.is_object() ? answers.value("custom_fields", Json()) : Json();
  bool customMode = false;
  if (custom.is_array()) {
    for (const Json& q : custom) {
      if (!q.is_object()) continue;
      // Set before the type filter, so a form of nothing but info texts and drawings still counts
      // as custom and does not fall back on the built-in rows. An empty array leaves it false.
      customMode = true;
      // The string test has to come first, because get<std::string>() throws on another JSON type.
      const QString typeKey = q.value("type", Json()).is_string() ? fromStd(q["type"].get<std::string>()) : QString();
      const AnamnesisFieldType type = anamnesisFieldTypeFromStored(typeKey);
      if (type == AnamnesisFieldType::info || type == AnamnesisFieldType::drawing) continue;
      const QString label = anamnesisAnswerText(q.value("label", Json()), AnamnesisFieldType::text);
      rows << PdfLabelValue{label, orDash(anamnesisAnswerText(q.value("value", Json()), type))};
    }
  }
  if (!customMode) {
    rows << PdfLabelValue{QStringLiteral("Beruf"), orDash(textOf(answers, "occupation"))};
    rows << PdfLabelValue{QStringLiteral("Überwiegende Tätigkeit"), orDash(textOf(answers, "activity_level"))};
    rows << PdfLabelValue{QStringLiteral("Sport / Freizeitaktivitäten"), orDash(textOf(answers, "sport"))};
    rows << PdfLabelValue{QStringLiteral("Vorerkrankungen"), orDash(textOf(answers, "conditions"))};
    rows << PdfLabelValue{QStringLiteral("Medikamente"), orDash(textOf(answers, "medications"))};
  }
  // A given but empty list wins over the stored text: it joins to "" and the row is dropped.
  const QString complaints =
      complaintLines ? complaintLines->join(QLatin1Char('\n')) : textOf(answers, "complaints");
  // No dash here, unlike the rows above: without complaints the row is missing altogether.
  if (!complaints.isEmpty()) rows << PdfLabelValue{QStringLiteral("Beschwerden"), complaints};
  return rows;
}

PdfDocumentPlan buildAnamnesisDocument(const AnamnesisPdfData& data) {
  const PdfLayoutContext c = PdfLayoutContext::create(data.office, data.logo);
  const QString date = germanDate(data.signedAt);
  const QString formName = textOf(data.answers, "form_name");
  // A form name takes the date's place beside the title; the date still stands in the "Ausgefüllt
  // am" box.
  const PdfBlock title = c.sectionTitle(QStringLiteral("Anamnesebogen"), formName.isEmpty() ? date : formName);
  QList<PdfBlock> boxes = {c.infoBox(pdfSafeText(data.patientName), QStringLiteral("Patient"))};
  const QString address = joinedAddressLine({data.streetLine, data.townLine});
  if (!address.isEmpty()) boxes << c.infoBox(pdfSafeText(address), QStringLiteral("Anschrift"));
  boxes << c.infoBox(date, QStringLiteral("Ausgefüllt am"));

  QList<PdfLabelValue> rows;
  for (const PdfLabelValue& r : anamnesisPdfRows(data.answers, data.complaintLines)) rows << PdfLabelValue{pdfSafeText(r.label), pdfSafeText(r.value)};

  PdfPageRun run;
  run.theme = c.pageTheme(pdfpage::a4, false);
  run.body = {c.letterhead(), pdfGap(0, 22.68), title, pdfGap(0, 8), pdfWrap(boxes, 6, 6), pdfGap(0, 14),
              c.dataTable(rows)};
  // The footer is called after this function has returned, so it captures copies; a reference to
  // `c` or its fonts would dangle.
  const Office office = data.office;
  const PdfFontSet fonts = c.fonts();
  run.footer = [office, fonts](int n, int count) {
    return buildPdfFooter(fonts.regular, fonts.medium, office, n, count);
  };
  PdfDocumentPlan plan;
  plan.title = anamnesisPdfFileName(data.signedAt);
  plan.runs.append(run);
  return plan;
}

QByteArray writeAnamnesisPdf(const AnamnesisPdfData& data) { return writePdfDocument(buildAnamnesisDocument(data)); }

}  // namespace tolvane::documents
