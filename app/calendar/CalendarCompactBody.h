#pragma once
// The calendar screen of the compact layout (portrait or narrower than
// 1250 px): from top to bottom the move banner, the phone top bar (below
// 600 px) or the tablet toolbar, the chip row and the calendar's main
// area, with the drop-down month over the top of the main area. The
// screen hosts its content area here (`hostContent`); the body owns only
// its bars and `chipRowShown`. Decisions come from CalendarCompactRules.
//
// UI thread only.

#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarToolbar.h"
#include "calendar/MiniMonthCalendar.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace tolvane {

class MoveBanner;
class PhoneTopBar;

// The mini month dropping down over the main area: no height while
// closed, a secondary panel with rounded bottom corners while open (250
// ms, ease-out cubic). An upward flick faster than 200 px/s on it runs
// `onFlingUp`; a slow drag does not.
class CompactMonthPanel : public QWidget {
  Q_OBJECT
 public:
  CompactMonthPanel(MiniMonthConfig month, std::function<void()> onFlingUp, QWidget* parent);
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  MiniMonthCalendar* miniMonth() const { return month_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  // True when the pointer event ended a flick that closes the panel.
  bool followPointer(QEvent* event);

  MiniMonthCalendar* month_ = nullptr;
  std::function<void()> onFlingUp_;
  QVariantAnimation* animation_ = nullptr;
  bool open_ = false;
  double height_ = 0;
  struct Sample {
    double y = 0;
    qint64 ms = 0;
  };
  QList<Sample> samples_;
  bool tracking_ = false;
};

class CalendarCompactBody : public QWidget {
  Q_OBJECT
 public:
  // `toolbarActions` are the page's; `onDropHeld` drops the held appointment.
  CalendarCompactBody(CalendarViewModel& page, CalendarToolbar::Actions toolbarActions, std::function<void()> onDropHeld,
                      QWidget* parent);
  ~CalendarCompactBody() override;

  // The screen's content area (calendar body and quick view) goes here.
  void hostContent(QWidget* area);
  // From each build of the screen.
  void update(const CalendarToolbarInputs& toolbarInputs);

  bool phone() const { return phone_; }
  MoveBanner* moveBanner() const { return banner_; }
  PhoneTopBar* phoneTopBar() const { return phoneBar_; }
  CalendarToolbar* tabletToolbar() const { return tabletBar_; }
  bool chipRowShown() const { return chipRowShown_; }
  void toggleChipRow();
  QWidget* chipRow() const;
  int chipCount() const { return int(chipIds_.size()); }
  CompactMonthPanel* monthPanel() const { return monthPanel_; }
  QWidget* content() const { return content_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void decideForm();
  void buildBar();
  // `shown`: whether the chip row shows now; the chips are made only then.
  void rebuildChips(bool shown);
  void applyContentShape();

  CalendarViewModel& page_;
  CalendarToolbar::Actions toolbarActions_;
  CalendarToolbarInputs inputs_;
  bool phone_ = false;
  bool portrait_ = false;
  bool chipRowShown_ = false;
  QVBoxLayout* column_ = nullptr;
  MoveBanner* banner_ = nullptr;
  QWidget* barSlot_ = nullptr;
  PhoneTopBar* phoneBar_ = nullptr;
  CalendarToolbar* tabletBar_ = nullptr;
  QScrollArea* chipScroll_ = nullptr;
  QHBoxLayout* chips_ = nullptr;
  QWidget* chipGap_ = nullptr;
  QWidget* stack_ = nullptr;
  QPointer<QWidget> content_;
  CompactMonthPanel* monthPanel_ = nullptr;
  QList<qint64> chipIds_;
  QList<qint64> chipSelected_;
  // Whether the chips shown are made for chipIds_ and chipSelected_.
  bool chipsMade_ = false;
  Subscription held_;
};

}  // namespace tolvane
