#pragma once
// A stored mail body in the other forms the message screens need: plain
// text, HTML a text view lays out (tables as divs), HTML from a plain-text
// body and that HTML split from a trailing block; and the two letters of a
// recipient's avatar. Pure text functions: regular expressions applied in
// a fixed order.

#include "model/FeatureEnums.h"

#include <QString>

#include <optional>

namespace tolvane::communication {

// Without the document head, the hidden preheader span and comments.
QString stripHiddenHtml(const QString& html);
QString htmlToPlainText(const QString& html);
QString flattenEmailHtml(const QString& html);
// Whether a body is HTML: it holds a tag. An address in angle brackets
// ("Praxis <info@praxis.de>") is text, not a tag: taken for one, the text
// would stay unescaped and the address would vanish from the mail.
EmailBodyFormat mailBodyFormat(const QString& body);
// HTML stays (its pre-wrap divs get "<br>" for their line breaks); plain
// text becomes an Arial div with "&", "<", ">" escaped and "<br>" for "\n".
QString bodyToHtml(const QString& body);
// The editors' HTML of a plain text: a pre-wrap Arial div with "&", "<",
// ">" escaped and "<br>" for each line break; empty for a blank text.
QString plainTextToHtml(const QString& text);

struct MailBodyParts {
  QString main;
  std::optional<QString> trailing;
  bool operator==(const MailBodyParts&) const = default;
};
// The body's HTML and, when it ends with a div styled "margin-top: 16px"
// with content, that content apart.
MailBodyParts splitTrailingBlock(const QString& body);

// Two upper-case letters of a name; "EM" for a blank one.
QString recipientInitials(const QString& name);

}  // namespace tolvane::communication
