/*
 * Lays out the calendar for small windows: a move banner, a phone or tablet bar, the therapist
 * chips, and the content with a month panel that slides down over it. update() is the centre: it
 * picks the bar for the window's size, then hands the page's state to bar, chips and panel. Picks
 * and flings therefore change the page's model, and the widgets follow at the next update(). The
 * switch for the chip row is kept here instead, so toggling it runs update() again with the last
 * inputs.
 */
#include "calendar/CalendarCompactBody.h"

#include "calendar/CalendarCompactBars.h"
#include "calendar/CalendarCompactRules.h"
#include "calendar/CalendarContentArea.h"
#include "calendar/CalendarNavigation.h"
#include "calendar/MoveBanner.h"
#include "slotgrid/TherapistFilterChip.h"
#include "shell/routing/Navigator.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScroller>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// The conversion comes first because the day can differ: 23:30 UTC is already 00:30 of the next
// day at UTC+1.
QDate dateOf(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

// Only pointer samples this recent count for the speed at release.
constexpr qint64 kFlingWindowMs = 100;
constexpr int kPanelAnimationMs = 250;
constexpr int kPhoneContentRadius = 24;

}  // namespace

// ---------------------------------------------------------------- month panel

CompactMonthPanel::CompactMonthPanel(MiniMonthConfig month, std::function<void()> onFlingUp, QWidget* parent)
    : QWidget(parent), onFlingUp_(std::move(onFlingUp)), animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("calendar-month-drop-down"));
  month.gridHeight = kCompactMonthHeight - 56;  // below the 40 px switcher and its gap
  month_ = new MiniMonthCalendar(std::move(month), this);
  month_->setFixedSize(kCompactMonthWidth, kCompactMonthHeight);
  // Mouse events over the month go to the month widget first, so the panel watches it as well as
  // itself. The parent is watched for its width, since no layout manages the panel.
  month_->installEventFilter(this);
  installEventFilter(this);
  if (parent) parent->installEventFilter(this);
  animation_->setEasingCurve(ui::curves::easeOutCubic());
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    height_ = v.toDouble();
    place();
  });
  place();
}

void CompactMonthPanel::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  const double target = open ? kCompactMonthPanelHeight : 0;
  animation_->stop();
  const int ms = ui::motionDuration(kPanelAnimationMs);
  if (ms == 0) {
    height_ = target;
    place();
    return;
  }
  animation_->setDuration(ms);
  // Starts from the height reached so far, so a panel reopened at 120 px while closing grows on
  // from 120 and does not jump.
  animation_->setStartValue(height_);
  animation_->setEndValue(target);
  animation_->start();
}

// Anchored at the top edge of the main area and growing downwards.
void CompactMonthPanel::place() {
  const int w = parentWidget() ? parentWidget()->width() : width();
  setGeometry(0, 0, w, int(std::lround(height_)));
  month_->move((w - kCompactMonthWidth) / 2, 8);
  // A closed panel is hidden outright. At 0.4 px the rounded height is already 0.
  setVisible(height_ > 0.5);
  // Content added to the same parent later would otherwise lie over the panel.
  raise();
}

void CompactMonthPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Only the lower corners are rounded; the upper ones stay square because the panel hangs from
  // the top edge.
  const double r = 16;
  const QRectF box = rect();
  QPainterPath path;
  path.moveTo(box.topLeft());
  path.lineTo(box.topRight());
  path.lineTo(box.right(), box.bottom() - r);
  path.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
  path.lineTo(box.left() + r, box.bottom());
  path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
  path.closeSubpath();
  p.fillPath(path, ui::secondaryColor(this));
}

// Expects a mouse event, which the switch in eventFilter ensures, as the cast is unchecked.
// Presses and moves are only recorded and passed on, so picking a day still works; only the
// release that ends a flick is taken.
bool CompactMonthPanel::followPointer(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const Sample sample{mouse->globalPosition().y(), qint64(mouse->timestamp())};
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton) return false;
      tracking_ = true;
      samples_ = {sample};
      return false;
    case QEvent::MouseMove:
      if (!tracking_) return false;
      samples_.append(sample);
      // Drops what is more than 100 ms older than the newest sample: after moves at 0, 60 and 130
      // ms, the first one goes and 60 and 130 stay.
      samples_.removeIf([&sample](const Sample& s) { return sample.ms - s.ms > kFlingWindowMs; });
      return false;
    case QEvent::MouseButtonRelease: {
      if (!tracking_ || mouse->button() != Qt::LeftButton) return false;
      tracking_ = false;
      // The speed of the last stretch: from the oldest recent sample, or
      // from the last one before the release when none is recent.
      Sample from = samples_.isEmpty() ? sample : samples_.last();
      // With samples at 60 and 130 ms and a release at 150, the one at 60 is 90 ms old and is
      // used. With a release at 300 none is recent, so 130 stays and the pause of 170 ms lowers
      // the speed. Samples with the release's own time are passed over, as they span no time.
      for (const Sample& s : samples_) {
        if (sample.ms - s.ms <= kFlingWindowMs && s.ms < sample.ms) {
          from = s;
          break;
        }
      }
      samples_.clear();
      // open_ is already false while the panel slides shut. The callback toggles, so a second
      // flick in that time would open the panel again.
      if (!open_ || !closesMonthPanel(verticalSpeed(from.y, from.ms, sample.y, sample.ms))) return false;
      if (onFlingUp_) onFlingUp_();
      return true;  // a flick, not a pick of the day under it
    }
    default: return false;
  }
}

