#pragma once
// Rows of actions as the help panel and settings cards list them: an
// `ActionRow` (icon, title, subtitle, tap) and an `ActionRowGroup` that
// stacks rows with thin lines between them and puts the closing rows (the
// green ones, unless a row says otherwise) last. UI thread only.
#include "ui/theme/Icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct ActionRowParams {
  std::optional<IconGlyph> icon;
  QString title;
  QString subtitle;
  QColor color;  // the row's accent colour (icon)
  std::optional<bool> placeLast;  // none: last when the colour is the success green
  std::function<void()> onTap;
};

class ActionRow : public QWidget {
  Q_OBJECT
 public:
  explicit ActionRow(ActionRowParams params, QWidget* parent = nullptr);
  const ActionRowParams& params() const { return params_; }
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  ActionRowParams params_;
};

// Whether a row of that colour and setting goes to the end of its group.
bool actionRowPlacedLast(const QColor& color, std::optional<bool> placeLast);
// The order of a group's rows: first every row not placed last, then every
// row placed last, each part in the given order. `placedLast[i]` tells row i.
QList<int> actionRowOrder(const QList<bool>& placedLast);

class ActionRowGroup : public QWidget {
  Q_OBJECT
 public:
  // The rows are taken over; rows that are not ActionRows keep their place
  // among the rows that are not placed last.
  ActionRowGroup(QList<QWidget*> rows, bool onPrimarySurface, QWidget* parent = nullptr);
  // The rows in the order shown.
  QList<QWidget*> shownRows() const { return shown_; }
  // The colour of the line along the top of every row but the first.
  QColor dividerColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<QWidget*> shown_;
  bool onPrimarySurface_;
};

}  // namespace tolvane::ui
