#pragma once
// First-name completion of search texts and the headless state of a search
// field's completion hint: what is offered, what the user dismissed, when a
// completion was taken over, which keys act on it and what an Enter does.
// The widget (AppSearchField) only feeds it texts, focus and keys and shows
// or hides the bubble. Also the repeated-search check of the guide
// character. UI thread only; times come from an injected clock.
#include "ui/guide/TolHint.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::ui {

// What the completion needs of the patients area's first-name directory:
// the two ordered lists and their membership tests.
class FirstNameSource {
 public:
  virtual ~FirstNameSource() = default;
  virtual const QStringList& maleFirstNames() const = 0;
  virtual const QStringList& femaleFirstNames() const = 0;
  virtual bool isMaleFirstName(const QString& name) const = 0;
  virtual bool isFemaleFirstName(const QString& name) const = 0;
};

class NameSuggestions {
 public:
  explicit NameSuggestions(const FirstNameSource& names) : names_(names) {}
  // The first name (as the directory spells it) that starts with the word
  // without being it, from the male list, the female list or both in that
  // order; none for words under 2 characters.
  std::optional<QString> completeWord(const QString& word, bool maleOnly, bool femaleOnly) const;
  // The text with its last word completed to a first name; none for an
  // empty text, a text ending in a blank, or a last word that already is a
  // first name.
  std::optional<QString> completeLastWord(const QString& text) const;

 private:
  const FirstNameSource& names_;
};

// The search text → the completed text, or none.
using SearchCompleter = std::function<std::optional<QString>(const QString&)>;

class CompletionFieldState {
 public:
  static constexpr int kFocusLossDelayMs = 200;
  static constexpr int kSubmitGuardMs = 300;

  CompletionFieldState(SearchCompleter completer, std::function<qint64()> nowMs);

  // After every text change and focus change. Calls onShownChanged when the
  // offered completion changes.
  void updateHint(const QString& text, bool focused);
  std::optional<QString> shownCompletion() const { return shown_; }
  std::optional<QString> dismissedText() const { return dismissed_; }
  std::optional<qint64> acceptedAt() const { return acceptedAt_; }

  // The completed text to put into the field (caret at its end), or none
  // when nothing is offered. Records the time and drops the offer.
  std::optional<QString> accept();
  // Escape: no offer for exactly this text until it changes.
  void dismiss(const QString& currentText);
  // The end of the field: the offer goes.
  void cancelListener();

  enum class KeyAction { pass, accept, dismiss };
  // Key-down of Tab, Enter, numpad Enter (accept) and Escape (dismiss)
  // while an offer is shown; everything else passes.
  KeyAction keyAction(int key, bool keyDown) const;

  enum class SubmitAction { accept, ignore, submit };
  // Enter in the field: accept an offer; ignore the Enter that follows an
  // accept within 300 ms; else submit.
  SubmitAction submitAction() const;

  std::function<void(const std::optional<QString>&)> onShownChanged;

 private:
  void setShown(std::optional<QString> value);
  SearchCompleter completer_;
  std::function<qint64()> nowMs_;
  std::optional<QString> shown_;
  std::optional<QString> dismissed_;
  std::optional<qint64> acceptedAt_;
};

// The guide's hint after several searches in a short time.
class RepeatedSearchCheck {
 public:
  static constexpr int kDelayMs = 1200;
  static constexpr qint64 kWindowMs = 60000;
  // Whether a text change (re)starts the 1.2 s timer (it is always
  // cancelled first).
  bool restartsTimer(const QString& text) const;
  // The timer fired with this text: records it in the service's shared
  // list and shows the hint when it is due. Nothing without a service.
  void fired(const QString& text, TolHintService* service, qint64 nowMs);
  QString lastReported() const { return lastReported_; }

 private:
  QString lastReported_;
};

// One query into the shared list of recent searches; true when the hint is
// due (the list is then emptied).
bool recordRecentSearch(QList<RecentSearch>& recent, const QString& text, qint64 nowMs);
// The hint shown then.
TolHint repeatedSearchHint();

}  // namespace tolvane::ui
