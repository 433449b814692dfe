#include "calendar/CalendarScreen.h"
#include "data/repositories/CurrentPracticeService.h"

#include "calendar/CalendarCompactBody.h"
#include "calendar/CalendarContentArea.h"
#include "calendar/CalendarFormats.h"
#include "calendar/CalendarIcons.h"
#include "calendar/DragActionBar.h"
#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarScreenRules.h"
#include "calendar/QuickViewPanelHost.h"
#include "calendar/TherapistFilterChip.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/services/UsageEvents.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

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
constexpr ui::IconGlyph kMoveIcon{0xE89F};      // open_with
constexpr ui::IconGlyph kPlannerIcon{0xE742};   // edit_calendar
constexpr ui::IconGlyph kWaitlistIcon{0xF1BB};  // pending_actions
constexpr ui::IconGlyph kScannerIcon = calendaricons::scanner;
constexpr ui::IconGlyph kRequestsIcon{0xE156};  // inbox
constexpr ui::IconGlyph kSearchIcon = calendaricons::search;

constexpr double kDesktopContentRadius = 32;

QDate toDate(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QDate(local.year(), local.month(), local.day());
}
DateTime toDateTime(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

ui::IconGlyph iconOfMode(std::optional<CalendarViewMode> mode) {
  if (!mode) return kListIcon;
  switch (*mode) {
    case CalendarViewMode::day: return kDayIcon;
    case CalendarViewMode::week: return kWeekIcon;
    case CalendarViewMode::weeks: return kWeeksIcon;
  }
  return kWeekIcon;
}

template <class Label>
Label* styled(Label* label, const ui::TextStyle& style) {
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  return label;
}

QLabel* makeLabel(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  return styled(new QLabel(text, parent), style);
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

void openRoute(const QWidget* context, shell::RouteObject route) {
  shell::Navigator* navigator = shell::navigatorOf(context);
  if (!navigator) navigator = shell::rootNavigator();
  if (!navigator) return;
  // The panel does not wait for the opened page.
  navigator->navigate(std::move(route));
}

CalendarBodyFactory& bodyFactory() {
  static CalendarBodyFactory factory;
  return factory;
}

}  // namespace

// ---------------------------------------------------------------- mini month

MiniMonthCalendar::MiniMonthCalendar(MiniMonthConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  const QDate start = config_.shownMonth.isValid() ? config_.shownMonth : QDate::currentDate();
  strip_ = MonthStrip::startingAt(start);
  index_ = strip_.indexOf(start);
  setMouseTracking(true);
  setObjectName(QStringLiteral("mini-calendar"));
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(300);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  animation_->setEasingCurve(curve);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    slide_ = v.toDouble();
    QWidget::update();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    slide_ = 0;
    QWidget::update();
  });
}

void MiniMonthCalendar::update(const QDate& selectedDate, const QDate& today, const QDate& earliestDate,
                               bool weekendShown) {
  if (config_.selectedDate == selectedDate && config_.today == today && config_.earliestDate == earliestDate &&
      config_.weekendShown == weekendShown)
    return;
  config_.selectedDate = selectedDate;
  config_.today = today;
  config_.earliestDate = earliestDate;
  config_.weekendShown = weekendShown;
  QWidget::update();
}

QDate MiniMonthCalendar::shownMonth() const { return strip_.monthAt(index_); }

void MiniMonthCalendar::showMonthOf(const QDate& date) { goToPage(strip_.indexOf(date), true); }

void MiniMonthCalendar::goToPage(int index, bool animate) {
  index = std::clamp(index, 0, MonthStrip::kMonthCount - 1);
  if (index == index_) return;
  slideFrom_ = index_;
  index_ = index;
  if (animate && !ui::reduceMotion()) {
    animation_->stop();
    animation_->setStartValue(index > slideFrom_ ? 1.0 : -1.0);
    animation_->setEndValue(0.0);
    animation_->start();
  } else {
    slide_ = 0;
  }
  QWidget::update();
  if (config_.onMonthChanged) config_.onMonthChanged(shownMonth());
}

QSize MiniMonthCalendar::sizeHint() const { return {300, 40 + 16 + config_.gridHeight}; }

QRectF MiniMonthCalendar::previousArrowRect() const { return QRectF(0, 0, 40, 40); }
QRectF MiniMonthCalendar::nextArrowRect() const { return QRectF(width() - 40, 0, 40, 40); }
QRectF MiniMonthCalendar::labelRect() const { return QRectF(40, 0, width() - 80, 40); }
QRectF MiniMonthCalendar::gridRect() const { return QRectF(0, 56, width(), config_.gridHeight); }

