#pragma once
// The decisions of the form text field, free of widgets: validation, the
// live empty mark, line-break handling of single-line fields, the
// suggestion list's filter and keyboard state, and what taps do on a
// read-only value. FormTextField only wires these to its input.
#include "ui/feedback/TextController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::ui {

using FieldValidator = std::function<std::optional<QString>(const QString&)>;

// The text of an optional field as it is saved: trimmed, or none when
// nothing is left.
std::optional<QString> trimmedOrNone(const QString& text);

struct FieldRules {
  bool required = false;
  bool emailKind = false;
  bool phoneKind = false;
  FieldValidator validator;  // asked last, with the untrimmed text
};

// On the trimmed text: "Pflichtfeld" when required and empty, nothing when
// optional and empty; the e-mail rule before the phone rule; then the
// caller's validator.
std::optional<QString> validateFieldText(const FieldRules& rules, const QString& text);

// Marked while the trimmed text is empty, and only with live marking on.
bool isMarkedEmpty(bool markEmptyLive, const QString& text);

// Typed or pasted into a single-line field: CR and LF removed outright.
QString withoutLineBreaks(const QString& text);
// Put there by code: every run of CR/LF becomes one space.
QString collapseLineBreaks(const QString& text);

struct NormalizedText {
  QString text;
  TextRange selection;
};
// The collapsed text with the selection clamped to its length; none when
// the text holds no line break.
std::optional<NormalizedText> normalizeSingleLine(const QString& text, TextRange selection);

// The suggestions whose lower-case form starts with the lower-case text, in
// their order; none for an empty text.
QStringList filterSuggestions(const QStringList& suggestions, const QString& text);

// The suggestion list's entries and highlight.
class SuggestionState {
 public:
  // Refilters; a non-empty result resets the highlight to 0. Answers
  // whether there are entries.
  bool refresh(const QStringList& suggestions, const QString& text);
  void clear();
  const QStringList& entries() const { return entries_; }
  bool isEmpty() const { return entries_.isEmpty(); }
  int highlighted() const { return highlighted_; }

  enum class KeyOutcome { passOn, moved, choose, close };
  // Arrow keys move the highlight (wrapping), Enter and numpad Enter
  // choose, Escape closes; every other key passes on, as do all keys while
  // there are no entries.
  KeyOutcome handleKey(int key);
  // The highlighted entry, its index clamped into the list; none when empty.
  std::optional<QString> highlightedEntry() const;

 private:
  QStringList entries_;
  int highlighted_ = 0;
};

// Read-only values.
enum class ContactKind { none, phone, email, address };

enum class DisplayTap { nothing, phoneMenu, emailMenu, mapSearch, startEditing };
struct DisplayGestures {
  DisplayTap tap = DisplayTap::nothing;
  bool doubleTapEdits = false;
  bool clickCursor = false;
  bool operator==(const DisplayGestures&) const = default;
};
DisplayGestures displayGestures(bool valueEmpty, ContactKind kind, bool hasOnTap);
// A contact value is plain text (taps reach its actions); others selectable.
bool displayValueSelectable(ContactKind kind);
// "-" for an empty value; runs of line breaks as one space when single-line.
QString displayText(const QString& value, bool multiLine);

// Taps on a read-only value. When a double tap edits, a single tap waits
// until the double-click interval has passed without a second one, so a
// double tap only starts editing.
class TapSequence {
 public:
  enum class Action { none, tap, doubleTap };
  TapSequence(bool waitsForSecondTap, int intervalMs) : waits_(waitsForSecondTap), interval_(intervalMs) {}
  // A tap ended at nowMs.
  Action tapped(qint64 nowMs);
  // Called once the interval after a waiting tap has passed.
  Action intervalElapsed(qint64 nowMs);
  bool waiting() const { return pendingSince_.has_value(); }
  int intervalMs() const { return interval_; }

 private:
  bool waits_;
  int interval_;
  std::optional<qint64> pendingSince_;
};

}  // namespace tolvane::ui
