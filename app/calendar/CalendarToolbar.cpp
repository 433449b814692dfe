#include "calendar/CalendarToolbar.h"

#include "calendar/CalendarCompactBars.h"
#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarIcons.h"
#include "calendar/CalendarScreenParts.h"
#include "ui/buttons/Buttons.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace tolvane {

namespace {

// What the fit estimate adds to the today label: icon, gap and padding.
constexpr double kTodayButtonEstimateExtra = 18 + 8 + 32;

// Material Symbols code points of the screen's controls.
constexpr ui::IconGlyph kTodayIcon = calendaricons::today;
constexpr ui::IconGlyph kDayIcon = calendaricons::day;
constexpr ui::IconGlyph kWeekIcon = calendaricons::week;
constexpr ui::IconGlyph kWeeksIcon{0xEFE7};     // calendar_view_month
constexpr ui::IconGlyph kListIcon = calendaricons::list;

ui::IconGlyph iconOfMode(std::optional<CalendarViewMode> mode) {
  if (!mode) return kListIcon;
  switch (*mode) {
    case CalendarViewMode::day: return kDayIcon;
    case CalendarViewMode::week: return kWeekIcon;
    case CalendarViewMode::weeks: return kWeeksIcon;
  }
  return kWeekIcon;
}

// The period switcher's own minimum; the fit estimate counts it, or the
// view modes were pushed past the toolbar's right edge.
constexpr double kPeriodSwitcherMinimumWidth = 380;

// A one-line label that elides its text when the row squeezes it; a plain
// label cut a centred "Dezember 2026" at both ends on a narrow toolbar.
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void setFullText(const QString& text) {
    full_ = text;
    updateGeometry();
    refit();
  }
  const QString& fullText() const { return full_; }
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
  }
  QSize minimumSizeHint() const override {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2, QLabel::minimumSizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    refit();
  }

 private:
  void refit() {
    const QString shown =
        fontMetrics().horizontalAdvance(full_) <= width() ? full_ : fontMetrics().elidedText(full_, Qt::ElideRight, width());
    if (shown != text()) QLabel::setText(shown);
  }

  QString full_;
};

}  // namespace

CalendarToolbar::CalendarToolbar(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("calendar-toolbar"));
  setFocusPolicy(Qt::StrongFocus);
  // The full row must not hold the window wide: narrower, it turns compact
  // (its four view modes are wider than the layout switch leaves it).
  setMinimumWidth(1);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 8, 0, 8);
  row_->setSpacing(12);
  rebuildTodayButton();

  auto* switcher = new QWidget(this);
  switcher->setObjectName(QStringLiteral("calendar-period-switcher"));
  switcher->setAutoFillBackground(true);
  QPalette palette = switcher->palette();
  palette.setColor(QPalette::Window, ui::secondaryColor(this));
  switcher->setPalette(palette);
  switcher->setMinimumWidth(int(kPeriodSwitcherMinimumWidth));
  auto* switchRow = new QHBoxLayout(switcher);
  switchRow->setContentsMargins(4, 0, 4, 0);
  auto arrow = [switcher](ui::IconGlyph icon, const char* key, std::function<void()> action) {
    ui::IconButtonParams params;
    params.icon = icon;
    params.onPressed = std::move(action);
    auto* button = new ui::IconActionButton(params, switcher);
    button->setObjectName(QString::fromLatin1(key));
    return button;
  };
  previous_ = arrow(ui::icons::chevronLeft, "calendar-period-previous", [this] {
    if (!inputs_.listMode && actions_.onPrevious) actions_.onPrevious();
  });
  next_ = arrow(ui::icons::chevronRight, "calendar-period-next", [this] {
    if (!inputs_.listMode && actions_.onNext) actions_.onNext();
  });
  ui::TextStyle periodStyle = ui::titleMediumStyleOf(this);
  periodStyle.pixelSize = 15;
  periodStyle.weight = 500;
  periodStyle.color = ui::onSecondaryColorOf(this);
  period_ = styledCalendarLabel(new ElidingLabel(switcher), periodStyle);
  period_->setAlignment(Qt::AlignCenter);
  ui::TextStyle countStyle = periodStyle;
  countStyle.pixelSize = 14;
  countStyle.color = ui::withOpacity(countStyle.color, 0.78);
  count_ = makeCalendarLabel({}, countStyle, switcher);
  count_->hide();
  switchRow->addWidget(previous_);
  switchRow->addStretch(1);
  switchRow->addWidget(period_);
  switchRow->addWidget(count_);
  switchRow->addStretch(1);
  switchRow->addWidget(next_);
  row_->addStretch(1);
  row_->addWidget(switcher, 5);
  row_->addStretch(1);

  selector_ = new ui::SegmentedChoice({}, 0, [this](int index) {
    if (index < 0 || index >= options_.size()) return;
    if (options_[index].mode) {
      if (actions_.onSetViewMode) actions_.onSetViewMode(*options_[index].mode);
    } else if (actions_.onShowAll) {
      actions_.onShowAll();
    }
  }, /*iconsOnly=*/false, /*onPrimarySurface=*/true, this);
  row_->addWidget(selector_);
}