std::optional<QRectF> MiniMonthCalendar::dayRect(const QDate& day) const {
  const QDate month = shownMonth();
  const auto rows = miniMonthRows(month.year(), month.month(), config_.weekendShown);
  const QRectF grid = gridRect();
  const int columns = config_.weekendShown ? 7 : 5;
  const double headerHeight = 24;
  const double cellW = grid.width() / columns;
  const double cellH = (grid.height() - headerHeight) / std::max<qsizetype>(1, rows.size());
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == day) return QRectF(grid.left() + c * cellW, grid.top() + headerHeight + r * cellH, cellW, cellH);
    }
  }
  return std::nullopt;
}

QRectF MiniMonthCalendar::weekdayRect(int column) const {
  const QRectF grid = gridRect();
  const double cellW = grid.width() / (config_.weekendShown ? 7 : 5);
  return QRectF(grid.left() + column * cellW, grid.top(), cellW, 24);
}

std::optional<QDate> MiniMonthCalendar::dayAt(const QPointF& pos) const {
  const QDate month = shownMonth();
  for (const auto& row : miniMonthRows(month.year(), month.month(), config_.weekendShown)) {
    for (const QDate& day : row) {
      if (auto rect = dayRect(day); rect && rect->contains(pos)) return day;
    }
  }
  return std::nullopt;
}

void MiniMonthCalendar::paintMonth(QPainter& p, const QRectF& area, const QDate& month) const {
  const QColor primary = ui::primaryColor(this);
  const QColor secondary = ui::secondaryColor(this);
  const QColor onSecondary = ui::onSecondaryColorOf(this);
  const QDate today = config_.today.isValid() ? config_.today : QDate::currentDate();
  const int columns = config_.weekendShown ? 7 : 5;
  const double headerHeight = 24;
  const double cellW = area.width() / columns;
  // Weekday heads: Monday..Friday (and the weekend), upper case.
  QFont headFont = ui::bodyMediumStyleOf(this).font();
  headFont.setPixelSize(11);
  p.setFont(headFont);
  p.setPen(ui::withOpacity(onSecondary, 0.8));
  const QLocale german(QLocale::German);
  for (int c = 0; c < columns; ++c) {
    const QString name = german.dayName(c + 1, QLocale::ShortFormat).remove(QLatin1Char('.')).toUpper();
    p.drawText(QRectF(area.left() + c * cellW, area.top(), cellW, headerHeight), Qt::AlignCenter, name);
  }
  const auto rows = miniMonthRows(month.year(), month.month(), config_.weekendShown);
  const double cellH = (area.height() - headerHeight) / std::max<qsizetype>(1, rows.size());
  QFont dayFont = ui::bodyMediumStyleOf(this).font();
  dayFont.setPixelSize(13);
  p.setFont(dayFont);
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      const QDate day = rows[r][c];
      const QRectF cell(area.left() + c * cellW, area.top() + headerHeight + r * cellH, cellW, cellH);
      const double edge = std::min({40.0, cell.width() - 2, cell.height() - 2});
      const QRectF circle(cell.center().x() - edge / 2, cell.center().y() - edge / 2, edge, edge);
      const double alpha = miniMonthDayAlpha(day, month.year(), month.month(), config_.earliestDate) / 255.0;
      QColor fill = day == today ? primary : secondary;
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withOpacity(fill, alpha));
      p.drawEllipse(circle);
      if (day == config_.selectedDate) {
        p.setPen(QPen(ui::withOpacity(onSecondary, alpha), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
      }
      p.setPen(ui::withOpacity(onSecondary, alpha));
      p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
    }
  }
}

void MiniMonthCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor onSecondary = ui::onSecondaryColorOf(this);
  // The month switcher on the secondary surface.
  p.setPen(Qt::NoPen);
  p.setBrush(ui::secondaryColor(this));
  p.drawRoundedRect(QRectF(0, 0, width(), 40), 20, 20);
  const bool previousActive = miniMonthPreviousActive(shownMonth(), config_.earliestDate);
  ui::paintIcon(p, previousArrowRect(), ui::icons::chevronLeft, 22,
                ui::withOpacity(onSecondary, previousActive ? 1.0 : 0.3));
  ui::paintIcon(p, nextArrowRect(), ui::icons::chevronRight, 22, onSecondary);
  QFont labelFont = ui::titleSmallStyleOf(this).font();
  p.setFont(labelFont);
  p.setPen(onSecondary);
  p.drawText(labelRect(), Qt::AlignCenter, formatMonthYear(toDateTime(shownMonth())));

  const QRectF grid = gridRect();
  p.save();
  p.setClipRect(grid);
  if (slide_ != 0) {
    // The old page leaves while the new one comes in from the side.
    const double dx = slide_ * grid.width();
    paintMonth(p, grid.translated(dx - (slide_ > 0 ? grid.width() : -grid.width()), 0), strip_.monthAt(slideFrom_));
    paintMonth(p, grid.translated(dx, 0), shownMonth());
  } else {
    paintMonth(p, grid, shownMonth());
  }
  p.restore();
}

