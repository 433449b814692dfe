/*
 * Builds the blocks of the birthday letter and its footer, and holds small rules about letters and
 * co-payments. The page function returns a plain list in printing order, and the footer is made
 * separately because it needs the page number and count. Fonts, scale and office come from the
 * layout context. The functions keep no state and leave their arguments unchanged.
 */
#include "communication/LetterPages.h"

#include "core/JsonRead.h"
#include "documents/PdfLayoutContext.h"
#include "model/Communication.h"
#include "model/Salutations.h"

namespace tolvane::communication {

namespace {

// Metadata that is no object and a missing key both give nullopt; otherwise the result is whatever
// int6 makes of the value.
std::optional<qint64> metadataId(const Json& metadata, const char* key) {
  if (!metadata.is_object()) return std::nullopt;
  const auto it = metadata.find(key);
  return it == metadata.end() ? std::nullopt : jsonrule::int6(&*it);
}

}  // namespace

Json CoPaymentAttempt::toJson() const {
  Json m = Json::object();
  // Local midnight of the day, written without the zone: the day is what counts.
  const DateTime day = date.toLocal().dateOnly();
  m["date"] = day.toIso8601String().toStdString();
  m["note"] = note.toStdString();
  return m;
}

Office withOwnLetterStationery(const Office& office, bool flag) {
  if (office.usesOwnLetterStationery == flag) return office;
  Office copy = office;
  copy.usesOwnLetterStationery = flag;
  return copy;
}

bool isCoPaymentRequestLetter(const SentEmail& message) {
  if (!message.metadata.is_object()) return false;
  const auto type = message.metadata.find("type");
  // The string test has to stand before get<std::string>(), which throws on a value of another
  // type.
  if (type == message.metadata.end() || !type->is_string() || type->get<std::string>() != "co_payment_request")
    return false;
  // Each id may come from either place on its own, so a prescription column together with a
  // patient id in the metadata is enough.
  const bool prescription = message.prescriptionId || metadataId(message.metadata, "prescription_id");
  const bool patient = message.patientId || metadataId(message.metadata, "patient_id");
  return prescription && patient;
}

QList<documents::PdfBlock> birthdayLetterPage(const documents::PdfLayoutContext& context,
                                              const QStringList& recipientLines, const QStringList& paragraphs) {
  using namespace documents;
  QList<PdfBlock> page;
  page << context.letterhead();
  page << context.addressWindow(recipientLines);
  // 5 mm in points: 5 × 72 / 25.4 is about 14.17.
  page << pdfGap(0, 5 * 72 / 25.4);
  PdfTextStyle title;
  title.font = context.fonts().display;
  title.size = 24;  // not scaled with the context
  title.color = QColor(0x17, 0x30, 0x2c);
  title.lineSpacing = 24;  // a line height of twice the size
  page << pdfText(replaceLongDashes(QStringLiteral("Geburtstagsgruß")), title);
  page << pdfGap(0, 14);
  PdfTextStyleOptions body;
  body.size = 10.5;
  for (const QString& paragraph : paragraphs) {
    page << pdfText(replaceLongDashes(paragraph), context.textStyle(body));
    page << pdfGap(0, 10);
  }
  return page;
}

documents::PdfBlock birthdayLetterFooter(const documents::PdfLayoutContext& context, int pageNumber, int pageCount) {
  documents::PdfFooterOptions options;
  // Passed on explicitly, so that the footer shrinks or grows with the context like the
  // paragraphs.
  options.scale = context.scale();
  return documents::buildPdfFooter(context.fonts().regular, context.fonts().medium, context.office(), pageNumber,
                                   pageCount, options);
}

}  // namespace tolvane::communication
