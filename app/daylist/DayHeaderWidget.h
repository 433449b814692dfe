#pragma once
// The head of one calendar day: the weekday, the date circle (filled for
// today, ringed when selected), the warning about past appointments without
// a status or the note preview, and the day's menu, which opens on hover or
// click by the rules of DayHeaderMenuState. UI thread only.

#include "daylist/DayHeaderRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <QMenu>

namespace tolvane {

class DayHeaderWidget : public QWidget {
  Q_OBJECT
 public:
  DayHeaderWidget(DayHeader header, std::function<DateTime()> clock, QWidget* parent = nullptr);
  ~DayHeaderWidget() override;

  const DayHeader& header() const { return header_; }
  // Shows `header` (of the same day) from now on, as a head built with it
  // would; false while its menu is open, the pointer is on it or its click
  // runs (whose state a head built anew starts without).
  bool takeHeader(DayHeader header, std::function<DateTime()> clock);
  DayHeaderMenuState& menuState() { return *state_; }
  QMenu* menu() const { return menu_; }
  // Where the date circle and the note line sit (tests and hit tests).
  QRectF circleRect() const;
  QRectF noteRect() const;
  QString helpText() const;
  QSize sizeHint() const override { return {80, 104}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // The pointer entering and leaving the open menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  qint64 nowMs() const;
  void scheduleFrameChecks();
  void scheduleTick();
  void openMenu();
  void closeMenu();
  bool narrow() const;
  void startMenuState();

  DayHeader header_;
  std::function<DateTime()> clock_;
  std::unique_ptr<DayHeaderMenuState> state_;
  QPointer<QMenu> menu_;
  bool pointerOnNote_ = false;
  bool clicking_ = false;
};

}  // namespace tolvane