void MiniMonthCalendar::mouseMoveEvent(QMouseEvent* event) {
  const auto day = dayAt(event->position());
  const bool pointer = (day && *day >= config_.earliestDate) || nextArrowRect().contains(event->position()) ||
                       labelRect().contains(event->position()) ||
                       (previousArrowRect().contains(event->position()) &&
                        miniMonthPreviousActive(shownMonth(), config_.earliestDate));
  setCursor(pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (day) {
    const bool selectable = *day >= config_.earliestDate;
    setToolTip(miniMonthDayHelp(*day, *day == config_.today, *day == config_.selectedDate, selectable));
  }
}

void MiniMonthCalendar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF pos = event->position();
  if (previousArrowRect().contains(pos)) {
    if (miniMonthPreviousActive(shownMonth(), config_.earliestDate)) goToPage(index_ - 1, true);
    return;
  }
  if (nextArrowRect().contains(pos)) {
    goToPage(index_ + 1, true);
    return;
  }
  if (labelRect().contains(pos)) {
    if (config_.onLabelClicked) {
      config_.onLabelClicked();
    } else {
      const QDate initial = miniMonthPickerInitial(config_.selectedDate, config_.earliestDate);
      if (auto picked = pickDate(this, config_.earliestDate, initial); picked && config_.onDayPicked)
        config_.onDayPicked(*picked);
    }
    return;
  }
  if (const auto day = dayAt(pos); day && *day >= config_.earliestDate && config_.onDayPicked) config_.onDayPicked(*day);
}

std::optional<QDate> pickDate(QWidget* context, const QDate& first, const QDate& initial, const QDate& last) {
  QDialog dialog(context ? context->window() : nullptr);
  dialog.setWindowTitle(QStringLiteral("Datum wählen"));
  const QColor primary = ui::primaryColor(context);
  const QColor onPrimary = ui::onPrimaryColor(context);
  QPalette palette = dialog.palette();
  palette.setColor(QPalette::Window, primary);
  palette.setColor(QPalette::WindowText, onPrimary);
  palette.setColor(QPalette::ButtonText, onPrimary);
  dialog.setPalette(palette);
  dialog.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&dialog);
  auto* caption = new QLabel(QStringLiteral("Datum eingeben"), &dialog);
  caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178);"));
  layout->addWidget(caption);
  auto* edit = new QLineEdit(QLocale(QLocale::German).toString(initial, QStringLiteral("dd.MM.yyyy")), &dialog);
  edit->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
  edit->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; border: 1px solid rgba(255,255,255,153); "
                                     "border-radius: 4px; padding: 6px; } QLineEdit:focus { border: 2px solid white; }"));
  layout->addWidget(edit);
  auto* error = new QLabel(&dialog);
  error->setStyleSheet(QStringLiteral("color: #FFC9BF;"));
  error->hide();
  layout->addWidget(error);
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setDateRange(first, last);
  calendar->setSelectedDate(initial);
  calendar->setGridVisible(false);
  calendar->hide();
  layout->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(&dialog);
  auto* toggle = buttons->addButton(QStringLiteral("Monatsansicht"), QDialogButtonBox::ActionRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  layout->addWidget(buttons);
  std::optional<QDate> result;
  auto parsed = [&]() -> std::optional<QDate> {
    if (calendar->isVisible()) return calendar->selectedDate();
    const QDate date = QLocale(QLocale::German).toDate(edit->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) return std::nullopt;
    return date;
  };
  QObject::connect(toggle, &QPushButton::clicked, &dialog, [&] {
    const bool toMonth = !calendar->isVisible();
    if (toMonth) {
      if (auto d = parsed()) calendar->setSelectedDate(*d);
    } else {
      edit->setText(QLocale(QLocale::German).toString(calendar->selectedDate(), QStringLiteral("dd.MM.yyyy")));
    }
    calendar->setVisible(toMonth);
    edit->setVisible(!toMonth);
    caption->setVisible(!toMonth);
    error->hide();
    toggle->setText(toMonth ? QStringLiteral("Texteingabe") : QStringLiteral("Monatsansicht"));
  });
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    const auto date = parsed();
    if (!date) {
      error->setText(QStringLiteral("Ungültiges Format."));
      error->show();
      return;
    }
    if (*date < first || *date > last) {
      error->setText(QStringLiteral("Außerhalb des zulässigen Bereichs."));
      error->show();
      return;
    }
    result = *date;
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.exec();
  return result;
}

