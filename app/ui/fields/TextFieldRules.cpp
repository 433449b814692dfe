/*
 * Turns text, key codes and tap times into plain results that a field can act on. The free
 * functions depend only on their arguments; SuggestionState and TapSequence keep state between
 * calls. Suggestions run from refresh, which fills the list, through handleKey, which moves the
 * highlight, to highlightedEntry, which is read on choose. TapSequence has no timer of its own:
 * the caller passes in the time and reports when the interval has run out.
 */
#include "ui/fields/TextFieldRules.h"

#include "ui/fields/InputSyntax.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane::ui {

std::optional<QString> trimmedOrNone(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}


std::optional<QString> validateFieldText(const FieldRules& rules, const QString& text) {
  const QString trimmed = text.trimmed();
  // Blank text is settled here, so neither the format rules nor the validator ever sees it.
  if (trimmed.isEmpty()) {
    if (rules.required) return QStringLiteral("Pflichtfeld");
    return std::nullopt;
  }
  if (auto message = rules.emailKind ? emailSyntaxMessage(trimmed) : std::nullopt) return message;
  if (auto message = rules.phoneKind ? phoneSyntaxMessage(trimmed) : std::nullopt) return message;
  if (rules.validator) return rules.validator(text);
  return std::nullopt;
}

bool isMarkedEmpty(bool markEmptyLive, const QString& text) { return markEmptyLive && text.trimmed().isEmpty(); }

QString withoutLineBreaks(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('\r'));
  out.remove(QLatin1Char('\n'));
  return out;
}

QString collapseLineBreaks(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("[\\r\\n]+"));
  QString out = text;
  out.replace(runs, QStringLiteral(" "));
  return out;
}

std::optional<NormalizedText> normalizeSingleLine(const QString& text, TextRange selection) {
  if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) return std::nullopt;
  NormalizedText out{collapseLineBreaks(text), selection};
  const int len = int(out.text.size());
  // Negative offsets pass through unchanged. Others are cut to the shorter text: "a\r\nb" has
  // length 4 and becomes "a b", so an offset of 4 becomes 3.
  auto clamp = [len](int v) { return v < 0 ? v : std::min(v, len); };
  out.selection = {clamp(selection.start), clamp(selection.end)};
  return out;
}

QStringList filterSuggestions(const QStringList& suggestions, const QString& text) {
  const QString query = text.toLower();
  // Every string starts with the empty string, so without this return the whole list would match.
  if (query.isEmpty()) return {};
  QStringList out;
  for (const QString& s : suggestions)
    if (s.toLower().startsWith(query)) out.append(s);
  return out;
}

bool SuggestionState::refresh(const QStringList& suggestions, const QString& text) {
  entries_ = filterSuggestions(suggestions, text);
  // An empty result leaves the highlight as it was; handleKey and highlightedEntry check for
  // entries before they use it.
  if (!entries_.isEmpty()) highlighted_ = 0;
  return !entries_.isEmpty();
}

void SuggestionState::clear() { entries_.clear(); }

SuggestionState::KeyOutcome SuggestionState::handleKey(int key) {
  if (entries_.isEmpty()) return KeyOutcome::passOn;
  const int n = int(entries_.size());
  switch (key) {
    case Qt::Key_Down:
      highlighted_ = (std::clamp(highlighted_, 0, n - 1) + 1) % n;
      return KeyOutcome::moved;
    case Qt::Key_Up:
      // Adding n - 1 steps back without going negative, as % would keep the minus sign: with 3
      // entries, 0 becomes 2 and 2 becomes 1.
      highlighted_ = (std::clamp(highlighted_, 0, n - 1) + n - 1) % n;
      return KeyOutcome::moved;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeyOutcome::choose;
    case Qt::Key_Escape:
      return KeyOutcome::close;
    default:
      return KeyOutcome::passOn;
  }
}

std::optional<QString> SuggestionState::highlightedEntry() const {
  if (entries_.isEmpty()) return std::nullopt;
  return entries_[std::clamp(highlighted_, 0, int(entries_.size()) - 1)];
}


DisplayGestures displayGestures(bool valueEmpty, ContactKind kind, bool hasOnTap) {
  if (!valueEmpty) {
    switch (kind) {
      case ContactKind::phone: return {DisplayTap::phoneMenu, hasOnTap, true};
      case ContactKind::email: return {DisplayTap::emailMenu, hasOnTap, true};
      case ContactKind::address: return {DisplayTap::mapSearch, hasOnTap, true};
      case ContactKind::none: break;
    }
  }
  if (valueEmpty && hasOnTap) return {DisplayTap::startEditing, false, true};
  // Only values of kind none get here, since the switch has returned for the contact kinds.
  if (!valueEmpty && hasOnTap) return {DisplayTap::nothing, true, false};
  return {};
}

bool displayValueSelectable(ContactKind kind) { return kind == ContactKind::none; }

QString displayText(const QString& value, bool multiLine) {
  const QString shown = multiLine ? value : collapseLineBreaks(value);
  return shown.isEmpty() ? QStringLiteral("-") : shown;
}

TapSequence::Action TapSequence::tapped(qint64 nowMs) {
  if (!waits_) return Action::tap;
  // With an interval of 400, taps at 1000 and 1300 give none, then doubleTap. Clearing the pending
  // tap makes a third tap start a new sequence.
  if (pendingSince_ && nowMs - *pendingSince_ <= interval_) {
    pendingSince_.reset();
    return Action::doubleTap;
  }
  pendingSince_ = nowMs;
  return Action::none;
}

TapSequence::Action TapSequence::intervalElapsed(qint64 nowMs) {
  // A call that comes too early, or after a double tap has used up the pending tap, does nothing.
  // At exactly the interval's end tapped would accept the pending tap too; whichever is called
  // first clears it, so it is reported once.
  if (!pendingSince_ || nowMs - *pendingSince_ < interval_) return Action::none;
  pendingSince_.reset();
  return Action::tap;
}

}  // namespace tolvane::ui
