#pragma once
// The overview of the keyboard shortcuts and mouse gestures, grouped by
// where they work: text only (the screens and the shell bind the keys).
// Two columns from a window width of 900, one below.
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvane::help {

struct ShortcutHelpEntry {
  QString keys;
  QString action;
  QString scope;
};

// The application's shortcuts in the order the overview lists them.
const QList<ShortcutHelpEntry>& shortcutHelpEntries();
// The order of the scopes.
const QStringList& shortcutScopeOrder();

using ShortcutGroup = QPair<QString, QList<ShortcutHelpEntry>>;
// The scopes of the order that have entries, then any other scope in table
// order, each with its entries in table order.
QList<ShortcutGroup> groupShortcutEntries(const QList<ShortcutHelpEntry>& entries, const QStringList& order);
// How many of the groups stand in the left column (each counts its entries
// plus its heading; the first always stands there).
int leftColumnGroupCount(const QList<ShortcutGroup>& groups);
// Two columns from a window width of 900.
bool shortcutOverviewTwoColumns(int windowWidth);
int shortcutOverviewDialogWidth(int windowWidth);  // 960 from 900, else 520

class ShortcutOverview : public QWidget {
  Q_OBJECT
 public:
  explicit ShortcutOverview(bool twoColumns, QWidget* parent = nullptr);
  int columnCount() const { return columns_; }

 private:
  int columns_ = 1;
};

// The dialog "Tastenkürzel" with "Alles klar"; ends when it is closed.
QCoro::Task<void> showShortcutOverview(QWidget* context, std::optional<QColor> accent);

}  // namespace tolvane::help