bool CompactMonthPanel::eventFilter(QObject* watched, QEvent* event) {
  // The parent still gets its own resize event, hence the false.
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    place();
    return false;
  }
  if (watched == this || watched == month_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        // A press the month leaves comes here again: it only restarts
        // the same track.
        return followPointer(event);
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- body

CalendarCompactBody::CalendarCompactBody(CalendarViewModel& page, CalendarToolbar::Actions toolbarActions,
                                         std::function<void()> onDropHeld, QWidget* parent)
    : QWidget(parent), page_(page), toolbarActions_(std::move(toolbarActions)) {
  setObjectName(QStringLiteral("calendar-compact-body"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addSpacing(8);
  auto* top = new QVBoxLayout;
  top->setContentsMargins(16, 0, 16, 0);
  top->setSpacing(8);
  banner_ = new MoveBanner(std::move(onDropHeld), this);
  top->addWidget(banner_);
  // A lasting place for the bar: buildBar swaps what is inside without disturbing the column. It
  // stays empty until the first update().
  barSlot_ = new QWidget(this);
  auto* barLayout = new QVBoxLayout(barSlot_);
  barLayout->setContentsMargins(0, 0, 0, 0);
  top->addWidget(barSlot_);
  column_->addLayout(top);
  column_->addSpacing(8);

  chipScroll_ = new QScrollArea(this);
  chipScroll_->setObjectName(QStringLiteral("calendar-chip-row"));
  chipScroll_->setFrameShape(QFrame::NoFrame);
  chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll_->setWidgetResizable(true);
  chipScroll_->viewport()->setAutoFillBackground(false);
  auto* chipBox = new QWidget;
  chipBox->setAutoFillBackground(false);
  chips_ = new QHBoxLayout(chipBox);
  chips_->setContentsMargins(16, 0, 16, 0);
  chips_->setSpacing(8);
  // This stretch stays the last item of the row. It keeps the chips to the left, and rebuildChips
  // relies on it when it clears down to one item.
  chips_->addStretch(1);
  chipScroll_->setWidget(chipBox);
  // Both scroll bars are off, so dragging by touch needs the scroller.
  QScroller::grabGesture(chipScroll_->viewport(), QScroller::TouchGesture);
  chipScroll_->hide();
  column_->addWidget(chipScroll_);
  // A widget and not layout spacing, so that the gap can vanish together with the chip row.
  chipGap_ = new QWidget(this);
  chipGap_->hide();
  column_->addWidget(chipGap_);

  stack_ = new QWidget(this);
  stack_->setObjectName(QStringLiteral("calendar-compact-stack"));
  auto* stackLayout = new QVBoxLayout(stack_);
  stackLayout->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(stack_, 1);

  const CalendarState& state = page_.state();
  MiniMonthConfig month;
  // The picker may have been paged away from the selected date; the panel then starts on the
  // picker's month.
  month.shownMonth = dateOf(state.selectedDateInPicker.value_or(state.selectedDate));
  month.selectedDate = dateOf(state.selectedDate);
  month.today = dateOf(page_.now());
  month.earliestDate = dateOf(dateSixMonthsAgo(page_.now()));
  month.weekendShown = page_.weekendsVisible();
  month.onDayPicked = [this](const QDate& day) { page_.goToDate(DateTime::local(day.year(), day.month(), day.day())); };
  month.onMonthChanged = [this](const QDate& first) {
    page_.setPickerMonth(DateTime::local(first.year(), first.month(), first.day()));
  };
  // A flick only switches the page's flag; the panel moves when update() passes topBarExpanded to
  // setOpen.
  monthPanel_ = new CompactMonthPanel(std::move(month), [this] { page_.toggleTopBar(); }, stack_);
  // `goToDate` pages this month as well as the sidebar's.
  page_.viewHandles().monthPager = [desktop = page_.viewHandles().monthPager,
                                    mini = QPointer<MiniMonthCalendar>(monthPanel_->miniMonth())](const DateTime& date) {
    // The pager found at construction is wrapped and still called first, so both months turn. This
    // handle is stored with the page and can outlive the body, which is why the mini month is held
    // by a QPointer.
    if (desktop) desktop(date);
    if (mini) mini->showMonthOf(dateOf(date));
  };

  auto& held = page_.notifiers().heldAppointment;
  const auto showHeld = [this](const auto& item) {
    banner_->setHeld(item ? std::optional<AppointmentWithDetails>(*item) : std::nullopt);
  };
  // Shown once by hand, so that an appointment already held when the body is built gets its banner
  // too.
  showHeld(held.state());
  held_ = held.changes().listen([self = QPointer<CalendarCompactBody>(this), showHeld](const auto& item) {
    // showHeld captures a bare this, so the guard has to be tested before it is called.
    if (self) showHeld(item);
  });
}

CalendarCompactBody::~CalendarCompactBody() = default;

QWidget* CalendarCompactBody::chipRow() const { return chipScroll_; }

void CalendarCompactBody::hostContent(QWidget* area) {
  if (content_ == area) return;
  content_ = area;
  if (!area) return;
  stack_->layout()->addWidget(area);
  area->show();
  // A newly adopted child lies on top of its siblings; without this the panel would open behind
  // the content.
  monthPanel_->raise();
  applyContentShape();
}

void CalendarCompactBody::decideForm() {
  // The window is measured and not the body, whose own size is only the fallback. A square counts
  // as landscape.
  const QWidget* win = window();
  const QSize size = win ? win->size() : this->size();
  const bool phone = isPhoneCalendarLayout(size.width());
  const bool portrait = size.height() > size.width();
  // A turn that stays within the same width class changes portrait_ alone and keeps the bar. The
  // second half covers the first call, when there is no bar yet.
  const bool rebuild = (phone != phone_) || (!phoneBar_ && !tabletBar_);
  phone_ = phone;
  portrait_ = portrait;
  // Comes after the assignments because buildBar reads phone_.
  if (rebuild) buildBar();
}

void CalendarCompactBody::buildBar() {
  QLayout* slot = barSlot_->layout();
  for (QWidget* old : {static_cast<QWidget*>(phoneBar_), static_cast<QWidget*>(tabletBar_)}) {
    if (!old) continue;
    slot->removeWidget(old);
    old->hide();
    // The rebuild can be started from one of the old bar's own handlers, as with the chip toggle,
    // so the bar may not be deleted on the spot. Until then it is hidden and out of the layout.
    old->deleteLater();
  }
  phoneBar_ = nullptr;
  tabletBar_ = nullptr;
  const auto openScanner = [this] {
    // Looked up at each click: the nearest navigator, else the root one; with neither, the click
    // does nothing.
    shell::Navigator* navigator = shell::navigatorOf(this);
    if (!navigator) navigator = shell::rootNavigator();
    if (navigator) navigator->navigate(shell::AiScannerRoute());
  };
  if (phone_) {
    PhoneTopBar::Actions actions;
    // The actions are copied and not moved, because the next rebuild needs them again. An unset
    // onShowAll stays unset, and the phone bar then offers two toggles.
    actions.onToday = toolbarActions_.onToday;
    actions.onSetViewMode = toolbarActions_.onSetViewMode;
    actions.onShowAll = toolbarActions_.onShowAll;
    actions.onToggleMonthPanel = [this] { page_.toggleTopBar(); };
    actions.onOpenScanner = openScanner;
    phoneBar_ = new PhoneTopBar(std::move(actions), page_.searchController(), barSlot_);
    slot->addWidget(phoneBar_);
  } else {
    tabletBar_ = new CalendarToolbar(toolbarActions_, barSlot_);
    TabletToolbarControls controls;
    controls.search = &page_.searchController();
    controls.onToggleMonthPanel = [this] { page_.toggleTopBar(); };
    controls.onToggleTherapistFilter = [this] { toggleChipRow(); };
    controls.onOpenScanner = openScanner;
    tabletBar_->addTabletControls(std::move(controls));
    slot->addWidget(tabletBar_);
  }
}

void CalendarCompactBody::toggleChipRow() {
  chipRowShown_ = !chipRowShown_;
  update(inputs_);
}

void CalendarCompactBody::update(const CalendarToolbarInputs& toolbarInputs) {
  // The argument can be inputs_ itself, as from toggleChipRow and the resize timer. decideForm
  // follows directly, since the blocks below ask which bar exists.
  inputs_ = toolbarInputs;
  decideForm();
  const CalendarState& state = page_.state();
  const int therapistCount = int(state.therapists.size());
  if (phoneBar_) {
    PhoneTopBarInputs bar;
    bar.selectedDate = state.selectedDate;
    bar.mode = state.selectedViewMode;
    bar.listMode = state.showAllAppointments;
    bar.weekendsVisible = toolbarInputs.weekendsVisible;
    bar.monthPanelOpen = state.topBarExpanded;
    bar.now = toolbarInputs.now;
    phoneBar_->update(bar);
  }
  if (tabletBar_) {
    // Changed on a copy, so inputs_ keeps what the caller gave. In this form the quick view counts
    // as closed and the month panel is offered in portrait only.
    CalendarToolbarInputs bar = toolbarInputs;
    bar.quickViewOpen = false;
    bar.monthPanelOpen = state.topBarExpanded;
    bar.monthPanelOffered = portrait_;
    bar.therapistFilterOffered = tabletChipToggleOffered(therapistCount);
    tabletBar_->update(bar);
  }
  const bool rowWanted = compactChipRowShown(therapistCount, phone_, chipRowShown_);
  rebuildChips(rowWanted);
  // Must follow rebuildChips, which fills chipIds_. With a single therapist that list is empty and
  // the row stays hidden even when it is wanted.
  const bool chipsShown = rowWanted && !chipIds_.isEmpty();
  chipScroll_->setVisible(chipsShown);
  chipGap_->setVisible(chipsShown);
  chipGap_->setFixedHeight(compactChipRowGap(phone_));
  monthPanel_->miniMonth()->update(dateOf(state.selectedDate), dateOf(page_.now()),
                                   dateOf(dateSixMonthsAgo(page_.now())), page_.weekendsVisible());
  monthPanel_->setOpen(state.topBarExpanded);
  applyContentShape();
}

void CalendarCompactBody::rebuildChips(bool shown) {
  const CalendarState& state = page_.state();
  QList<qint64> ids;
  QList<qint64> selected;
  // With one therapist or none there is nothing to choose, and both lists stay empty.
  if (state.therapists.size() > 1) {
    for (const auto& t : state.therapists) ids.append(t.id.value_or(0));
    for (const auto& t : state.selectedTherapists) selected.append(t.id.value_or(0));
  }
  // A change only marks the chips as outdated; an update that leaves ids and selection alone keeps
  // the widgets.
  if (ids != chipIds_ || selected != chipSelected_) {
    chipIds_ = ids;
    chipSelected_ = selected;
    chipsMade_ = false;
  }
  // The chips are made when their row shows (the tablet's row waits for its
  // toggle; a start in a compact window does not show it), with what came
  // while it was hidden.
  if (chipsMade_ || !shown) return;
  chipsMade_ = true;
  while (chips_->count() > 1) {
    QLayoutItem* item = chips_->takeAt(0);
    // A chip's own click may have led here, so it is deleted later and not while its handler runs.
    // Deleting the layout item does not delete the widget.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  int index = 0;
  int height = 0;
  for (const auto& therapist : state.therapists) {
    if (ids.isEmpty()) break;
    TherapistFilterChipConfig config;
    config.therapist = therapist;
    config.visible = selected.contains(therapist.id.value_or(0));
    // The callbacks hold their own copy of the therapist, so they stay valid when the page
    // replaces its list.
    config.onShow = [this, therapist] { page_.showTherapist(therapist); };
    config.onHide = [this, therapist] { page_.hideTherapist(therapist); };
    auto* chip = new TherapistFilterChip(config, chips_->parentWidget());
    height = std::max(height, chip->sizeHint().height());
    chips_->insertWidget(index++, chip);
  }
  // The tallest chip sets the row's height; with no chips the last height stays.
  if (height > 0) chipScroll_->setFixedHeight(height);
}

// On a phone the main area's top corners are rounded and clip its content.
void CalendarCompactBody::applyContentShape() {
  // The 0 takes the rounding back after a change from phone to tablet. Both hostContent and
  // update() call this, as the content and the form can change independently.
  if (content_) ContentAreaShape::of(content_)->set(phone_ ? kPhoneContentRadius : 0);
}

void CalendarCompactBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QWidget* win = window();
  const QSize size = win ? win->size() : this->size();
  // Most resizes end here, with form and orientation unchanged. The new values are not stored yet;
  // decideForm measures the window again when the timer fires, so the size at that moment counts.
  if (isPhoneCalendarLayout(size.width()) == phone_ && (size.height() > size.width()) == portrait_) return;
  // The other bar after this pass, so a resize never rebuilds inside itself.
  QTimer::singleShot(0, this, [self = QPointer<CalendarCompactBody>(this)] {
    if (self) self->update(self->inputs_);
  });
}

}  // namespace tolvane
