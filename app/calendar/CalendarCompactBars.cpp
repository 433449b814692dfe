/*
 * Fits the calendar's controls into little width: a phone bar that swaps its title row for a
 * search row, and the extra controls that give the shared toolbar its tablet form. Presses leave
 * through stored callbacks, and the new state comes back through update() or
 * updateTabletControls(), so lit toggles and turned icons follow the inputs, not the click. The
 * phone's search row is the bar's own state, while the text lives in a TextController that is
 * handed in. The phone title is fitted again whenever its label changes size.
 */
#include "calendar/CalendarCompactBars.h"

#include "core/StoredCall.h"
#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarIcons.h"
#include "calendar/CalendarScreen.h"
#include "calendar/CalendarScreenRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolTip>
#include <QVariantAnimation>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kExpandIcon{0xE5CF};  // expand_more
constexpr ui::IconGlyph kFilterIcon{0xE152};  // filter_list

// The hinted size and the toggle boxes derive from these, and with the boxes painting, clicks and
// tooltips.
constexpr int kToggleWidth = 36;
constexpr int kPhoneExpandIconSize = 22;
constexpr int kToggleHeight = 32;

const char* const kSearchHelp =
    "Filtert die Terminkacheln der gewählten Therapeuten nach Patientenname („Schoen“ findet auch „Schön“). "
    "In der Ansicht „Alle Termine“ zählen auch Therapeut und Behandlung. Auf dem Tablet klappt der Filter-Knopf "
    "darin die Therapeuten-Auswahl auf.";

ui::IconGlyph iconOf(PhoneModeToggle toggle) {
  switch (toggle) {
    case PhoneModeToggle::day: return calendaricons::day;
    case PhoneModeToggle::week: return calendaricons::week;
    case PhoneModeToggle::all: return calendaricons::list;
  }
  // Reached only by a value outside the enumerators, which gets the week icon.
  return calendaricons::week;
}

// The one search input bound to the page's search text.
ui::AppSearchField* makeCalendarSearch(ui::TextController* controller, QWidget* parent) {
  ui::AppSearchFieldParams params;
  params.controller = controller;
  params.key = QStringLiteral("calendar_control_bar_search");
  auto* field = new ui::AppSearchField(std::move(params), parent);
  field->setToolTip(QString::fromUtf8(kSearchHelp));
  field->setAccessibleDescription(QString::fromUtf8(kSearchHelp));
  return field;
}

// Used by both bars, at 38/21 px on the phone and 40/24 px on the tablet. The caller puts the
// button into its layout and sets what it needs to find it again.
ui::IconActionButton* makeScannerButton(int size, int iconSize, std::function<void()> onOpen, QWidget* parent) {
  ui::IconButtonParams params;
  params.icon = calendaricons::scanner;
  params.size = size;
  params.iconSize = iconSize;
  params.color = ui::onPrimaryColor(parent);
  params.tooltip = QStringLiteral("KI-Scanner");
  params.onPressed = std::move(onOpen);
  auto* button = new ui::IconActionButton(params, parent);
  button->setToolTip(QStringLiteral("KI-Scanner"));
  // The scanner page carries the same tag; the shell flies between them.
  button->setProperty("flightTag", QStringLiteral("ai_scanner"));
  return button;
}

// Runs `onTap` for a left click released over the watched widget.
class TapFilter : public QObject {
 public:
  // The filter is a child of the watched widget and is deleted with it, so it is created with a
  // bare new and no pointer is kept.
  TapFilter(QWidget* watched, std::function<void()> onTap) : QObject(watched), onTap_(std::move(onTap)) {
    watched->installEventFilter(this);
    watched->setCursor(Qt::PointingHandCursor);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      // Taking the press keeps it from the widget's own handling; the tap itself is decided at the
      // release.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      auto* widget = static_cast<QWidget*>(watched);
      // The position is in the widget's own coordinates, so a pointer dragged off before letting
      // go fails the test and cancels the tap.
      if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()) && onTap_) {
        onTap_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// ---------------------------------------------------------------- expand icon

TurningExpandIcon::TurningExpandIcon(int size, int iconSize, double opacity, std::function<void()> onPressed,
                                     QWidget* parent)
    : QWidget(parent), iconSize_(iconSize), opacity_(opacity), onPressed_(std::move(onPressed)),
      animation_(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  // Without an action the icon lets clicks through to its parent, so on the phone title and icon
  // react as one area.
  if (onPressed_) setCursor(Qt::PointingHandCursor);
  else setAttribute(Qt::WA_TransparentForMouseEvents);
  animation_->setEasingCurve(ui::curves::easeOutCubic());
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    turn_ = v.toDouble();
    update();
  });
}

