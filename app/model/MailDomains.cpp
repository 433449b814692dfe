/*
 * Holds the fixed list of domains that callers compare an address's domain with, built once and
 * shared by every call.
 */
#include "model/MailDomains.h"

namespace tolvane {

// QSet compares the exact text, so a caller passes the bare domain in lower case; a subdomain of a
// listed entry is no match.
const QSet<QString>& publicFreeMailDomains() {
  // Built on the first call and alive until the program ends, so callers may keep the reference.
  static const QSet<QString> domains{
      QStringLiteral("gmail.com"),      QStringLiteral("googlemail.com"), QStringLiteral("gmx.de"),
      QStringLiteral("gmx.net"),        QStringLiteral("gmx.at"),         QStringLiteral("gmx.ch"),
      QStringLiteral("gmx.com"),        QStringLiteral("web.de"),         QStringLiteral("outlook.com"),
      QStringLiteral("outlook.de"),     QStringLiteral("hotmail.com"),    QStringLiteral("hotmail.de"),
      QStringLiteral("live.de"),        QStringLiteral("live.com"),       QStringLiteral("yahoo.com"),
      QStringLiteral("yahoo.de"),       QStringLiteral("t-online.de"),    QStringLiteral("icloud.com"),
      QStringLiteral("me.com"),         QStringLiteral("freenet.de"),     QStringLiteral("posteo.de"),
      QStringLiteral("mailbox.org"),    QStringLiteral("aol.com"),        QStringLiteral("mail.de"),
      QStringLiteral("arcor.de"),       QStringLiteral("email.de"),       QStringLiteral("protonmail.com"),
      QStringLiteral("proton.me")};
  return domains;
}

}  // namespace tolvane
