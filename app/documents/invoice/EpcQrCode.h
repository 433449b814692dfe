#pragma once
// The payment code of the invoice letters: the text a banking app reads to
// fill in a SEPA credit transfer (the EPC's quick-response code, version
// 002, UTF-8, "SCT"), and its picture. Pure, any thread.

#include <QImage>
#include <QString>

#include <optional>

namespace tolvane::documents {

// Eleven lines joined by line feeds, none after the last: "BCD", "002",
// "1", "SCT", the BIC (trimmed, upper case, blanks removed), the payee
// (trimmed, "Praxis" when empty, at most 70 characters), the IBAN (blanks
// removed), "EUR" and the amount with a decimal point ("EUR1234.50"), two
// empty lines, the remittance text (trimmed, "Rechnung" when empty, at most
// 140 characters). Banking apps refuse longer names and texts.
QString epcQrPayload(const QString& bic, const QString& iban, const QString& payeeName, const QString& remittance,
                     qint64 amountCents);

// The payload as a QR code of error level M (the level the EPC names), in
// square dark modules on white, 240 × 240 pixels; none when it does not fit.
std::optional<QImage> renderPaymentQrImage(const QString& payload);

}  // namespace tolvane::documents
