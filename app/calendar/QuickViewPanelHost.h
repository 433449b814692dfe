#pragma once
// Lays the appointment quick view over the calendar's content area while
// the page holds one on a wide layout: the full height less 8 px around,
// 40 % of the area's width, on the side away from the tapped tile. The
// panel is rebuilt only when the quick view changed. UI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tolvane {

class AppointmentQuickView;
class CalendarViewModel;

class QuickViewPanelHost : public QObject {
  Q_OBJECT
 public:
  // `area`: the content area the panel lies over (it owns the host).
  QuickViewPanelHost(CalendarViewModel& page, QWidget* area);
  AppointmentQuickView* panel() const { return panel_; }
  // Follows the page: shows, updates, places or removes the panel.
  void refresh(bool compactLayout);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<CalendarViewModel> page_;
  QWidget* area_;
  QPointer<AppointmentQuickView> panel_;
  int shownRevision_ = -1;
  bool compact_ = false;
};

}  // namespace tolvane
