/*
 * Turns a stored examination into PDF bytes. Control runs from buildExaminationPdf, which waits
 * for the logo, through FormPdfData::fromExamination, which flattens the answers into entries, to
 * buildFormPdfDocument, which lays them out as blocks for the PDF writer. The steps share nothing
 * but the FormPdfData handed along, so a caller with other data can fill one itself and start at
 * renderFormPdf. An entry with a drawing template becomes a painted box, any other a question row.
 */
#include "examinations/form/ExaminationFormPdf.h"

#include "data/client/StorageUrls.h"
#include "documents/PdfLayoutContext.h"
#include "examinations/form/ExaminationValues.h"
#include "ui/drawing/BodySilhouette.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/drawing/DrawingPainters.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::examinations {

using namespace documents;

namespace {

const QColor kInk(0x17, 0x30, 0x2C);
const QColor kMuted(0x4F, 0x66, 0x62);
const QColor kTemplateLines(0x6B, 0x72, 0x80);
constexpr double kQuestionColumn = 162;
constexpr double kDrawingBoxWidth = 230;

QString textOf(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  if (value.is_null()) return QString();
  return jsonValueText(value);
}

// Blank parts drop out before joining, so a house number without a street gives "5" and not " 5",
// and neither gives an empty line.
QString joinedLine(std::initializer_list<std::optional<QString>> parts) {
  QStringList kept;
  for (const auto& p : parts) {
    const QString t = p.value_or(QString()).trimmed();
    if (!t.isEmpty()) kept << t;
  }
  return kept.join(QLatin1Char(' '));
}

// Falls back to the body when the name is missing or unknown. A drawing field therefore always
// gets a template, and entryBlock and FormPdfEntry::isShort recognise a drawing by that alone.
AnamnesisDrawingTemplate templateNamed(const Json& value) {
  if (value.is_string()) {
    const QString name = fromStd(value.get<std::string>());
    for (const AnamnesisDrawingTemplate t :
         {AnamnesisDrawingTemplate::body, AnamnesisDrawingTemplate::vaginalAnorectal, AnamnesisDrawingTemplate::anorectal}) {
      if (storedName(t) == name) return t;
    }
  }
  return AnamnesisDrawingTemplate::body;
}

// The conversion to local time has to come before the day is read: a moment shortly before
// midnight UTC already belongs to the next day in Germany.
QString germanDate(const DateTime& value) {
  const DateTime d = value.toLocal();
  return QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
}

PdfTextStyle style(const PdfLayoutContext& c, double size, bool medium, const QColor& color) {
  PdfTextStyleOptions o;
  o.size = size;
  o.medium = medium;
  o.color = color;
  return c.textStyle(o);
}

PdfBoxOptions widthOf(double width) {
  PdfBoxOptions box;
  box.width = width;
  return box;
}

// Short answers stand beside a label column of fixed width, so successive rows line up. The em
// dash formPdfAnswerText gives for no answer comes out as "-" here, because it passes through
// replaceDashes.
PdfBlock questionRow(const PdfLayoutContext& c, const FormPdfEntry& e) {
  const PdfBlock label = pdfText(replaceDashes(e.label), style(c, 9.5, false, kMuted));
  const PdfBlock answer = pdfText(replaceDashes(e.answer), style(c, 9.5, true, kInk));
  PdfFlexOptions top;
  top.cross = PdfCrossAxis::start;
  PdfFlexOptions longColumn;
  longColumn.cross = PdfCrossAxis::stretch;
  longColumn.fillMain = false;
  const PdfBlock content =
      e.longText ? pdfColumn({label, pdfGap(0, 2), answer}, longColumn)
                 : pdfRow({pdfBox(widthOf(kQuestionColumn), label), pdfGap(18, 0), pdfExpanded(answer)}, top);
  PdfBoxOptions box;
  box.padding = QMarginsF(9, 5, 9, 5);
  box.decoration.border.bottom = PdfBorderSide{0.6, c.palette().line};
  return pdfBox(box, content);
}

void paintTemplate(QPainter& p, AnamnesisDrawingTemplate tmpl, const QSizeF& size, const PdfLayoutContext& c) {
  const std::optional<ui::TemplateOverlayLayout> layout = ui::templateOverlayLayout(tmpl, size);
  if (!layout) return;
  p.setPen(QPen(kTemplateLines, 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(layout->centre, layout->radius, layout->radius);
  for (const ui::TemplateOverlayCircle& circle : layout->extraCircles)
    p.drawEllipse(circle.centre, circle.radius, circle.radius);
  for (const QLineF& line : layout->ticks) p.drawLine(line);
  for (const ui::TemplateOverlayLabel& label : layout->labels) {
    const double f = label.emphasised ? 9 : 7;
    // k is half the font size, taken as the mean width of a character, so the text's width is
    // estimated and not measured. A plain label of four letters counts as 4 * 3.5 = 14 wide; with
    // fx 0.5 it moves 7 to the left of its anchor. The rectangle gets twice the estimate plus 4,
    // here 32, to leave room for wider letters.
    const double k = label.emphasised ? 4.5 : 3.5;
    QFont font(c.fonts().regular.family);
    font.setPixelSize(int(f));
    p.setFont(font);
    const QPointF at(label.anchor.x() - label.text.size() * k * label.fx, label.anchor.y() - f * label.fy);
    p.drawText(QRectF(at, QSizeF(label.text.size() * k * 2 + 4, f * 1.4)), Qt::AlignLeft | Qt::AlignTop, label.text);
  }
}

// Points are fractions of the box, so (0.5, 0.5) lands at its centre whatever its size. Strokes on
// the body follow the scale of the inset outline, those on other templates the box width alone.
void paintStrokes(QPainter& p, const DrawingData& drawing, AnamnesisDrawingTemplate tmpl, const QSizeF& size) {
  const double width = tmpl == AnamnesisDrawingTemplate::body
                           ? bodyStrokeWidth(size.width(), size.height(), aspectRatio(tmpl))
                           : ui::drawingStrokeWidth(size.width());
  for (qsizetype i = 0; i < drawing.strokes.size(); ++i) {
    const QList<QPointF>& stroke = drawing.strokes[i];
    if (stroke.isEmpty()) continue;
    // Pain in the error red, the normal pen in dark ink (the colours of
    // the drawing field on screen).
    const QColor color = drawing.penAt(i) == FormDrawingPen::pain ? QColor(0xDC, 0x26, 0x26) : QColor(0x11, 0x18, 0x27);
    auto at = [&](const QPointF& pt) { return QPointF(pt.x() * size.width(), pt.y() * size.height()); };
    // A path with a single point has no segment and would leave no mark, so a tapped dot is drawn
    // as a filled circle whose diameter is the stroke width.
    if (stroke.size() == 1) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(at(stroke.first()), width / 2, width / 2);
      continue;
    }
    QPainterPath path(at(stroke.first()));
    for (qsizetype k = 1; k < stroke.size(); ++k) path.lineTo(at(stroke[k]));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
  }
}

PdfBlock drawingBlock(const PdfLayoutContext& c, const FormPdfEntry& e, const std::optional<QImage>& outline) {
  const AnamnesisDrawingTemplate tmpl = e.drawingTemplate.value_or(AnamnesisDrawingTemplate::body);
  const double ratio = aspectRatio(tmpl);
  const double height = kDrawingBoxWidth / ratio;
  const DrawingData drawing = e.drawing.value_or(DrawingData{});
  const QColor border = c.palette().border;
  const PdfLayoutContext context = c;
  // The painter captures copies, so it can still run when this function has returned and the entry
  // is gone.
  const PdfBlock box = pdfPainter(kDrawingBoxWidth, height, [=](QPainter& p, const QSizeF& size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    p.setClipPath(clip);
    if (tmpl == AnamnesisDrawingTemplate::body) {
      if (outline && !outline->isNull()) {
        // The inset of 6 on each side reappears as the 12 in bodyStrokeWidth. Change both
        // together, or the line width no longer fits the outline's scale.
        const QRectF room = QRectF(QPointF(0, 0), size).adjusted(6, 6, -6, -6);
        QSizeF fitted = QSizeF(outline->size()).scaled(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        p.drawImage(target, *outline);
      }
    } else {
      paintTemplate(p, tmpl, size, context);
    }
    paintStrokes(p, drawing, tmpl, size);
    // The clip is lifted before the frame is drawn, otherwise the rounded edge would cut into the
    // line. Moving the frame in by 0.3, half its line width, keeps the whole line inside the box.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, 0.6));
    p.drawRoundedRect(QRectF(QPointF(0.3, 0.3), size - QSizeF(0.6, 0.6)), 6, 6);
    p.restore();
  });
  PdfBoxOptions padding;
  padding.padding = QMarginsF(9, 6, 9, 9);
  PdfFlexOptions column;
  column.cross = PdfCrossAxis::start;
  column.fillMain = false;
  return pdfBox(padding, pdfColumn({pdfText(replaceDashes(e.label), style(c, 9.5, false, kMuted)), pdfGap(0, 4), box},
                                   column));
}

PdfBlock entryBlock(const PdfLayoutContext& c, const FormPdfEntry& e, const std::optional<QImage>& outline) {
  return e.drawingTemplate ? drawingBlock(c, e, outline) : questionRow(c, e);
}

}  // namespace

QString replaceDashes(const QString& text) {
  QString out = text;
  out.replace(QChar(0x2013), QLatin1Char('-'));
  out.replace(QChar(0x2014), QLatin1Char('-'));
  return out;
}

QString formPdfAnswerText(const Json& value, const QString& type) {
  const QString dash = QStringLiteral("—");
  if (value.is_null()) return dash;
  if (type == QStringLiteral("yesno")) {
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    return dash;
  }
  if (value.is_array()) {
    QStringList kept;
    for (const Json& element : value) {
      const QString t = textOf(element).trimmed();
      if (!t.isEmpty()) kept << t;
    }
    return kept.isEmpty() ? dash : kept.join(QStringLiteral(", "));
  }
  const QString text = textOf(value).trimmed();
  if (text.isEmpty()) return dash;
  if (type == QStringLiteral("date")) {
    // Only the first ten characters are parsed. Longer text counts as a date only if a "T" or a
    // blank follows, which drops a time of day but leaves a date run together with other
    // characters as typed. A valid ISO date has at least ten characters, so at(10) is never read
    // past the end.
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    const bool iso = d.isValid() && (text.size() == 10 || text.at(10) == QLatin1Char('T') || text.at(10) == QLatin1Char(' '));
    if (iso) return d.toString(QStringLiteral("dd.MM.yyyy"));
  }
  return text;
}

// A "custom_fields" list decides alone, even when it is empty: the built-in questions appear only
// if the key is missing or holds no list. Unanswered questions are listed too.
QList<FormPdfEntry> formPdfEntries(const Json& answers) {
  QList<FormPdfEntry> out;
  const Json custom = answers.is_object() ? answers.value("custom_fields", Json()) : Json();
  if (custom.is_array()) {
    for (const Json& q : custom) {
      if (!q.is_object()) continue;
      const QString type = textOf(q.value("type", Json()));
      if (type == QStringLiteral("info")) continue;
      const QString label = textOf(q.value("label", Json())).trimmed();
      if (label.isEmpty()) continue;
      FormPdfEntry e;
      e.label = label;
      const Json value = q.value("value", Json());
      if (type == QStringLiteral("drawing")) {
        e.drawing = DrawingData::fromMap(value);
        e.answer = e.drawing->hasContent() ? QString() : QStringLiteral("—");
        e.drawingTemplate = templateNamed(q.value("template", Json()));
      } else {
        e.answer = formPdfAnswerText(value, type);
        e.longText = type == QStringLiteral("textarea");
      }
      out << e;
    }
    return out;
  }
  struct BuiltIn {
    const char* label;
    const char* key;
    const char* type;
    bool longText;
  };
  static const BuiltIn builtIn[] = {{"Beruf", "occupation", "text", false},
                                    {"Überwiegende Tätigkeit", "activity_level", "text", false},
                                    {"Sport / Freizeitaktivitäten", "sport", "text", false},
                                    {"Vorerkrankungen", "conditions", "multiselect", true},
                                    {"Medikamente", "medications", "textarea", true}};
  for (const BuiltIn& b : builtIn) {
    FormPdfEntry e;
    e.label = QString::fromUtf8(b.label);
    const Json value = answers.is_object() ? answers.value(b.key, Json()) : Json();
    e.answer = formPdfAnswerText(value, QString::fromUtf8(b.type));
    e.longText = b.longText;
    out << e;
  }
  return out;
}

FormPdfData FormPdfData::fromExamination(const Examination& examination, QByteArray logo, const Office& office,
                                         const Patient& patient) {
  FormPdfData d;
  d.office = office;
  d.logo = std::move(logo);
  const QString name = examination.formName.trimmed();
  d.title = name.isEmpty() ? QStringLiteral("Untersuchungsbogen") : name;
  d.patientName = (patient.firstName + QLatin1Char(' ') + patient.lastName).trimmed();
  d.streetLine = joinedLine({patient.street, patient.houseNumber});
  d.cityLine = joinedLine({patient.zip, patient.city});
  // Wrapping the answers as "custom_fields" sends them down the first branch of formPdfEntries, so
  // an examination without answers gives no entries instead of the built-in questions. The
  // complaints stay empty, which drops their section from the document.
  Json answers = Json::object();
  Json list = Json::array();
  for (const Json& a : examinationAnswerList(examination)) list.push_back(a);
  answers["custom_fields"] = list;
  d.entries = formPdfEntries(answers);
  d.date = examination.createdAt;
  return d;
}

std::optional<QByteArray> tintBodyOutline(const QByteArray& png) {
  QImage image;
  if (!image.loadFromData(png)) return std::nullopt;
  // This format holds red, green, blue and alpha in that byte order on every machine and does not
  // premultiply the colour. Writing the first three of each four bytes therefore recolours the
  // pixel and leaves its transparency, and with it the soft edges, alone.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      line[x * 4 + 0] = 209;
      line[x * 4 + 1] = 213;
      line[x * 4 + 2] = 219;
    }
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return out;
}

// A failure at any step gives none, and drawingBlock then paints the strokes without an outline
// under them.
std::optional<QImage> loadBodyOutlineImage() {
  // The application's own outline (front and back) drawn at a print
  // resolution, then given the outline's grey like any picture would be.
  const QImage drawn = ui::bodySilhouetteImage(QSize(800, 1100));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (drawn.isNull() || !drawn.save(&buffer, "PNG")) return std::nullopt;
  const std::optional<QByteArray> tinted = tintBodyOutline(png);
  if (!tinted) return std::nullopt;
  QImage image;
  if (!image.loadFromData(*tinted)) return std::nullopt;
  return image;
}

// With five entries whose last two are short the result is 3, so entries 3 and 4 form the tail.
// Fewer than two entries, or a drawing or long text among the last two, mean no tail.
qsizetype formPdfTailStart(const QList<FormPdfEntry>& entries) {
  const qsizetype n = entries.size();
  if (n < 2) return n;
  return entries[n - 1].isShort() && entries[n - 2].isShort() ? n - 2 : n;
}

// The outline's height is the smaller of the height left inside the inset and the height that the
// remaining width allows at this ratio; the line is 18/500 of it. A box of 230 by 230 with ratio 1
// leaves 218 both ways, which gives about 7.85.
double bodyStrokeWidth(double width, double height, double ratio) {
  return 18.0 / 500.0 * std::min(height - 12, (width - 12) / ratio);
}

PdfDocumentPlan buildFormPdfDocument(const FormPdfData& data) {
  const PdfLayoutContext c = PdfLayoutContext::create(data.office, data.logo, 1);
  const bool anyBody = std::any_of(data.entries.cbegin(), data.entries.cend(), [](const FormPdfEntry& e) {
    return e.drawingTemplate == AnamnesisDrawingTemplate::body;
  });
  const std::optional<QImage> outline = anyBody ? loadBodyOutlineImage() : std::nullopt;
  const qsizetype tail = formPdfTailStart(data.entries);

  PdfFlexOptions column;
  column.cross = PdfCrossAxis::start;
  column.fillMain = false;
  PdfTextStyle titleStyle;
  titleStyle.font = c.fonts().display;
  titleStyle.size = 24;
  titleStyle.color = kInk;
  titleStyle.lineSpacing = 2;
  const PdfBlock dateCard = c.dataTable({PdfLabelValue{QStringLiteral("Datum"), germanDate(data.date)}});
  const PdfBlock header = pdfColumn(
      {c.letterhead(),
       c.addressWindow({replaceDashes(data.patientName), replaceDashes(data.streetLine), replaceDashes(data.cityLine)},
                       dateCard),
       pdfGap(0, 14.17), pdfText(replaceDashes(data.title), titleStyle)},
      column);

  PdfPageRun run;
  run.theme = c.pageTheme(pdfpage::a4, true);
  run.body << header << pdfGap(0, 10);
  if (!data.complaints.isEmpty()) {
    run.body << c.smallLabel(replaceDashes(QStringLiteral("Beschwerden"))) << pdfGap(0, 6);
    for (const QString& complaint : data.complaints) {
      run.body << pdfRow({pdfText(QStringLiteral("- "), style(c, 9.5, false, c.palette().brand)),
                          pdfExpanded(pdfText(replaceDashes(complaint), style(c, 9.5, false, kInk)))})
               << pdfGap(0, 4);
    }
    run.body << pdfGap(0, 12);
  }
  if (!data.entries.isEmpty()) {
    PdfBoxOptions card;
    card.decoration = c.cardDecoration();
    // 180 equals kQuestionColumn plus the gap of 18 in questionRow, so a change to either of those
    // has to be made here too.
    run.body << pdfBox(card, pdfRow({pdfBox(widthOf(180), c.headerCell(QStringLiteral("Frage"))),
                                     pdfExpanded(c.headerCell(QStringLiteral("Antwort")))}))
             << pdfGap(0, 2);
  }
  for (qsizetype i = 0; i < tail; ++i) run.body << entryBlock(c, data.entries[i], outline);
  if (tail < data.entries.size()) {
    QList<PdfBlock> lastTwo;
    // questionRow can be called directly, because formPdfTailStart gives a tail only when neither
    // of the two entries is a drawing.
    for (qsizetype i = tail; i < data.entries.size(); ++i) lastTwo << questionRow(c, data.entries[i]);
    PdfFlexOptions stretch;
    stretch.cross = PdfCrossAxis::stretch;
    stretch.fillMain = false;
    run.body << pdfKeepTogether(pdfColumn(lastTwo, stretch));
  }
  const Office office = data.office;
  const PdfFontSet fonts = c.fonts();
  // The page number and count come in as arguments, since the count is not known before the
  // document is laid out. The function therefore keeps its own copies of the office and the fonts.
  run.footer = [office, fonts](int n, int count) {
    PdfFooterOptions options;
    options.color = kInk;
    return buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options);
  };
  PdfDocumentPlan plan;
  plan.title = data.title;
  plan.runs << run;
  return plan;
}

QByteArray renderFormPdf(const FormPdfData& data) { return writePdfDocument(buildFormPdfDocument(data)); }

// The parameters are taken by value because the coroutine needs them after the wait for the logo;
// references could by then point to objects the caller has destroyed.
QCoro::Task<QByteArray> buildExaminationPdf(QPointer<BackendClient> client, Examination examination, Office office,
                                            Patient patient) {
  auto loading = downloadOfficeLogo(client, office.invoiceLogoUrl.value_or(QString()));
  QByteArray logo = co_await loading;
  co_return renderFormPdf(FormPdfData::fromExamination(examination, std::move(logo), office, patient));
}

}  // namespace tolvane::examinations