void TurningExpandIcon::setOpen(bool open) {
  if (open == open_) return;
  // open_ holds the new state at once, while turn_ trails behind it during the animation.
  open_ = open;
  const double target = open ? 1.0 : 0.0;
  animation_->stop();
  const int ms = ui::motionDuration(200);
  // A duration of 0 means no animation: the icon jumps to its end position.
  if (ms == 0) {
    turn_ = target;
    update();
    return;
  }
  animation_->setDuration(ms);
  // Starting from the present turn keeps a reversal smooth: closed again at 0.6, the icon runs
  // from 0.6 back to 0 and does not jump to 1 first.
  animation_->setStartValue(turn_);
  animation_->setEndValue(target);
  animation_->start();
}

void TurningExpandIcon::click() {
  if (onPressed_) onPressed_();
}

void TurningExpandIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The origin moves to the centre so that the icon turns about its middle, which is why the box
  // below starts at minus half the size. A turn of 0.5 gives 90 degrees.
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(180.0 * turn_);
  const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
  ui::paintIcon(p, box, kExpandIcon, iconSize_, ui::withOpacity(ui::onPrimaryColor(this), opacity_));
}

void TurningExpandIcon::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

// ---------------------------------------------------------------- view-mode switch

ViewModeSwitch::ViewModeSwitch(std::function<void(PhoneModeToggle)> onToggle, QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)), toggles_{PhoneModeToggle::day, PhoneModeToggle::week,
                                                                  PhoneModeToggle::all} {
  setObjectName(QStringLiteral("calendar-view-mode-switch"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// Exactly the toggles wide: on a 390 px phone every pixel beside them is
// the title's.
QSize ViewModeSwitch::sizeHint() const { return {int(toggles_.size()) * kToggleWidth, kToggleHeight + 4}; }

void ViewModeSwitch::setToggles(const QList<PhoneModeToggle>& toggles) {
  if (toggles == toggles_) return;
  toggles_ = toggles;
  // The size policy is fixed and the hint depends on the number of toggles, so the layout has to
  // ask again: going from three to two changes the width from 108 to 72 px.
  updateGeometry();
  update();
}

void ViewModeSwitch::setLit(std::optional<PhoneModeToggle> lit) {
  if (lit == lit_) return;
  lit_ = lit;
  update();
}

// Painting, clicks and tooltips all take their boxes from here, so they cannot drift apart. At the
// hinted height of 36 px the second toggle has the box x 36, y 2, 36 wide, 32 high. A toggle that
// is not offered gets an empty rectangle.
QRectF ViewModeSwitch::toggleRect(PhoneModeToggle toggle) const {
  const qsizetype i = toggles_.indexOf(toggle);
  if (i < 0) return {};
  return QRectF(i * kToggleWidth, (height() - kToggleHeight) / 2.0, kToggleWidth, kToggleHeight);
}

// Ignores a toggle that is not offered. The lit toggle does not move here; it changes when the
// owner calls setLit.
void ViewModeSwitch::press(PhoneModeToggle toggle) {
  if (toggles_.contains(toggle) && onToggle_) onToggle_(toggle);
}

void ViewModeSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor foreground = ui::onPrimaryColor(this);
  // The half pixel of inset puts the 1 px outline on pixel centres and keeps it inside the widget;
  // a radius of half the height makes the ends semicircles.
  const QRectF pill(0.5, 0.5, width() - 1.0, height() - 1.0);
  p.setPen(QPen(ui::withOpacity(foreground, 0.35), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  for (PhoneModeToggle toggle : toggles_) {
    const QRectF box = toggleRect(toggle);
    // An empty lit_ equals no toggle, so then none is filled.
    const bool lit = lit_ == toggle;
    if (lit) {
      p.setPen(Qt::NoPen);
      p.setBrush(foreground);
      p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    ui::paintIcon(p, box, iconOf(toggle), 19, lit ? ui::primaryColor(this) : ui::withOpacity(foreground, 0.75));
  }
}

void ViewModeSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (PhoneModeToggle toggle : toggles_) {
    // A point on a shared edge, such as x = 36, lies in both boxes; returning at the first hit
    // lets the earlier toggle win and reports one press only.
    if (toggleRect(toggle).contains(event->position())) {
      press(toggle);
      return;
    }
  }
}

bool ViewModeSwitch::event(QEvent* event) {
  // The toggles are painted and not child widgets, so the tooltip has to be chosen by position.
  // Handing over the box lets Qt drop the text once the pointer leaves that toggle.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (PhoneModeToggle toggle : toggles_) {
      if (toggleRect(toggle).contains(help->pos())) {
        QToolTip::showText(help->globalPos(), phoneModeToggleLabel(toggle), this, toggleRect(toggle).toRect());
        return true;
      }
    }
    // In the strip above or below the boxes there is no label, so a tooltip still showing is taken
    // down.
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- phone top bar

PhoneTopBar::PhoneTopBar(Actions actions, ui::TextController& search, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), searchText_(&search) {
  setObjectName(QStringLiteral("calendar-phone-top-bar"));
  setFixedHeight(kHeight);
  // Shows one row at a time. The order of the two addWidget calls fixes the indexes used later: 0
  // is the normal row, 1 the search row.
  rows_ = new QStackedLayout(this);

  // The normal row: title, then the actions and the switch, without gaps
  // between them, so the title keeps all the width the bar's parts leave.
  auto* normal = new QWidget(this);
  auto* row = new QHBoxLayout(normal);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  titleArea_ = new QWidget(normal);
  titleArea_->setObjectName(QStringLiteral("calendar-phone-title"));
  auto* titleRow = new QHBoxLayout(titleArea_);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(0);
  title_ = new QLabel(titleArea_);
  // With its horizontal hint ignored, the label never asks for the width of its text. Otherwise a
  // long title would hold the bar wide instead of being shortened by applyTitle.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  title_->setPalette(palette);
  titleRow->addWidget(title_, 1);
  // "Heute" coming or going changes the title's width, not the bar's.
  title_->installEventFilter(this);
  expand_ = new TurningExpandIcon(kPhoneExpandIconSize, kPhoneExpandIconSize, 0.8, {}, titleArea_);
  titleRow->addWidget(expand_);
  titleRow->addStretch(0);
  // Sits on the whole area, which also receives the clicks that the plain label and the icon leave
  // to their parent.
  new TapFilter(titleArea_, [this] {
    if (actions_.onToggleMonthPanel) actions_.onToggleMonthPanel();
  });
  row->addWidget(titleArea_, 1);

  auto addAction = [this, normal, row](ui::IconGlyph icon, const QString& label, std::function<void()> onPressed) {
    ui::IconButtonParams params;
    params.icon = icon;
    params.size = 38;
    params.iconSize = 21;
    params.color = ui::onPrimaryColor(this);
    params.tooltip = label;
    params.onPressed = std::move(onPressed);
    auto* button = new ui::IconActionButton(params, normal);
    button->setToolTip(label);
    // action() and update() find a button by this property, so the label is an identifier too:
    // changing "Heute" here alone would stop update() from hiding that button.
    button->setProperty("actionLabel", label);
    actionButtons_.append(button);
    row->addWidget(button);
    return button;
  };
  addAction(calendaricons::today, QStringLiteral("Heute"), [this] {
    if (actions_.onToday) actions_.onToday();
  });
  addAction(calendaricons::search, QStringLiteral("Suchen"), [this] { setSearchOpen(true); });
  auto* scanner = makeScannerButton(38, 21, [this] {
    if (actions_.onOpenScanner) actions_.onOpenScanner();
  }, normal);
  // This button does not come from addAction, so its label and its place in the list are set by
  // hand for action() to find it.
  scanner->setProperty("actionLabel", QStringLiteral("KI-Scanner"));
  actionButtons_.append(scanner);
  row->addWidget(scanner);
  switch_ = new ViewModeSwitch(
      [this](PhoneModeToggle toggle) {
        // The list is no CalendarViewMode but a state of its own beside the mode, hence the
        // separate callback.
        if (toggle == PhoneModeToggle::all) {
          if (actions_.onShowAll) actions_.onShowAll();
        } else if (actions_.onSetViewMode) {
          actions_.onSetViewMode(toggle == PhoneModeToggle::day ? CalendarViewMode::day : CalendarViewMode::week);
        }
      },
      normal);
  // "Alle Termine" opens the planning area's list, which is not built yet.
  if (!actions_.onShowAll) switch_->setToggles({PhoneModeToggle::day, PhoneModeToggle::week});
  row->addWidget(switch_);
  rows_->addWidget(normal);

  // The search row: the field and, 8 px to its right, the close slot.
  auto* searching = new QWidget(this);
  auto* searchRow = new QHBoxLayout(searching);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->setSpacing(8);
  search_ = makeCalendarSearch(&search, searching);
  searchRow->addWidget(search_, 1);
  ui::IconButtonParams close;
  close.icon = ui::icons::close;
  close.color = ui::onPrimaryColor(this);
  close.tooltip = QStringLiteral("Suche schließen");
  close.onPressed = [this] {
    // The text is cleared before the normal row returns; the tiles would otherwise stay filtered
    // with no field in sight. The pointer is tested because the bar does not own the controller.
    if (searchText_ && !searchText_->text().isEmpty()) searchText_->clear();
    setSearchOpen(false);
  };
  auto* closeButton = new ui::IconActionButton(close, searching);
  closeButton->setToolTip(QStringLiteral("Suche schließen"));
  searchClose_ = closeButton;
  auto* closeSlot = new QWidget(searching);
  // The slot keeps its 40 px while the button in it is hidden, so the field does not change width
  // when the button comes or goes.
  closeSlot->setFixedSize(40, 40);
  closeButton->setParent(closeSlot);
  closeButton->move(0, 0);
  searchRow->addWidget(closeSlot);
  rows_->addWidget(searching);

  connect(&search, &ui::TextController::changed, this, [this] { followSearchText(); });
  // The text can be older than the bar, as when the bar is rebuilt during a search, so it decides
  // the first row. setSearchOpen is not used here because it would also pull the focus into the
  // field.
  searchOpen_ = phoneSearchOpensAtStart(search.text());
  rows_->setCurrentIndex(searchOpen_ ? 1 : 0);
  // The connection reports later changes only, so the close button's first state is set by hand.
  followSearchText();
}

void PhoneTopBar::followSearchText() {
  if (!searchText_) return;
  searchClose_->setVisible(phoneSearchCloseShown(searchText_->text()));
}

void PhoneTopBar::setSearchOpen(bool open) {
  if (open == searchOpen_) return;
  searchOpen_ = open;
  rows_->setCurrentIndex(open ? 1 : 0);
  // Comes after the switch of rows, since the field must be visible to take the focus.
  if (open) search_->setFocus(Qt::OtherFocusReason);
}

QWidget* PhoneTopBar::action(const QString& label) const {
  for (auto* button : actionButtons_) {
    // isVisibleTo leaves out whether the bar itself is on screen, so this also answers before the
    // bar is first shown. While the search row is open the normal row is hidden, and every action
    // gives null.
    if (button->property("actionLabel").toString() == label) return button->isVisibleTo(this) ? button : nullptr;
  }
  return nullptr;
}

// Hides QWidget::update(), so a plain repaint of this bar needs the qualified name. The inputs are
// kept because a resize fits the title again without new ones.
void PhoneTopBar::update(const PhoneTopBarInputs& inputs) {
  inputs_ = inputs;
  const bool shows = showsTargetDay(inputs.selectedDate, inputs.now, inputs.weekendsVisible);
  for (auto* button : actionButtons_) {
    if (button->property("actionLabel").toString() == QStringLiteral("Heute"))
      button->setVisible(phoneTodayActionShown(inputs.listMode, shows));
  }
  switch_->setLit(litPhoneModeToggle(inputs.listMode, inputs.mode));
  expand_->setOpen(inputs.monthPanelOpen);
  // Fits to the width the label has now. If showing or hiding "Heute" changes that width, the
  // label's resize event brings a second fit.
  applyTitle();
}

void PhoneTopBar::applyTitle() {
  const QString full = phoneTopBarTitle(inputs_.listMode, inputs_.mode, inputs_.selectedDate);
  QFont font = ui::titleMediumStyleOf(this).font();
  font.setPixelSize(20);
  font.setWeight(QFont::Medium);
  const QFontMetricsF metrics(font);
  const double available = std::max(0, title_->width());
  QString text = full;
  double scale = 1;
  // A fitted title may come back with another text and a smaller scale; the others stay at 20 px
  // and are cut with an ellipsis.
  if (phoneTitleFitted(inputs_.listMode, inputs_.mode)) {
    const CompactTitle fitted = fitCompactTitle(full, 20.0, available, inputs_.selectedDate,
                                                [&metrics](const QString& t) { return metrics.horizontalAdvance(t); });
    text = fitted.text;
    scale = fitted.scale;
    // Font sizes are whole pixels, rounded down so the text does not outgrow the room: a scale of
    // 0.83 gives 16.6 and so 16 px. The lower bound of 1 is there because setPixelSize needs a
    // positive value.
    if (scale < 1) font.setPixelSize(std::max(1, int(20 * scale)));
    // Measured anew with the reduced font, as the metrics above are those of 20 px.
    title_->setText(QFontMetricsF(font).elidedText(text, Qt::ElideRight, available));
  } else {
    title_->setText(metrics.elidedText(text, Qt::ElideRight, available));
  }
  title_->setFont(font);
  title_->setToolTip(full);
  // Holds the text before the ellipsis step, so title() can be longer than what the label
  // displays.
  shownTitle_ = text;
  titleScale_ = scale;
}

void PhoneTopBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyTitle();
}

bool PhoneTopBar::eventFilter(QObject* watched, QEvent* event) {
  // This cannot feed itself: the label's width does not depend on its text, so setting the text
  // causes no further change of width. The event still goes on to the label.
  if (watched == title_ && event->type() == QEvent::Resize) applyTitle();
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- tablet toolbar

void CalendarToolbar::addTabletControls(TabletToolbarControls controls) {
  // The change to the tablet form is made once and for good; a second call would insert every
  // control again, so it is ignored along with its controls.
  if (tablet_) return;
  tablet_ = true;
  tabletControls_ = std::move(controls);
  // The full row must not hold the window wide: narrower, it turns compact.
  setMinimumWidth(1);
  // The search field after the today button, 12 px either side, four
  // shares of the free width; the chip toggle sits in it at its end.
  searchBox_ = new QWidget(this);
  auto* searchRow = new QHBoxLayout(searchBox_);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->setSpacing(4);
  searchRow->addWidget(makeCalendarSearch(tabletControls_.search, searchBox_), 1);
  ui::IconButtonParams filter;
  filter.icon = kFilterIcon;
  filter.color = ui::onPrimaryColor(this);
  filter.tooltip = QStringLiteral("Therapeuten-Auswahl");
  filter.onPressed = [this] {
    callStored(tabletControls_.onToggleTherapistFilter);
  };
  auto* filterButton = new ui::IconActionButton(filter, searchBox_);
  filterButton->setObjectName(QStringLiteral("calendar-therapist-filter"));
  filterButton->setToolTip(filter.tooltip.value_or(QString()));
  filterButton_ = filterButton;
  searchRow->addWidget(filterButton_);
  // The field gives way before the period switcher and the view modes.
  searchBox_->setMinimumWidth(96);
  // Replaces the stretch between the today button and the switcher.
  if (QLayoutItem* stretch = row_->itemAt(1); stretch && stretch->spacerItem()) delete row_->takeAt(1);
  row_->insertWidget(1, searchBox_, 4);
  // The field and the switcher share the free width four to five; the
  // desktop's stretch after the switcher would take a share from its label.
  const int after = row_->indexOf(period_->parentWidget()) + 1;
  // The spacer test makes sure that only a stretch is removed and never a widget. takeAt hands the
  // item to the caller, hence the delete.
  if (QLayoutItem* stretch = row_->itemAt(after); stretch && stretch->spacerItem()) delete row_->takeAt(after);

  scannerButton_ = makeScannerButton(40, 24, [this] {
    callStored(tabletControls_.onOpenScanner);
  }, this);
  scannerButton_->setObjectName(QStringLiteral("calendar-ai-scanner"));
  // The place is looked up by widget because the changes above have shifted the positions; the
  // button lands directly before the selector.
  row_->insertWidget(row_->indexOf(selector_), scannerButton_);

  // In portrait the period label and an expand button open the month panel.
  QWidget* switcher = period_->parentWidget();
  expandButton_ = new TurningExpandIcon(40, 24, 1.0, [this] { tapPeriodLabel(); }, switcher);
  expandButton_->setObjectName(QStringLiteral("calendar-month-panel-toggle"));
  if (auto* switchRow = qobject_cast<QHBoxLayout*>(switcher->layout()))
    switchRow->insertWidget(switchRow->indexOf(count_) + 1, expandButton_);
  new TapFilter(period_, [this] { tapPeriodLabel(); });
}

// Both the label and the expand button end here. The label's tap filter stays installed while no
// month panel is offered, so the offer is checked at each tap.
void CalendarToolbar::tapPeriodLabel() {
  if (tablet_ && inputs_.monthPanelOffered) callStored(tabletControls_.onToggleMonthPanel);
}

// Needs the widgets that addTabletControls creates, so it may only run after that, and it works
// from the inputs stored last.
void CalendarToolbar::updateTabletControls() {
  // The switcher's 380 px leave no room for the tablet's search field and
  // scanner below 900 px: there the shares of the row decide alone.
  period_->parentWidget()->setMinimumWidth(compact_ ? 0 : 380);
  filterButton_->setVisible(inputs_.therapistFilterOffered);
  expandButton_->setVisible(inputs_.monthPanelOffered);
  expandButton_->setOpen(inputs_.monthPanelOpen);
  // The tap filter gave the label a pointing hand for good; the arrow takes its place while a tap
  // would do nothing.
  period_->setCursor(inputs_.monthPanelOffered ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace tolvane
