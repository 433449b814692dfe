/*
 * Builds the text of a SEPA payment code and draws such a text as a picture. epcQrPayload cleans
 * the fields with the helpers above it and joins them in a fixed order; renderPaymentQrImage
 * encodes the finished string and scales its modules to a fixed image size. The two share no
 * state, and the renderer does not check the text's format.
 */
#include "documents/invoice/EpcQrCode.h"

#include "core/QrMatrix.h"

#include <QStringList>

namespace tolvane::documents {

namespace {

constexpr int kImageSide = 240;
constexpr int kMaxPayeeLength = 70;
constexpr int kMaxRemittanceLength = 140;

QString withoutBlanks(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!c.isSpace()) out.append(c);
  return out;
}

QString nonEmptyTextOr(const QString& text, const QString& fallback) {
  const QString t = text.trimmed();
  return t.isEmpty() ? fallback : t;
}

// The first `length` characters, never half of a surrogate pair.
QString cut(const QString& text, int length) {
  // The length counts UTF-16 units. If unit 70 opens a surrogate pair, the cut falls after unit
  // 69; trimming can shorten the result further.
  if (text.size() <= length) return text;
  int end = length;
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end).trimmed();
}

QString euroAmount(qint64 cents) {
  // Unsigned negation also covers the smallest qint64. 123450 cents split into 1234 and 50 and
  // read "1234.50".
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  const QString text = QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return cents < 0 ? QLatin1Char('-') + text : text;
}

}  // namespace

QString epcQrPayload(const QString& bic, const QString& iban, const QString& payeeName, const QString& remittance,
                     qint64 amountCents) {
  // A reader knows each field by its line number, so an empty field must keep its line.
  const QStringList lines{QStringLiteral("BCD"),
                          QStringLiteral("002"),
                          QStringLiteral("1"),
                          QStringLiteral("SCT"),
                          withoutBlanks(bic).toUpper(),
                          cut(nonEmptyTextOr(payeeName, QStringLiteral("Praxis")), kMaxPayeeLength),
                          withoutBlanks(iban),
                          QStringLiteral("EUR") + euroAmount(amountCents),
                          QString(),
                          QString(),
                          cut(nonEmptyTextOr(remittance, QStringLiteral("Rechnung")), kMaxRemittanceLength)};
  return lines.join(QLatin1Char('\n'));
}

std::optional<QImage> renderPaymentQrImage(const QString& payload) {
  const QrMatrix matrix = QrMatrix::encode(payload, QrErrorLevel::M);
  if (matrix.isEmpty()) return std::nullopt;
  QImage image(kImageSide, kImageSide, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int n = matrix.size();
  const QRgb dark = qRgb(0, 0, 0);
  // Each pixel takes the module it lies in: modules differ by at most one
  // pixel, with no seams and no quiet zone of their own (the box around
  // the code gives that).
  for (int y = 0; y < kImageSide; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Integer division keeps the index below n: with n = 33, the last row gives 239 × 33 / 240 =
    // 32.
    const int my = y * n / kImageSide;
    for (int x = 0; x < kImageSide; ++x)
      if (matrix.isDark(x * n / kImageSide, my)) line[x] = dark;
  }
  return image;
}

}  // namespace tolvane::documents