void CalendarToolbar::rebuildTodayButton() {
  const QString label = todayButtonLabel(inputs_.now, inputs_.weekendsVisible);
  const bool filled = showsTargetDay(inputs_.selectedDate, inputs_.now, inputs_.weekendsVisible);
  if (todayButton_ && label == shownTodayLabel_ && filled == todayFilled_ && compact_ == todayButton_->property("compact").toBool())
    return;
  QWidget* old = todayButton_;
  auto onToday = [this] {
    if (actions_.onToday) actions_.onToday();
  };
  if (compact_) {
    ui::IconButtonParams params;
    params.icon = kTodayIcon;
    params.onPressed = onToday;
    params.tooltip = label;
    auto* button = new ui::IconActionButton(params, this);
    button->setWindowOpacity(filled ? 1.0 : 150.0 / 255);
    todayButton_ = button;
  } else {
    ui::ButtonParams params;
    params.label = label;
    params.icon = kTodayIcon;
    params.onPressed = onToday;
    todayButton_ = filled ? ui::makeFilledButton(params, this) : ui::makeOutlineButton(params, this);
    // An outlined button may shrink to its icon; squeezed beside the period
    // switcher it would read "Heu…". Where the label does not fit, the
    // toolbar turns compact instead (the fit estimate counts this width).
    todayButton_->setMinimumWidth(todayButton_->sizeHint().width());
    todayFullWidth_ = todayButton_->sizeHint().width();
  }
  todayButton_->setObjectName(QStringLiteral("calendar-today"));
  todayButton_->setProperty("compact", compact_);
  todayButton_->setToolTip(todayButtonHelp(label));
  todayButton_->setAccessibleDescription(todayButtonHelp(label));
  shownTodayLabel_ = label;
  todayFilled_ = filled;
  if (old) {
    delete row_->replaceWidget(old, todayButton_);
    old->hide();
    old->deleteLater();
  } else {
    row_->insertWidget(0, todayButton_);
  }
}

QString CalendarToolbar::todayLabel() const { return shownTodayLabel_; }
QString CalendarToolbar::periodText() const { return static_cast<ElidingLabel*>(period_)->fullText(); }

void CalendarToolbar::update(const CalendarToolbarInputs& inputs) {
  inputs_ = inputs;
  const QString label = periodLabel(inputs.listMode, inputs.mode, inputs.selectedDate);
  static_cast<ElidingLabel*>(period_)->setFullText(label);
  period_->setToolTip(periodLabelHelp(inputs.listMode, label));
  previous_->setToolTip(previousPeriodTooltip(inputs.mode));
  next_->setToolTip(nextPeriodTooltip(inputs.mode));
  previous_->setEnabled(!inputs.listMode);
  next_->setEnabled(!inputs.listMode);
  const auto countText = inputs.listMode ? listedAppointmentCountText(inputs.listedCount) : std::nullopt;
  count_->setVisible(countText.has_value());
  if (countText) count_->setText(*countText);
  options_ = viewModeOptions(inputs.mobile);
  applyCompact();
  rebuildTodayButton();
  if (tablet_) updateTabletControls();
  noteFullRow();
}