// ---------------------------------------------------------------- toolbar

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
  period_ = styled(new ElidingLabel(switcher), periodStyle);
  period_->setAlignment(Qt::AlignCenter);
  ui::TextStyle countStyle = periodStyle;
  countStyle.pixelSize = 14;
  countStyle.color = ui::withOpacity(countStyle.color, 0.78);
  count_ = makeLabel({}, countStyle, switcher);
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
    row_->replaceWidget(old, todayButton_);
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
  return toolbarFits(m, width());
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
  const bool before = compact_;
  const bool fits = measureFits();
  const QWidget* win = window();
  if (isToolbarCompact(win ? win->width() : width(), fits) != before) {
    // Re-laid out after this pass, so a resize never rebuilds inside itself.
    QTimer::singleShot(0, this, [this] {
      applyCompact();
      rebuildTodayButton();
      if (tablet_) updateTabletControls();
    });
  }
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

// ---------------------------------------------------------------- move banner

MoveBanner::MoveBanner(std::function<void()> onCancel, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("calendar-move-banner"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ui::primaryColor(this));
  setPalette(palette);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 8, 6);
  auto* icon = new QLabel(this);
  icon->setFont(ui::iconFont(ui::IconStyle::outlined, 20));
  icon->setText(QString::fromUcs4(&kMoveIcon.codePoint, 1));
  icon->setStyleSheet(QStringLiteral("color: white;"));
  row->addWidget(icon);
  ui::TextStyle style = ui::bodyMediumStyleOf(this);
  style.color = ui::onPrimaryColor(this);
  text_ = makeLabel({}, style, this);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  cancel.onPressed = std::move(onCancel);
  row->addWidget(ui::makeOutlineButton(cancel, this));
  hide();
}

void MoveBanner::setHeld(const std::optional<AppointmentWithDetails>& held) {
  setVisible(held.has_value());
  if (held) text_->setText(moveBannerText(*held));
}

QString MoveBanner::text() const { return isVisibleTo(parentWidget()) ? text_->text() : QString(); }

// ---------------------------------------------------------------- side panel

