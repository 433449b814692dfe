/*
 * Prepares a sent message for its dialog: rewrites links into plain styled text and derives the
 * branded preview, the flattened HTML or the text from the stored body. The preview is parsed on
 * first request and kept, and plainText builds on that same result. The view switch is a flag that
 * reports whether it moved.
 */
#include "communication/preview/SentEmailDetail.h"

#include <QRegularExpression>

namespace tolvane::communication {

QString drawnEmailLinks(const QString& html, const QColor& linkColor) {
  // The word boundary keeps tags such as "abbr" from counting as links; group 1 holds the
  // attributes, group 2 the label markup.
  static const QRegularExpression anchor(QStringLiteral("<a\\b([^>]*)>([\\s\\S]*?)</a\\s*>"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  static const QRegularExpression style(QStringLiteral("\\bstyle\\s*=\\s*(\"[^\"]*\"|'[^']*')"),
                                        QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = anchor.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // Text between links is copied unchanged. For `Hi <a href="u"> <b>Go</b> </a>!` this adds "Hi
    // ", the label shrinks to "Go", and the rest after the loop adds "!".
    out += html.mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    // The label stays escaped as it stood in the HTML; only its markup goes.
    QString label = m.captured(2);
    label.remove(tag);
    label = label.trimmed();
    const QRegularExpressionMatch styled = style.match(m.captured(1));
    const bool button = styled.hasMatch() && styled.captured(1).contains(QLatin1String("inline-block"), Qt::CaseInsensitive);
    if (button)
      out += QStringLiteral("<span style=\"background-color: #06675f; color: #ffffff; font-weight: 700;\">&nbsp;%1&nbsp;</span>")
                 .arg(label);
    else
      out += QStringLiteral("<span style=\"color: %1; text-decoration: underline;\">%2</span>")
                 .arg(linkColor.name(), label);
  }
  out += html.mid(last);
  return out;
}

SentEmailDetailViewModel::SentEmailDetailViewModel(SentEmail email, QString patientName)
    : email_(std::move(email)), patientName_(std::move(patientName)) {}

const std::optional<BrandedEmailPreview>& SentEmailDetailViewModel::preview() const {
  if (!parsed_) {
    // Set apart from preview_, because an empty preview is a result as well: a body that is not
    // branded is tested once, not at every call.
    parsed_ = true;
    if (isBrandedEmailHtml(email_.body)) preview_ = parseBrandedEmail(email_.body);
  }
  return preview_;
}

QString SentEmailDetailViewModel::rendererHtml() const { return flattenEmailHtml(email_.body); }

QString SentEmailDetailViewModel::plainText() const {
  // An empty preview sends the raw body through the general HTML conversion instead.
  if (const auto& p = preview()) return p->toPlainText();
  return htmlToPlainText(email_.body);
}

bool SentEmailDetailViewModel::setPlainText(int segment) {
  const bool next = segment == 1;
  // The view starts as HTML, so index 0 at first returns false, index 1 then returns true, and a
  // second 1 returns false again.
  if (next == plainText_) return false;
  plainText_ = next;
  return true;
}

}  // namespace tolvane::communication
