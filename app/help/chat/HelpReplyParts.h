#pragma once
// What a reply of the help assistant shows: its mood marker read off, the
// first navigation marker as a link button (only to an area the
// application has), the links to the help videos as tiles; and the speed
// at which the chat types a reply out.
#include "help/centre/HelpVideos.h"
#include "help/chat/HelpAssistantService.h"

#include <QString>

#include <optional>

namespace tolvane::help {

enum class TolReplyMood { happy, sad };

struct ReplyMood {
  std::optional<TolReplyMood> mood;
  QString text;
};
// [[MOOD:happy|sad]] in any letter case; every marker becomes a line break.
ReplyMood extractReplyMood(const QString& reply);

struct GotoMarker {
  std::optional<QString> target;  // "area" or "area:section", lower case
  std::optional<QString> label;
  QString text;  // without any marker
};
// [[GOTO:area(:section)|Label]]; only the first marker gives the link.
GotoMarker parseGotoMarker(const QString& text);

struct HelpChatDisplay {
  QString text;
  std::optional<QString> linkTarget;
  std::optional<QString> linkLabel;
  QList<HelpVideoReference> videos;
};
// A message of the user is its text alone. A link whose area has no screen
// here is dropped (the marker still leaves the text).
HelpChatDisplay displayParts(const HelpChatMessage& message, const HelpVideoCatalogue& catalogue);

// A bubble's text split at every "**": the second, fourth, … runs are
// bold (so an unpaired last mark makes the rest bold).
struct TextRun {
  QString text;
  bool bold = false;
  bool operator==(const TextRun&) const = default;
};
QList<TextRun> boldRuns(const QString& text);

// Characters revealed per 30 ms tick for a display text of `length` UTF-16
// units: max(length / 3.5, 80) per second, rounded up, 1..999.
int typewriterCharsPerTick(qsizetype length);
inline constexpr int kTypewriterTickMs = 30;

}  // namespace tolvane::help