CalendarSidePanel::CalendarSidePanel(CalendarPage& page, std::shared_ptr<TrackingService> tracking, QWidget* parent)
    : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("calendar-side-panel"));
  setFixedWidth(300);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  const CalendarState& state = page_.state();
  const QDate earliest = toDate(dateSixMonthsAgo(page_.now()));
  MiniMonthConfig month;
  month.shownMonth = toDate(state.selectedDateInPicker.value_or(state.selectedDate));
  month.selectedDate = toDate(state.selectedDate);
  month.today = toDate(page_.now());
  month.earliestDate = earliest;
  month.weekendShown = page_.weekendsVisible();
  month.onDayPicked = [this](const QDate& day) { page_.goToDate(toDateTime(day)); };
  month.onMonthChanged = [this](const QDate& first) { page_.setPickerMonth(toDateTime(first)); };
  miniMonth_ = new MiniMonthCalendar(month, this);
  page_.viewHandles().monthPager = [mini = QPointer<MiniMonthCalendar>(miniMonth_)](const DateTime& date) {
    if (mini) mini->showMonthOf(toDate(date));
  };
  column->addWidget(miniMonth_);

  chipBox_ = new QWidget(this);
  chips_ = new QVBoxLayout(chipBox_);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  column->addWidget(chipBox_);

  weekendRow_ = new QWidget(this);
  auto* weekendLayout = new QHBoxLayout(weekendRow_);
  weekendLayout->setContentsMargins(0, 0, 0, 0);
  ui::TextStyle labelStyle = ui::bodyMediumStyleOf(this);
  labelStyle.color = ui::onPrimaryColor(this);
  weekendLayout->addWidget(makeLabel(QStringLiteral("Wochenende anzeigen"), labelStyle, weekendRow_), 1);
  weekendSwitch_ = new ui::AppSwitch(page_.weekendFilter(), [this](bool show) { page_.setWeekendFilter(show); }, weekendRow_);
  weekendLayout->addWidget(weekendSwitch_);
  column->addWidget(weekendRow_);

  ui::LabeledTextFieldParams search;
  search.hint = QStringLiteral("Suchen");
  search.controller = &page_.searchController();
  search.leadingIcon = kSearchIcon;
  search.clearButton = true;
  search_ = new ui::LabeledTextField(search, this);
  search_->setObjectName(QStringLiteral("calendar-search"));
  search_->setToolTip(QStringLiteral(
      "Filtert die Terminkacheln der gewählten Therapeuten nach Patientenname („Boehm“ findet auch „Böhm“)."));
  column->addWidget(search_);

  auto* entryBox = new QWidget(this);
  entries_ = new QVBoxLayout(entryBox);
  entries_->setContentsMargins(0, 0, 0, 0);
  entries_->setSpacing(8);
  auto addEntry = [this, entryBox](SidePanelLinkButtonConfig config, const char* flightTag) {
    auto* button = new SidePanelLinkButton(std::move(config), entryBox);
    button->setObjectName(QStringLiteral("calendar-entry-") + button->objectName());
    if (flightTag) button->setProperty("flightTag", QString::fromLatin1(flightTag));
    entries_->addWidget(button);
    return button;
  };
  SidePanelLinkButtonConfig planner;
  planner.label = QStringLiteral("Terminplaner");
  planner.icon = kPlannerIcon;
  planner.count = 1;  // a filled button without a count badge
  planner.onTap = [this, tracking] {
    if (tracking) tracking->setPendingSource(QStringLiteral("calendar_planner"));
    openRoute(this, shell::PatientSelectionRoute());
  };
  auto* plannerButton = addEntry(planner, "appointment_null");
  plannerButton->setProperty("entryLabel", planner.label);
  if (plannerButton->badge()) plannerButton->badge()->hide();
  SidePanelLinkButtonConfig waitlist;
  waitlist.label = QStringLiteral("Warteliste");
  waitlist.icon = kWaitlistIcon;
  waitlist.count = 0;  // no matched waitlist entries until the planning area delivers them
  waitlist.onTap = [this] { openRoute(this, shell::WaitlistRoute()); };
  addEntry(waitlist, "waitlist")->setProperty("entryLabel", waitlist.label);
  SidePanelLinkButtonConfig scanner;
  scanner.label = QStringLiteral("KI-Scanner");
  scanner.icon = kScannerIcon;
  scanner.onTap = [this] { openRoute(this, shell::AiScannerRoute()); };
  addEntry(scanner, nullptr)->setProperty("entryLabel", scanner.label);
  column->addWidget(entryBox);
  column->addStretch(1);
  setRequestCount(0);
}

QWidget* CalendarSidePanel::entry(const QString& label) const {
  for (auto* child : findChildren<SidePanelLinkButton*>()) {
    if (child->property("entryLabel").toString() == label) return child;
  }
  return nullptr;
}

void CalendarSidePanel::setWaitlistCount(int count) {
  auto* old = qobject_cast<SidePanelLinkButton*>(entry(QStringLiteral("Warteliste")));
  if (!old) return;
  const int at = entries_->indexOf(old);
  SidePanelLinkButtonConfig waitlist;
  waitlist.label = QStringLiteral("Warteliste");
  waitlist.icon = kWaitlistIcon;
  waitlist.count = std::max(0, count);
  waitlist.onTap = [this] { openRoute(this, shell::WaitlistRoute()); };
  auto* button = new SidePanelLinkButton(std::move(waitlist), old->parentWidget());
  button->setObjectName(QStringLiteral("calendar-entry-") + button->objectName());
  button->setProperty("flightTag", QStringLiteral("waitlist"));
  button->setProperty("entryLabel", QStringLiteral("Warteliste"));
  entries_->insertWidget(at, button);
  entries_->removeWidget(old);
  old->hide();
  old->deleteLater();
}

void CalendarSidePanel::setRequestCount(int count) {
  if (count == requestCount_) return;
  requestCount_ = count;
  if (requests_) {
    entries_->removeWidget(requests_);
    requests_->deleteLater();
    requests_ = nullptr;
  }
  if (count < 1) return;
  SidePanelLinkButtonConfig config;
  config.label = QStringLiteral("Terminanfragen");
  config.icon = kRequestsIcon;
  config.count = count;
  config.badgeKey = QStringLiteral("sidebar_appointment_requests_badge");
  config.onTap = [this] { openRoute(this, shell::AppointmentRequestsRoute()); };
  auto* button = new SidePanelLinkButton(config, entries_->parentWidget());
  button->setProperty("entryLabel", config.label);
  requests_ = button;
  entries_->addSpacing(0);
  entries_->addWidget(button);
}

