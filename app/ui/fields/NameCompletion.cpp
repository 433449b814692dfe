/*
 * Completes first names in a search text, decides when a completion is on offer, and spots
 * repeated searches. CompletionFieldState asks its completer in updateHint and keeps the offer in
 * shown_, which changes through setShown alone, so listeners hear of real changes only. keyAction
 * and submitAction merely decide; the caller then runs accept or dismiss. Apart from that,
 * RepeatedSearchCheck feeds settled texts to recordRecentSearch, whose list lives in the service.
 */
#include "ui/fields/NameCompletion.h"

#include <QRegularExpression>
#include <qnamespace.h>

namespace tolvane::ui {

// The first match in list order wins, not the shortest; with both flags set, maleOnly decides.
std::optional<QString> NameSuggestions::completeWord(const QString& word, bool maleOnly, bool femaleOnly) const {
  const QString w = word.trimmed().toLower();
  if (w.size() < 2) return std::nullopt;
  QList<const QStringList*> lists;
  if (maleOnly) {
    lists = {&names_.maleFirstNames()};
  } else if (femaleOnly) {
    lists = {&names_.femaleFirstNames()};
  } else {
    lists = {&names_.maleFirstNames(), &names_.femaleFirstNames()};
  }
  for (const QStringList* list : lists) {
    for (const QString& name : *list) {
      const QString lower = name.toLower();
      if (lower.startsWith(w) && lower != w) return name;
    }
  }
  return std::nullopt;
}

std::optional<QString> NameSuggestions::completeLastWord(const QString& text) const {
  if (text.isEmpty() || text.back().isSpace()) return std::nullopt;
  static const QRegularExpression lastWord(QStringLiteral("(\\S+)$"));
  const QRegularExpressionMatch m = lastWord.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString word = m.captured(1);
  // Without this test a finished name would be extended to a longer one that starts with it.
  if (names_.isMaleFirstName(word) || names_.isFemaleFirstName(word)) return std::nullopt;
  const std::optional<QString> name = completeWord(word, false, false);
  if (!name) return std::nullopt;
  // Only the last word is replaced: with "Anna" in the lists, "Müller an" keeps its first 9 - 2 =
  // 7 characters and becomes "Müller Anna".
  return text.left(text.size() - word.size()) + *name;
}

CompletionFieldState::CompletionFieldState(SearchCompleter completer, std::function<qint64()> nowMs)
    : completer_(std::move(completer)), nowMs_(std::move(nowMs)) {}

void CompletionFieldState::updateHint(const QString& text, bool focused) {
  // Any other text lifts the dismissal for good, so typing back to the dismissed text offers a
  // completion again.
  if (dismissed_ && *dismissed_ != text) dismissed_.reset();
  std::optional<QString> next;
  if (completer_ && focused && !(dismissed_ && *dismissed_ == text)) next = completer_(text);
  if (next == shown_) return;
  setShown(std::move(next));
}

std::optional<QString> CompletionFieldState::accept() {
  if (!shown_) return std::nullopt;
  acceptedAt_ = nowMs_();
  // Copied before setShown empties shown_.
  std::optional<QString> text = shown_;
  setShown(std::nullopt);
  return text;
}

void CompletionFieldState::dismiss(const QString& currentText) {
  // Set before the offer goes, so that an updateHint run from onShownChanged with this text brings
  // nothing back.
  dismissed_ = currentText;
  setShown(std::nullopt);
}

void CompletionFieldState::cancelListener() { setShown(std::nullopt); }

CompletionFieldState::KeyAction CompletionFieldState::keyAction(int key, bool keyDown) const {
  if (!keyDown || !shown_) return KeyAction::pass;
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeyAction::accept;
    case Qt::Key_Escape:
      return KeyAction::dismiss;
    default:
      return KeyAction::pass;
  }
}

CompletionFieldState::SubmitAction CompletionFieldState::submitAction() const {
  if (shown_) return SubmitAction::accept;
  // Keeps the Enter that took the completion from also submitting: accepted at 1000, a submit at
  // 1299 is ignored and one at 1300 goes through.
  if (acceptedAt_ && nowMs_() - *acceptedAt_ < kSubmitGuardMs) return SubmitAction::ignore;
  return SubmitAction::submit;
}

void CompletionFieldState::setShown(std::optional<QString> value) {
  if (value == shown_) return;
  // Stored before the call, so a listener that asks shownCompletion sees the new state.
  shown_ = std::move(value);
  if (onShownChanged) onShownChanged(shown_);
}

bool RepeatedSearchCheck::restartsTimer(const QString& text) const {
  const QString t = text.trimmed();
  return !t.isEmpty() && t != lastReported_;
}

void RepeatedSearchCheck::fired(const QString& text, TolHintService* service, qint64 nowMs) {
  // Noted even without a service, so the same text does not start the timer again.
  lastReported_ = text.trimmed();
  if (!service) return;
  if (recordRecentSearch(service->recentSearches(), text, nowMs)) service->show(repeatedSearchHint());
}

bool recordRecentSearch(QList<RecentSearch>& recent, const QString& text, qint64 nowMs) {
  // Runs before the length check, so even a short query clears out old entries; one exactly 60000
  // ms old stays.
  recent.removeIf([nowMs](const RecentSearch& s) { return nowMs - s.atMs > RepeatedSearchCheck::kWindowMs; });
  const QString query = text.trimmed().toLower();
  if (query.size() < 2) return false;
  if (!recent.isEmpty()) {
    const QString& newest = recent.last().query;
    // Compared with the newest entry only: "mei" then "meier" stays one entry, while "meier",
    // "schulz", "meier" makes three.
    if (newest == query || newest.startsWith(query) || query.startsWith(newest)) {
      // A refined search is the same search.
      recent.last() = RecentSearch{nowMs, query};
      return false;
    }
  }
  recent.append(RecentSearch{nowMs, query});
  // The fourth separate search within the window is due; emptying the list means four more are
  // needed for the next hint.
  if (recent.size() < 4) return false;
  recent.clear();
  return true;
}

TolHint repeatedSearchHint() {
  TolHint hint;
  hint.kind = TolHintKind::search;
  hint.text = QStringLiteral("Suchst du etwas Bestimmtes?");
  hint.followUp = TolHintFollowUp{
      std::nullopt,
      QStringLiteral("Suchst du etwas Bestimmtes? Sag mir, was du finden willst — ich zeige dir, wo es steht."),
      QStringLiteral("Der Nutzer hat mehrmals kurz nacheinander gesucht."), false};
  hint.displayMs = 120000;
  return hint;
}

}  // namespace tolvane::ui
