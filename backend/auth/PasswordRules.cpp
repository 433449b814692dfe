/*
 * Tests a candidate password against length, character classes and a built-in list, gathering each
 * broken rule instead of stopping at the first. Reason names and sentences are added in pairs, so
 * a password that passes leaves both empty.
 */
#include "auth/PasswordRules.h"

#include <QSet>

namespace tolvane::backend {

namespace {

const QSet<QString>& commonPasswords() {
  // Parsed once, at the first call. Entries are stored in lower case because the lookup lowers the
  // password too: a listed "password1" also catches "PassWord1".
  static const QSet<QString> list = [] {
    QSet<QString> out;
    for (const QString& line : QString::fromUtf8(commonPasswordListText()).split(QLatin1Char('\n'))) {
      const QString entry = line.trimmed();
      if (entry.isEmpty() || entry.startsWith(QLatin1Char('#'))) continue;
      out.insert(entry.toLower());
    }
    return out;
  }();
  return list;
}

// Compares code units with an ASCII range, so an umlaut counts neither as a lower-case nor as an
// upper-case letter.
bool hasCharIn(const QString& s, char from, char to) {
  for (QChar c : s)
    if (c.unicode() >= uchar(from) && c.unicode() <= uchar(to)) return true;
  return false;
}

}  // namespace

PasswordCheck checkNewPassword(const QString& password) {
  PasswordCheck check;
  QStringList sentences;
  if (password.size() < 8) {
    check.reasons << QStringLiteral("length");
    sentences << QStringLiteral("Password should be at least 8 characters.");
  }
  if (!hasCharIn(password, 'a', 'z') || !hasCharIn(password, 'A', 'Z') || !hasCharIn(password, '0', '9')) {
    check.reasons << QStringLiteral("characters");
    sentences << QStringLiteral(
        "Password should contain at least one character of each: abcdefghijklmnopqrstuvwxyz, "
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ, 0123456789.");
  }
  if (commonPasswords().contains(password.toLower())) {
    check.reasons << QStringLiteral("pwned");
    sentences << QStringLiteral("Password is known to be weak and easy to guess, please choose a different one.");
  }
  check.message = sentences.join(QLatin1Char(' '));
  return check;
}

}  // namespace tolvane::backend
