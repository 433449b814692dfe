#pragma once
// What Tol says about the control it is dropped on, without asking the AI:
// the widget under the tip of its head is found from the content root,
// classified (button, field, switch, tab, tile, text), and its caption,
// tooltip, badge, section and visible texts are read; the caption is
// looked up in two fixed tables (the primary one below, the glossary from
// `help_glossary.json`), else a sentence is built from the kind. The
// explanation becomes Tol's current hint, whose "Mehr dazu" hands a
// prepared question to the help assistant. Pure over a widget tree; UI
// thread only.
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tolvane::help {

class TolHintService;

enum class TolTargetKind { button, field, toggle, tab, tile, text };
QString tolTargetKindName(TolTargetKind kind);

struct TolBadgeInfo {
  std::optional<int> count;
  std::optional<QString> hint;
  // "Der Punkt zeigt: Hier wartet etwas." and its siblings.
  QString describe() const;
  QString toString() const;
  bool operator==(const TolBadgeInfo&) const = default;
};

struct TolTarget {
  TolTargetKind kind = TolTargetKind::button;
  QRect rect;  // window coordinates
  std::optional<QString> label;
  std::optional<QString> tooltip;
  std::optional<TolBadgeInfo> badge;
  std::optional<QString> area;
  QStringList texts;  // at most 20
  std::optional<QString> explanation;
  QString toString() const;
};

// Whitespace runs become one blank, the ends are trimmed; an empty result
// or one holding a glyph of the symbol font (U+E000..U+F8FF) is no text.
std::optional<QString> tolNormalizedText(const QString& text);
// The table key of a caption: lower case, without quotes, without a count
// behind it or a trailing colon, blanks folded.
QString tolLookupKey(const QString& caption);

// The glossary: lookup key → explanation; keys without a text are absent.
class TolGlossary {
 public:
  // The glossary compiled into the library; an unreadable file is empty.
  static const TolGlossary& builtIn();
  static TolGlossary fromJson(const QByteArray& json);
  std::optional<QString> textFor(const QString& key) const;
  int knownKeys() const { return known_; }
  int size() const { return int(texts_.size()); }

 private:
  QHash<QString, QString> texts_;
  int known_ = 0;
};

// The table text for a caption or, failing that, for the tooltip.
std::optional<QString> elementExplanationFor(const std::optional<QString>& label, const std::optional<QString>& tooltip,
                                             const TolGlossary& glossary = TolGlossary::builtIn());

class TolElementExplainer {
 public:
  // The target under the window point, searched from the content root.
  static std::optional<TolTarget> findTarget(QWidget* contentRoot, QPoint windowPoint);
  static std::optional<QString> describe(const TolTarget& target, const TolGlossary& glossary = TolGlossary::builtIn());
  // The context for the help assistant.
  static QString buildQuestion(const TolTarget& target, const QString& explanation);
  // The question asked on the user's behalf.
  static QString userQuestion(const TolTarget& target);
  // Shows the explanation as Tol's hint; false when there is none or the
  // service refuses it.
  static bool explain(TolHintService& hints, const TolTarget& target,
                      const TolGlossary& glossary = TolGlossary::builtIn());
};

}  // namespace tolvane::help
