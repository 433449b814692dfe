/*
 * Derives a PIN's salted hash and compares two texts without stopping at the first difference.
 */
#include "core/PinHash.h"

#include <QCryptographicHash>

namespace tolvane {

QString hashUnlockPin(const QString& pin, const QString& salt) {
  QByteArray bytes = (salt + QLatin1Char(':') + pin).toUtf8();
  // Rounds after the first hash the raw 32-byte digest; another count breaks existing hashes.
  for (int i = 0; i < 12000; ++i) bytes = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

bool constantTimeTextEquals(const QString& a, const QString& b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  // The length of a hash is no secret; its content is.
  if (x.size() != y.size()) return false;
  // Stays 0 only if every byte pair matches.
  unsigned char diff = 0;
  for (qsizetype i = 0; i < x.size(); ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  return diff == 0;
}

}  // namespace tolvane