void CalendarToolbar::noteFullRow() {
  if (compact_) return;
  fullRowWidth_ = row_->minimumSize().width();
  // Laid out wider than it is: compact after this pass.
  if (isVisible() && fullRowWidth_ > width()) QTimer::singleShot(0, this, [this] { relayout(); });
}

void CalendarToolbar::relayout() {
  applyCompact();
  rebuildTodayButton();
  if (tablet_) updateTabletControls();
}

bool CalendarToolbar::measureFits() const {
  const QFontMetricsF todayMetrics(ui::bodyMediumStyleOf(this).font());
  QFont periodFont = ui::titleMediumStyleOf(this).font();
  periodFont.setPixelSize(15);
  periodFont.setWeight(QFont::Medium);
  QFont optionFont = ui::bodyMediumStyleOf(this).font();
  optionFont.setWeight(QFont::DemiBold);
  const QFontMetricsF periodMetrics(periodFont);
  const QFontMetricsF optionMetrics(optionFont);
  ToolbarMeasures m;
  m.todayLabelWidth = todayMetrics.horizontalAdvance(todayButtonLabel(inputs_.now, inputs_.weekendsVisible));
  // The estimate adds 58 px of icon and padding to the label; the kit's
  // button is wider than that, and the row must hold the button itself.
  m.todayLabelWidth = std::max(m.todayLabelWidth, todayFullWidth_ - kTodayButtonEstimateExtra);
  m.periodLabelWidth = periodMetrics.horizontalAdvance(periodLabel(inputs_.listMode, inputs_.mode, inputs_.selectedDate));
  for (const auto& option : options_) m.options.append({true, optionMetrics.horizontalAdvance(option.label)});
  m.periodMinimumWidth = kPeriodSwitcherMinimumWidth;
  m.hasSearchField = tablet_;
  m.showsAiScanner = tablet_;
  // The estimate leaves out the gap before the view modes and the selector's
  // own frame: once the full row was laid out, its real minimum counts too,
  // or a few pixels of window width pushed the modes past the right edge.
  return toolbarFits(m, width()) && fullRowWidth_ <= width();
}

void CalendarToolbar::applyCompact() {
  const QWidget* win = window();
  const double windowWidth = win ? win->width() : width();
  compact_ = isToolbarCompact(windowWidth, measureFits());
  QList<ui::SegmentOption> segments;
  for (const auto& option : options_) {
    ui::SegmentOption segment;
    segment.icon = iconOfMode(option.mode);
    if (!compact_) segment.label = option.label;
    segments.append(segment);
  }
  selector_->setOptions(segments, selectedViewModeOption(options_, inputs_.mode, inputs_.listMode));
  for (int i = 0; i < options_.size(); ++i) {
    if (auto* segment = selector_->segment(i)) segment->setToolTip(options_[i].label);
  }
}

void CalendarToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!compact_) fullRowWidth_ = row_->minimumSize().width();
  const bool before = compact_;
  const bool fits = measureFits();
  const QWidget* win = window();
  if (isToolbarCompact(win ? win->width() : width(), fits) != before) {
    // Re-laid out after this pass, so a resize never rebuilds inside itself.
    QTimer::singleShot(0, this, [this] {
      relayout();
      noteFullRow();
    });
  }
}

void CalendarToolbar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown the first time, the toolbar has the keyboard: Left and Right step
  // through time at once, without a click into it first.
  // After the page around it has taken the focus for its own keys.
  if (focusTaken_) return;
  focusTaken_ = true;
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) setFocus(Qt::OtherFocusReason);
  });
}

void CalendarToolbar::keyPressEvent(QKeyEvent* event) {
  const auto step = toolbarArrowStep(event->key(), event->isAutoRepeat(), inputs_.listMode, inputs_.quickViewOpen);
  if (!step) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (*step < 0 && actions_.onPrevious) actions_.onPrevious();
  if (*step > 0 && actions_.onNext) actions_.onNext();
  event->accept();
}

}  // namespace tolvane