int CalendarSidePanel::chipCount() const { return int(chipIds_.size()); }
bool CalendarSidePanel::showsWeekendSwitch() const { return weekendRow_->isVisibleTo(this); }

void CalendarSidePanel::rebuildChips(const CalendarState& state) {
  QList<qint64> ids;
  QList<qint64> selected;
  if (sidePanelShowsChips(int(state.therapists.size()))) {
    for (const auto& t : state.therapists) ids.append(t.id.value_or(0));
    for (const auto& t : state.selectedTherapists) selected.append(t.id.value_or(0));
  }
  if (ids == chipIds_ && selected == chipSelected_) return;
  chipIds_ = ids;
  chipSelected_ = selected;
  while (QLayoutItem* item = chips_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (ids.isEmpty()) return;
  for (const auto& therapist : state.therapists) {
    TherapistFilterChipConfig config;
    config.therapist = therapist;
    config.visible = selected.contains(therapist.id.value_or(0));
    config.wide = true;
    config.onShow = [this, therapist] { page_.showTherapist(therapist); };
    config.onHide = [this, therapist] { page_.hideTherapist(therapist); };
    chips_->addWidget(new TherapistFilterChip(config, chipBox_));
  }
}

void CalendarSidePanel::update(const CalendarState& state) {
  miniMonth_->update(toDate(state.selectedDate), toDate(page_.now()), toDate(dateSixMonthsAgo(page_.now())),
                     page_.weekendsVisible());
  rebuildChips(state);
  chipBox_->setVisible(!chipIds_.isEmpty());
  weekendRow_->setVisible(weekendToggleOffered(page_.officeShowsWeekends(), page_.linkedTherapistOnly()));
  weekendSwitch_->setValue(page_.weekendFilter());
}

// ---------------------------------------------------------------- page

void registerCalendarBodyFactory(CalendarBodyFactory factory) { bodyFactory() = std::move(factory); }

namespace {
CalendarBodyFactory& listBodyFactory() {
  static CalendarBodyFactory factory;
  return factory;
}
CalendarDemoBannerFactory& demoBannerFactory() {
  static CalendarDemoBannerFactory factory;
  return factory;
}
}  // namespace

void registerCalendarListBodyFactory(CalendarBodyFactory factory) { listBodyFactory() = std::move(factory); }
const CalendarBodyFactory& calendarListBodyFactory() { return listBodyFactory(); }
void registerCalendarDemoBanner(CalendarDemoBannerFactory factory) { demoBannerFactory() = std::move(factory); }

void CalendarSidePanel::followDemoPractice(StateHolder<bool>& demoPractice) {
  showDemoBanner(demoPractice.state());
  demoPracticeSub_ = demoPractice.changes().listen([this](const bool& shown) { showDemoBanner(shown); });
}

void CalendarSidePanel::showDemoBanner(bool shown) {
  if (shown == static_cast<bool>(demoBanner_)) return;
  if (!shown) {
    delete demoBanner_.data();
    return;
  }
  if (!demoBannerFactory()) return;
  demoBanner_ = demoBannerFactory()(this);
  if (!demoBanner_) return;
  // Below the month, the panel's top section.
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->insertWidget(column->indexOf(miniMonth_) + 1, demoBanner_);
}

CalendarScreen::CalendarScreen(ServiceLocator& locator, QWidget* parent, std::optional<CalendarPage::Sources> sources)
    : ViewModelPageOf<CalendarPage>(locator, parent), locator_(locator) {
  setObjectName(QStringLiteral("CalendarRoute"));
  build([&locator, sources = std::move(sources)]() mutable {
    return std::make_unique<CalendarPage>(sources ? std::move(*sources) : CalendarPage::sourcesFrom(locator), locator);
  });
  arrange();  // the widgets stand; the state is drawn at the first show
}

CalendarScreen::~CalendarScreen() = default;

bool CalendarScreen::dropHeldAppointment() {
  auto& held = model().notifiers().heldAppointment;
  if (!held.state()) return false;
  held.emit(nullptr);
  return true;
}

bool CalendarScreen::handleEscape() { return dropHeldAppointment(); }

CalendarToolbarInputs CalendarScreen::toolbarInputs() const {
  const CalendarState& s = state();
  CalendarToolbarInputs inputs;
  inputs.selectedDate = s.selectedDate;
  inputs.mode = s.selectedViewMode;
  inputs.listMode = s.showAllAppointments;
  inputs.weekendsVisible = model().weekendsVisible();
  inputs.mobile = mobile_;
  inputs.quickViewOpen = model().quickViewOpen();
  inputs.listedCount = model().notifiers().listedAppointmentCount.state();
  inputs.now = model().now();
  return inputs;
}

void CalendarScreen::arrange() {
  auto& page = model();
  // The desktop layout and, once a compact window needs it, the compact
  // body; the content area moves between them.
  // One of the two shows; the hidden one holds no minimum size.
  layouts_ = new QVBoxLayout(this);
  layouts_->setContentsMargins(0, 0, 0, 0);
  layouts_->setSpacing(0);
  desktop_ = new QWidget(this);
  layouts_->addWidget(desktop_);
  outer_ = new QHBoxLayout(desktop_);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  sidePanel_ = new CalendarSidePanel(
      page, locator_.isRegistered<TrackingService>() ? locator_.get<TrackingService>() : nullptr, this);
  outer_->addWidget(sidePanel_);
  if (locator_.isRegistered<OfficeService>()) sidePanel_->followDemoPractice(locator_.get<OfficeService>()->demoPracticeFlag());
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  // Banner and toolbar keep 16 px from the right edge; the body too,
  // except the nine weeks, which reach the edge.
  auto* head = new QVBoxLayout;
  head->setContentsMargins(0, 0, 16, 0);
  head->setSpacing(8);
  column->addLayout(head);
  banner_ = new MoveBanner([this] { dropHeldAppointment(); }, this);
  head->addWidget(banner_);
  CalendarToolbar::Actions actions;
  actions.onPrevious = [&page] { page.stepBack(); };
  actions.onNext = [&page] { page.stepForward(); };
  actions.onToday = [&page] { page.goToToday(); };
  actions.onShowAll = [&page] { page.showAllFuture(); };
  actions.onSetViewMode = [&page](CalendarViewMode mode) { page.setViewMode(mode); };
  toolbar_ = new CalendarToolbar(actions, this);
  head->addWidget(toolbar_);
  bodyHost_ = new QWidget(this);
  bodyHost_->setObjectName(QStringLiteral("calendar-content-area"));
  auto* hostLayout = new QVBoxLayout(bodyHost_);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  bodyRow_ = new QHBoxLayout;
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(0);
  bodyRow_->addWidget(bodyHost_, 1);
  bodyGap_ = new QSpacerItem(16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  bodyRow_->addSpacerItem(bodyGap_);
  column->addLayout(bodyRow_, 1);
  quickViewHost_ = new QuickViewPanelHost(page, bodyHost_);
  outer_->addLayout(column, 1);

  auto binding = [](int key, std::function<bool()> callback) {
    ui::ShortcutBinding b;
    b.activators = {ui::ShortcutActivator{key}};
    b.callback = std::move(callback);
    return b;
  };
  shortcuts_ = new ui::ShortcutScope(
      this, {binding(Qt::Key_H, [&page] { page.goToToday(); return true; }),
             binding(Qt::Key_T, [&page] { page.setViewMode(CalendarViewMode::day); return true; }),
             binding(Qt::Key_W, [&page] { page.setViewMode(CalendarViewMode::week); return true; }),
             binding(Qt::Key_9, [&page] { page.setViewMode(CalendarViewMode::weeks); return true; }),
             binding(Qt::Key_A, [&page] { page.showAllFuture(); return true; }),
             binding(Qt::Key_Escape, [this] { return dropHeldAppointment(); })});

  auto& notifiers = page.notifiers();
  // Over the top edge while a tile is dragged; "Absagen" runs the cancel entry.
  dragBar_ = new DragActionBar(
      notifiers.tileDragActive,
      [guarded = QPointer<CalendarPage>(&page)](const shell::SharedAppointment& item) {
        if (guarded && item) guarded->cancelAppointmentChecked(*item);
      },
      this);
  held_ = notifiers.heldAppointment.changes().listen([self = QPointer<CalendarScreen>(this)](const auto& held) {
    if (!self) return;
    self->banner_->setHeld(held ? std::optional<AppointmentWithDetails>(*held) : std::nullopt);
  });
  if (notifiers.matchedWaitlistEntries.state() > 0) sidePanel_->setWaitlistCount(notifiers.matchedWaitlistEntries.state());
  waitlist_ = notifiers.matchedWaitlistEntries.changes().listen([self = QPointer<CalendarScreen>(this)](const int& count) {
    if (self) self->sidePanel_->setWaitlistCount(count);
  });
  listed_ = notifiers.listedAppointmentCount.changes().listen([self = QPointer<CalendarScreen>(this)](const auto&) {
    if (!self) return;
    self->toolbar_->update(self->toolbarInputs());
    if (self->compact_ && self->mobile_) self->compact_->update(self->toolbarInputs());
  });
  if (locator_.isRegistered<AppointmentRepository>()) {
    appointments_ = locator_.get<AppointmentRepository>()->watchAppointments().listen(
        [self = QPointer<CalendarScreen>(this)](const AppointmentItems& items) {
          if (self) self->sidePanel_->setRequestCount(self->requested_.update(items));
        });
  }
}

MoveBanner* CalendarScreen::moveBanner() const { return mobile_ && compact_ ? compact_->moveBanner() : banner_; }

// The content area stands in the layout shown; the drag bar stays above both.
void CalendarScreen::showLayout() {
  if (mobile_) {
    if (!compact_) {
      CalendarToolbar::Actions actions;
      auto& page = model();
      actions.onPrevious = [&page] { page.stepBack(); };
      actions.onNext = [&page] { page.stepForward(); };
      actions.onToday = [&page] { page.goToToday(); };
      actions.onShowAll = [&page] { page.showAllFuture(); };
      actions.onSetViewMode = [&page](CalendarViewMode mode) { page.setViewMode(mode); };
      compact_ = new CalendarCompactBody(page, actions, [this] { dropHeldAppointment(); }, this);
      layouts_->addWidget(compact_);
    }
    compact_->hostContent(bodyHost_);
    desktop_->hide();
    compact_->show();
  } else if (bodyHost_->parentWidget() != desktop_) {
    if (compact_) compact_->hostContent(nullptr);
    bodyRow_->insertWidget(0, bodyHost_, 1);
    bodyHost_->show();
  }
  if (!mobile_) {
    if (compact_) compact_->hide();
    desktop_->show();
    const CalendarState& s = state();
    const bool weeks = !s.showAllAppointments && s.selectedViewMode == CalendarViewMode::weeks;
    if (bodyGap_->sizeHint().width() != (weeks ? 0 : 16)) {
      bodyGap_->changeSize(weeks ? 0 : 16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
      bodyRow_->invalidate();
    }
    ContentAreaShape::of(bodyHost_)->set(kDesktopContentRadius, !weeks);
  }
  dragBar_->raise();
}

void CalendarScreen::rebuildBody() {
  const CalendarState& s = state();
  const auto key = std::make_tuple(effectiveViewMode(s.selectedViewMode, mobile_), s.showAllAppointments, mobile_);
  if (bodyKey_ == key) return;
  bodyKey_ = key;
  if (body_) {
    body_->deleteLater();
    body_ = nullptr;
  }
  if (!bodyFactory()) return;
  body_ = bodyFactory()(CalendarBodyRequest{model(), std::get<0>(key), s.showAllAppointments, mobile_, bodyHost_});
  if (body_) bodyHost_->layout()->addWidget(body_);
}

bool CalendarScreen::decideMobile() const {
  const QWidget* win = window();
  const QSize size = win ? win->size() : this->size();
  return isCompactCalendarLayout(size.width(), size.height() > size.width());
}

void CalendarScreen::render() {
  mobile_ = decideMobile();
  showLayout();
  const CalendarState& s = state();
  // A build never changes the state it reads: the layout switch and the
  // nine-weeks fallback run after it, checking again first.
  if (mobile_ != model().compactLayout() || (mobile_ && s.selectedViewMode == CalendarViewMode::weeks)) {
    QTimer::singleShot(0, this, [self = QPointer<CalendarScreen>(this)] {
      if (!self) return;
      const bool mobile = self->decideMobile();
      if (mobile != self->model().compactLayout()) self->model().setCompactLayout(mobile);
      if (mobile && self->state().selectedViewMode == CalendarViewMode::weeks)
        self->model().setViewMode(CalendarViewMode::week);
    });
  }
  toolbar_->update(toolbarInputs());
  if (mobile_) compact_->update(toolbarInputs());
  sidePanel_->update(s);
  sidePanel_->setVisible(!mobile_);
  rebuildBody();
  quickViewHost_->refresh(mobile_);
}

void CalendarScreen::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf<CalendarPage>::resizeEvent(event);
  if (hasRendered() && decideMobile() != mobile_) render();
}

void registerCalendarPages() {
  shell::registerRoutePage(QString::fromLatin1(shell::CalendarRoute::kName), [](const shell::RoutePageRequest& r) {
    return new CalendarScreen(ServiceLocator::instance(), r.parent);
  });
}

}  // namespace tolvane
