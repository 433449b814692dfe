/*
 * Matches the text against two anchored patterns, each compiled once on first use; the message
 * functions trim before they ask and let an empty text pass.
 */
#include "ui/fields/InputSyntax.h"

#include <QRegularExpression>

namespace tolvane::ui {

// Without UseUnicodePropertiesOption \s and \d stay ASCII, as the rules mean.
bool isValidEmailSyntax(const QString& text) {
  static const QRegularExpression re(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
  return re.match(text).hasMatch();
}

bool isValidPhoneSyntax(const QString& text) {
  // The plus is optional and the prefix may be one digit, so seven characters are the least: "030
  // 12345" passes as "030" and six more, "12345" fails.
  static const QRegularExpression re(QStringLiteral(R"(^(?:\+?\d{1,3}|0)[0-9 ()-]{6,}$)"));
  return re.match(text).hasMatch();
}

std::optional<QString> emailSyntaxMessage(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || isValidEmailSyntax(t)) return std::nullopt;
  return QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");
}

std::optional<QString> phoneSyntaxMessage(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || isValidPhoneSyntax(t)) return std::nullopt;
  return QStringLiteral("Bitte eine gültige Telefonnummer eingeben.");
}

}  // namespace tolvane::ui
