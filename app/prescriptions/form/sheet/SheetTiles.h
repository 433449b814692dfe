#pragma once
// The sheet's tick boxes and marking tiles, the section heading and the
// provider IK comb. Each draws the values it is given and runs its action;
// a tile without an action does not react and keeps the plain cursor. UI
// thread only.

#include "ui/theme/Icons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane::sheet {

// A marking tile of the left column: a 16 icon over its label; selected
// tiles are filled with the frame colour.
class SheetToggleTile : public QWidget {
  Q_OBJECT
 public:
  SheetToggleTile(QString label, ui::IconGlyph icon, bool selected, bool alertFrame, std::function<void()> action,
                  QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  bool alertFrame() const { return alertFrame_ && !selected_; }
  bool clickable() const { return bool(action_); }
  QColor frameColor() const;
  void click();
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString label_;
  ui::IconGlyph icon_;
  bool selected_;
  bool alertFrame_;
  std::function<void()> action_;
};

// A 22 box with a tick and its label; dimmed tiles stand for kinds the
// practice does not treat.
class SheetCheckTile : public QWidget {
  Q_OBJECT
 public:
  SheetCheckTile(QString label, bool ticked, bool dimmed, std::function<void()> action, QWidget* parent = nullptr,
                 QString note = {});
  bool ticked() const { return ticked_; }
  bool dimmed() const { return dimmed_; }
  bool clickable() const { return bool(action_); }
  QString label() const { return label_; }
  void click();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString label_;
  QString note_;
  bool ticked_;
  bool dimmed_;
  std::function<void()> action_;
};

// Tiles in one row of equal widths, 8 apart, while the row's own width
// holds count × the minimum item width; else stacked full-width, 6 apart.
class SheetTileRow : public QWidget {
  Q_OBJECT
 public:
  SheetTileRow(QList<QWidget*> tiles, int minItemWidth, QWidget* parent = nullptr);
  bool oneRow() const { return oneRow_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place(int width);
  QList<QWidget*> tiles_;
  int minItemWidth_;
  bool oneRow_ = false;
};

// "Behandlungsrelevante Diagnose(n)  ICD-10-Code".
QWidget* sectionHeading(const QString& title, const QString& tag, QWidget* parent);

// One box per character of the practice's IK, as on the paper form.
class ProviderIkComb : public QWidget {
  Q_OBJECT
 public:
  explicit ProviderIkComb(QString ik, QWidget* parent = nullptr);
  QString ik() const { return ik_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString ik_;
};

}  // namespace tolvane::sheet
