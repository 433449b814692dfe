#pragma once
// The two filtering pick dialogs on AppDialog: SearchPickerDialog, a
// multi-selection over any list with a plain text filter, and the single
// choice of an accident insurer with the tolerant token search, a "none"
// entry and the patient's last used insurer. The dialogs work on entries
// (label, extra search texts, identity) and indices; the templates at the
// end map the caller's item type onto them. Both are drawn in the outer
// theme of the place they are opened from. UI thread only.
#include "ui/feedback/Dialog.h"
#include "ui/fields/SearchMatching.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::ui {

class TextController;

inline const QString kSearchPickerDefaultExplanation =
    QStringLiteral("Filtert die Liste in diesem Auswahlfenster nach dem eingegebenen Text.");

// The query of both dialogs: the search text trimmed and in lower case.
QString pickerQuery(const QString& text);

struct PickerEntry {
  QString label;
  QStringList searchTexts;
  QVariant identity;  // entries with equal identities count as the same
};

// Label or one extra text contains the query (lower case); an empty query
// shows everything.
bool searchPickerShows(const PickerEntry& entry, const QString& query);

struct SearchPickerSetup {
  QString title;
  QList<PickerEntry> items;
  QList<PickerEntry> selected;  // entries of the initial selection
  QString explanation = kSearchPickerDefaultExplanation;
  // The chosen entries: indices into items + selected (in that order).
  std::function<void(const QList<int>&)> onConfirm;
};

class SearchPickerBody : public QWidget {
  Q_OBJECT
 public:
  explicit SearchPickerBody(SearchPickerSetup setup, QWidget* parent = nullptr);
  TextController* searchController() const { return search_; }
  QString query() const { return query_; }
  // Shown rows: indices into items.
  QList<int> shownItems() const { return shown_; }
  bool isChecked(int item) const;
  void toggle(int item);
  // Indices into items + selected.
  QList<int> selection() const { return selection_; }
  QList<QWidget*> rows() const;
  QLabel* emptyLabel() const { return empty_; }
  int rebuildCount() const { return rebuilds_; }
  void confirm();

 private:
  void onSearchChanged();
  void rebuild();
  const PickerEntry& entry(int index) const;
  SearchPickerSetup setup_;
  TextController* search_;
  QString query_;
  QList<int> selection_;
  QList<int> shown_;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QLabel* empty_ = nullptr;
  int rebuilds_ = 0;
};

AppDialog* openSearchPickerDialog(QWidget* context, SearchPickerSetup setup);

// The single choice: what a tap chose.
struct InsurerChoice {
  enum class Kind { item, lastUsed, none };
  Kind kind = Kind::none;
  int item = -1;  // Kind::item
  bool operator==(const InsurerChoice&) const = default;
};

struct InsurerPickerSetup {
  QString title;
  QList<PickerEntry> items;
  std::optional<int> current;  // index of the current value in items
  bool hasCurrent = false;     // a current value exists (also when not among items)
  QString noneLabel;
  std::optional<PickerEntry> lastUsed;
  bool lastUsedIsCurrent = false;
  QString lastUsedCaption;  // "Letzte BG des Patienten"
  std::optional<QString> explanation;
  // A line above the list, e.g. why it is empty and how it is filled.
  std::optional<QString> notice;
  std::function<void(const InsurerChoice&)> onSelected;
};

class InsurerPickerBody : public QWidget {
  Q_OBJECT
 public:
  explicit InsurerPickerBody(InsurerPickerSetup setup, QWidget* parent = nullptr);
  TextController* searchController() const { return search_; }
  QString query() const { return query_; }
  QList<int> shownItems() const { return shown_; }
  bool showsLastUsed() const { return showLastUsed_; }
  bool showsNone() const { return showNone_; }
  QList<QWidget*> rows() const;
  QLabel* emptyLabel() const { return empty_; }
  void choose(const InsurerChoice& choice);
  std::function<void()> onClose;

 private:
  void onSearchChanged();
  void rebuild();
  InsurerPickerSetup setup_;
  std::vector<SearchHaystack> haystacks_;  // one per item, made once
  std::optional<SearchHaystack> lastUsedHaystack_;
  TextController* search_;
  QString query_;
  QList<int> shown_;
  bool showLastUsed_ = false;
  bool showNone_ = false;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QLabel* empty_ = nullptr;
};

AppDialog* openInsurerPickerDialog(QWidget* context, InsurerPickerSetup setup);

// The rows of the insurer dialog (Part of the picker field's look).
class PickerOptionRow : public QWidget {
  Q_OBJECT
 public:
  PickerOptionRow(QString text, bool current, std::function<void()> onTap, QWidget* parent = nullptr);
  bool isCurrent() const { return current_; }
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString text_;
  bool current_;
  std::function<void()> onTap_;
};

