/*
 * Converts mail bodies between HTML and plain text by regular expressions and derives avatar
 * initials from a name. Hidden parts are stripped before a body is flattened or turned into text,
 * and splitTrailingBlock works on the result of bodyToHtml, so a plain-text body has been escaped
 * and wrapped before it is split.
 */
#include "communication/preview/MailHtml.h"

#include "model/Communication.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvane::communication {

namespace {

using RE = QRegularExpression;
constexpr auto kCi = RE::CaseInsensitiveOption;

QString escapedText(const QString& text) {
  QString out = text;
  // "&" has to go first: replaced last, it would turn the "&lt;" made from "<" into "&amp;lt;".
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
      .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

}  // namespace

QString stripHiddenHtml(const QString& html) {
  static const RE head(QStringLiteral("<head>[\\s\\S]*?</head>"), kCi);
  // Takes only a span whose style attribute begins with display:none, up to the first closing span
  // tag.
  static const RE preheader(QStringLiteral("<span style=\"display:none[^\"]*\"[^>]*>[\\s\\S]*?</span>"), kCi);
  static const RE comment(QStringLiteral("<!--[\\s\\S]*?-->"));
  QString out = html;
  out.remove(head).remove(preheader).remove(comment);
  return out;
}

QString htmlToPlainText(const QString& html) {
  static const RE br(QStringLiteral("<br\\s*/?>"), kCi);
  static const RE blockEnd(QStringLiteral("</(p|h1|tr|div)>"), kCi);
  static const RE cellEnd(QStringLiteral("</td>"), kCi);
  static const RE tag(QStringLiteral("<[^>]+>"));
  static const RE spaces(QStringLiteral("[ \\t]+"));
  static const RE manyBreaks(QStringLiteral("\\n{3,}"));
  QString t = stripHiddenHtml(html);
  t.replace(br, QStringLiteral("\n")).replace(blockEnd, QStringLiteral("\n")).replace(cellEnd, QStringLiteral(" "));
  t.remove(tag);
  // Decoded only after the tags are gone: "&lt;b&gt;" in a mail is visible text, and decoded
  // earlier it would be removed as a tag.
  decodeMailEntities(t);
  QStringList lines = t.split(QLatin1Char('\n'));
  // Trimming empties lines that hold only spaces, so the next step can count them as blank and
  // reduce three or more breaks to two.
  for (QString& line : lines) line = line.replace(spaces, QStringLiteral(" ")).trimmed();
  t = lines.join(QLatin1Char('\n'));
  t.replace(manyBreaks, QStringLiteral("\n\n"));
  return t.trimmed();
}

QString flattenEmailHtml(const QString& html) {
  // Only the tag name is matched, so attributes such as style stay on the new div; the word
  // boundary keeps "<track" from matching as "<tr".
  static const RE open(QStringLiteral("<(table|tr|td)\\b"), kCi);
  static const RE close(QStringLiteral("</(table|tr|td)>"), kCi);
  static const RE wrappers(QStringLiteral("</?(tbody|thead|html|body)\\b[^>]*>"), kCi);
  static const RE doctype(QStringLiteral("<!doctype[^>]*>"), kCi);
  QString t = stripHiddenHtml(html);
  t.replace(open, QStringLiteral("<div")).replace(close, QStringLiteral("</div>"));
  t.remove(wrappers).remove(doctype);
  return t;
}

EmailBodyFormat mailBodyFormat(const QString& body) {
  static const RE address(QStringLiteral("<[^<>\\s@]+@[^<>\\s@]+>"));
  QString text = body;
  return emailBodyFormatOf(text.remove(address));
}

QString bodyToHtml(const QString& body) {
  static const RE preWrap(
      QStringLiteral("(<div[^>]*style=\"[^\"]*white-space:\\s*pre-wrap[^\"]*\"[^>]*>)([\\s\\S]*?)(</div>)"), kCi);
  if (mailBodyFormat(body) == EmailBodyFormat::html) {
    QString out;
    qsizetype at = 0;
    auto it = preWrap.globalMatch(body);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // Copies what lies between two matches unchanged; `at` marks the end of the last match, and
      // the tail follows after the loop.
      out += body.mid(at, m.capturedStart() - at);
      QString content = m.captured(2);
      // Dropping "\r" first makes "\r\n" a single "<br>".
      content.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
      out += m.captured(1) + content + m.captured(3);
      at = m.capturedEnd();
    }
    return out + body.mid(at);
  }
  return QStringLiteral("<div style=\"font-family: Arial, sans-serif;\">") +
         escapedText(body).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</div>");
}

QString plainTextToHtml(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  return QStringLiteral("<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">") +
         escapedText(text).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</div>");
}

MailBodyParts splitTrailingBlock(const QString& body) {
  // The greedy first group makes the last div with this margin the split point when there are
  // several.
  static const RE trailing(
      QStringLiteral("^(.*)<div[^>]*style=\"[^\"]*margin-top:\\s*16px;?[^\"]*\"[^>]*>([\\s\\S]*)</div>\\s*$"),
      kCi | RE::DotMatchesEverythingOption);
  const QString html = bodyToHtml(body);
  const QRegularExpressionMatch m = trailing.match(html.trimmed());
  if (m.hasMatch()) {
    const QString main = m.captured(1).trimmed();
    const QString rest = m.captured(2).trimmed();
    // If either side is empty there is nothing to set apart, and the HTML stays whole.
    if (!main.isEmpty() && !rest.isEmpty()) return {main, rest};
  }
  return {html, std::nullopt};
}

QString recipientInitials(const QString& name) {
  const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.isEmpty()) return QStringLiteral("EM");
  // Takes the first two words, not the last: "Anna Maria Berger" gives "AM". A single letter is
  // doubled, so "x" gives "XX".
  if (words.size() >= 2) return (words[0].left(1) + words[1].left(1)).toUpper();
  const QString& w = words[0];
  return (w.size() >= 2 ? w.left(2) : w + w).toUpper();
}

}  // namespace tolvane::communication
