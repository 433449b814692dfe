/*
 * Keeps at most one quick view panel over the content area and brings it in line with the page.
 * Each change of the page and each outside call goes through refresh, which creates, updates or
 * drops the panel and then places it. A resize of the area only places it again. The revision
 * number last shown decides whether the panel gets new parameters.
 */
#include "calendar/QuickViewPanelHost.h"

#include "appointmentviews/AppointmentQuickView.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarScreenRules.h"

#include <QEvent>

namespace tolvane {

namespace {
constexpr int kAround = 8;
constexpr int kRightExtra = 16;
}  // namespace

QuickViewPanelHost::QuickViewPanelHost(CalendarViewModel& page, QWidget* area) : QObject(area), page_(&page), area_(area) {
  area_->installEventFilter(this);
  // A page change says nothing about the layout, so the last value passed to refresh is reused.
  connect(&page, &ui::ViewModelBase::changed, this, [this] { refresh(compact_); });
}

void QuickViewPanelHost::refresh(bool compactLayout) {
  compact_ = compactLayout;
  if (!page_ || compact_ || !page_->quickView().quickViewOpen()) {
    // Deferred deletion lets a handler of the panel itself lead here; the pointer is cleared at
    // once, so a later refresh builds a new panel.
    if (panel_) panel_->deleteLater();
    panel_ = nullptr;
    shownRevision_ = -1;
    return;
  }
  if (!panel_) {
    panel_ = new AppointmentQuickView(page_->quickView().quickViewParams(), area_);
    shownRevision_ = page_->quickView().quickViewRevision();
    panel_->show();
  } else if (shownRevision_ != page_->quickView().quickViewRevision()) {
    panel_->setParams(page_->quickView().quickViewParams());
    shownRevision_ = page_->quickView().quickViewRevision();
  }
  place();
  panel_->raise();
}

void QuickViewPanelHost::place() {
  if (!panel_ || !page_) return;
  const int areaWidth = area_->width();
  const int width = quickViewPanelWidth(areaWidth, panel_->minimumSizeHint().width());
  const QWidget* win = area_->window();
  const bool atLeft = quickViewPanelAtLeft(page_->quickView().quickViewAnchorX(), win ? win->width() : areaWidth, areaWidth);
  const bool weeks = page_->state().selectedViewMode == CalendarViewMode::weeks;
  const int right = kAround + (weeks ? 0 : kRightExtra);
  const int x = atLeft ? kAround : areaWidth - width - right;
  panel_->setGeometry(x, kAround, width, std::max(0, area_->height() - 2 * kAround));
}

bool QuickViewPanelHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) place();
  // The event is only observed; returning true would keep it from the area.
  return false;
}

}  // namespace tolvane
