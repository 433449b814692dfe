/*
 * Creates the random PKCE verifier and derives the challenge from it; the same verifier must be
 * kept for the later exchange.
 */
#include "data/client/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace tolvane::pkce {

QString generateVerifier(int length) {
  static const char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  // The array holds 66 characters and a closing NUL; subtracting 1 keeps the index within 0 to 65.
  constexpr quint32 kCount = sizeof(kUnreserved) - 1;
  length = std::clamp(length, 43, 128);
  QString out;
  out.reserve(length);
  QRandomGenerator* random = QRandomGenerator::system();
  for (int i = 0; i < length; ++i) out += QLatin1Char(kUnreserved[random->bounded(kCount)]);
  return out;
}

QString challengeS256(const QString& verifier) {
  const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace tolvane::pkce