class PickerLastUsedRow : public QWidget {
  Q_OBJECT
 public:
  PickerLastUsedRow(QString caption, QString text, bool current, std::function<void()> onTap,
                    QWidget* parent = nullptr);
  bool isCurrent() const { return current_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString caption_;
  QString text_;
  bool current_;
  std::function<void()> onTap_;
};

// ---- The typed front ends.

template <class T>
struct SearchPickerParams {
  QString title;
  QList<T> items;
  QList<T> selected;
  std::function<QString(const T&)> label;
  std::function<QStringList(const T&)> searchTexts;  // optional
  std::function<QVariant(const T&)> identity;        // optional: the item itself
  std::function<void(const QList<T>&)> onConfirm;
  QString explanation = kSearchPickerDefaultExplanation;
};

namespace detail {
// Entries for items; without an identity function an entry's identity is
// the index of the first equal item in `all`.
template <class T>
QList<PickerEntry> pickerEntries(const QList<T>& list, const std::vector<T>& all,
                                 const std::function<QString(const T&)>& label,
                                 const std::function<QStringList(const T&)>& searchTexts,
                                 const std::function<QVariant(const T&)>& identity) {
  QList<PickerEntry> out;
  for (const T& item : list) {
    PickerEntry e{label(item), searchTexts ? searchTexts(item) : QStringList(), QVariant()};
    if (identity) {
      e.identity = identity(item);
    } else if constexpr (std::equality_comparable<T>) {
      for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == item) {
          e.identity = qlonglong(i);
          break;
        }
    }
    out.append(e);
  }
  return out;
}
}  // namespace detail

template <class T>
AppDialog* openSearchPicker(QWidget* context, SearchPickerParams<T> p) {
  auto all = std::make_shared<std::vector<T>>(p.items.begin(), p.items.end());
  all->insert(all->end(), p.selected.begin(), p.selected.end());
  SearchPickerSetup s;
  s.title = p.title;
  s.items = detail::pickerEntries(p.items, *all, p.label, p.searchTexts, p.identity);
  s.selected = detail::pickerEntries(p.selected, *all, p.label, p.searchTexts, p.identity);
  s.explanation = p.explanation;
  s.onConfirm = [all, onConfirm = p.onConfirm](const QList<int>& chosen) {
    QList<T> out;
    for (int i : chosen) out.append((*all)[std::size_t(i)]);
    if (onConfirm) onConfirm(out);
  };
  return openSearchPickerDialog(context, std::move(s));
}

template <class T>
struct InsurerPickerParams {
  QString title;
  QList<T> items;
  std::optional<T> current;
  std::function<QString(const T&)> label;
  std::function<QStringList(const T&)> searchTexts;
  QString noneLabel;
  std::optional<T> lastUsed;
  QString lastUsedCaption;
  std::function<void(const std::optional<T>&)> onSelected;
  std::optional<QString> explanation;
  std::optional<QString> notice;
};

template <class T>
AppDialog* accidentInsurerPickerDialog(QWidget* context, InsurerPickerParams<T> p) {
  InsurerPickerSetup s;
  s.title = p.title;
  std::vector<T> none;
  s.items = detail::pickerEntries<T>(p.items, none, p.label, p.searchTexts, [](const T&) { return QVariant(); });
  s.hasCurrent = p.current.has_value();
  for (qsizetype i = 0; p.current && i < p.items.size(); ++i)
    if (p.items[i] == *p.current) {
      s.current = int(i);
      break;
    }
  s.noneLabel = p.noneLabel;
  if (p.lastUsed && !p.lastUsedCaption.isEmpty()) {
    s.lastUsed = PickerEntry{p.label(*p.lastUsed), p.searchTexts ? p.searchTexts(*p.lastUsed) : QStringList(), {}};
    s.lastUsedIsCurrent = p.current && *p.current == *p.lastUsed;
  }
  s.lastUsedCaption = p.lastUsedCaption;
  s.explanation = p.explanation;
  s.notice = p.notice;
  s.onSelected = [items = p.items, lastUsed = p.lastUsed, onSelected = p.onSelected](const InsurerChoice& c) {
    if (!onSelected) return;
    switch (c.kind) {
      case InsurerChoice::Kind::item:
        if (c.item >= 0 && c.item < items.size()) onSelected(items[c.item]);
        return;
      case InsurerChoice::Kind::lastUsed:
        onSelected(lastUsed);
        return;
      case InsurerChoice::Kind::none:
        onSelected(std::nullopt);
        return;
    }
  };
  return openInsurerPickerDialog(context, std::move(s));
}

}  // namespace tolvane::ui
