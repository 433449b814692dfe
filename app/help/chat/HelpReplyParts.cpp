/*
 * Turns the raw text of a reply into what a bubble shows. The mood marker is taken off first, by
 * the caller, before the message is stored; displayParts() then derives link, videos and text from
 * the stored message.
 */
#include "help/chat/HelpReplyParts.h"

#include "shell/page/AreaLinks.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvane::help {

ReplyMood extractReplyMood(const QString& reply) {
  static const QRegularExpression marker(QStringLiteral("\\s*\\[\\[MOOD:(happy|sad)\\]\\]\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch first = marker.match(reply);
  // Without a marker the reply comes back as it is, not even trimmed. With several, the first sets
  // the mood: "Gut![[MOOD:sad]] Weiter [[MOOD:happy]]" gives sad and "Gut!", line break, "Weiter".
  if (!first.hasMatch()) return {std::nullopt, reply};
  const TolReplyMood mood =
      first.captured(1).toLower() == QLatin1String("happy") ? TolReplyMood::happy : TolReplyMood::sad;
  QString text = reply;
  text.replace(marker, QStringLiteral("\n"));
  return {mood, text.trimmed()};
}

GotoMarker parseGotoMarker(const QString& text) {
  static const QRegularExpression marker(QStringLiteral("\\[\\[GOTO:([a-zA-Z]+(?::[a-zA-Z]+)?)\\|([^\\]]+)\\]\\]"));
  const QRegularExpressionMatch first = marker.match(text);
  // A target holding anything but ASCII letters and one colon does not match, so its marker stays
  // in the text.
  if (!first.hasMatch()) return {std::nullopt, std::nullopt, text.trimmed()};
  QString rest = text;
  rest.replace(marker, QString());
  return {first.captured(1).toLower(), first.captured(2).trimmed(), rest.trimmed()};
}

HelpChatDisplay displayParts(const HelpChatMessage& message, const HelpVideoCatalogue& catalogue) {
  if (message.isUser) return {message.text, std::nullopt, std::nullopt, {}};
  GotoMarker link = parseGotoMarker(message.text);
  // The reply is outside text: it may only lead where the application's own
  // links lead.
  if (link.target && !shell::routeForArea(*link.target)) {
    // Target and label go together; a later marker is not tried in their place.
    link.target.reset();
    link.label.reset();
  }
  ReplyVideos videos = extractHelpVideoLinks(link.text, catalogue);
  // A removed link leaves its blanks before the line break.
  static const QRegularExpression blanksBeforeBreak(QStringLiteral("[ \\t]+\\n"));
  videos.text.replace(blanksBeforeBreak, QStringLiteral("\n"));
  videos.text = videos.text.trimmed();
  return {std::move(videos.text), std::move(link.target), std::move(link.label), std::move(videos.videos)};
}

QList<TextRun> boldRuns(const QString& text) {
  QList<TextRun> runs;
  const QStringList pieces = text.split(QStringLiteral("**"));
  // Boldness follows the piece's index, so empty pieces are skipped but still counted: "**b** c"
  // splits into "", "b", " c", and "b" at index 1 is bold.
  for (qsizetype i = 0; i < pieces.size(); ++i)
    if (!pieces[i].isEmpty()) runs.append(TextRun{pieces[i], i % 2 == 1});
  return runs;
}

int typewriterCharsPerTick(qsizetype length) {
  const double perSecond = std::max(double(length) / 3.5, 80.0);
  // Up to 280 characters the floor of 80 holds: 80 * 30 / 1000 = 2.4, so 3 per tick. For 350 it is
  // exactly 3, and the small subtraction keeps a rounding error from making that 4.
  const double perTick = std::ceil(perSecond * kTypewriterTickMs / 1000.0 - 1e-9);
  return std::clamp(int(perTick), 1, 999);
}

}  // namespace tolvane::help
