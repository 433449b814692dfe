#include "calendar/CalendarSidePanel.h"
#include "shell/AppRoot.h"
#include "shell/ViewLog.h"
#include "hooks/CalendarHooks.h"

#include "calendarevents/CalendarEventStore.h"
#include "calendar/CalendarIcons.h"
#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarScreenParts.h"
#include "calendar/CalendarScreenRules.h"
#include "calendar/MiniMonthCalendar.h"
#include "slotgrid/TherapistFilterChip.h"
#include "data/services/UsageEvents.h"
#include "shell/routing/Navigator.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/feedback/GuidedTour.h"
#include "ui/fields/SelectField.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kPlannerIcon{0xE742};   // edit_calendar
constexpr ui::IconGlyph kWaitlistIcon{0xF1BB};  // pending_actions
constexpr ui::IconGlyph kScannerIcon = calendaricons::scanner;
constexpr ui::IconGlyph kRequestsIcon{0xE156};  // inbox
constexpr ui::IconGlyph kSearchIcon = calendaricons::search;
// The month's grid: its full height, and a lower one (its circles a little
// smaller) in a panel lower than the column of a practice with one
// therapist needs with the full month (title line, month, search, the
// entries and "Terminanfragen", with their spaces), so that a laptop's
// window shows that column to its last entry. The choice follows the
// panel's height only: parts that come and go (the demo's control, the
// chips) never move what stands below the month.
constexpr int kMonthGridHeight = 280;
// The sidebar's width: a little narrower while the month shows five day
// columns instead of seven.
constexpr int kWidthWithWeekends = 294;
constexpr int kWidthWithoutWeekends = 280;
constexpr int kCompactMonthGridHeight = 224;
constexpr int kFullMonthPanelHeight = 728;

ui::TextStyle labelStyleOf(const QWidget* context) {
  ui::TextStyle style = ui::bodyMediumStyleOf(context);
  style.color = ui::onPrimaryColor(context);
  return style;
}

void openRoute(const QWidget* context, shell::RouteObject route) {
  shell::Navigator* navigator = shell::navigatorOf(context);
  if (!navigator) navigator = shell::rootNavigator();
  if (!navigator) return;
  // The panel does not wait for the opened page.
  navigator->navigate(std::move(route));
}

}  // namespace

const QList<ui::TourStep>& calendarTourSteps() {
  static const QList<ui::TourStep> steps{
      {QStringLiteral("Tolvane"),
       QStringLiteral("Tolvane — die Praxisverwaltung. Links das Hauptmenü, hier die Seitenleiste des Kalenders mit "
                      "Monatsübersicht, Therapeuten-Auswahl und Suche.")},
      {QStringLiteral("Therapeuten im Kalender"),
       QStringLiteral("Therapeuten im Kalender: Jeder Chip darunter blendet Spalte und Termine eines Therapeuten ein "
                      "oder aus (Häkchen = sichtbar). Die Farbe ist die Kalenderfarbe des Therapeuten.")},
      {QStringLiteral("Suchen"),
       QStringLiteral("Filtert die Terminkacheln der gewählten Therapeuten nach Patientenname („Boehm“ findet auch "
                      "„Böhm“). In der Ansicht „Alle Termine“ zählen auch Therapeut und Behandlung. Auf dem Tablet "
                      "klappt der Filter-Knopf darin die Therapeuten-Auswahl auf.")},
  };
  return steps;
}

namespace {

// The scrolling upper part of the sidebar: as tall as its column wants
// (QScrollArea's own hint stops at 24 lines), shorter when the window is.
class SidebarScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const QWidget* content = widget();
    return content ? QSize(width(), content->sizeHint().height()) : QScrollArea::sizeHint();
  }
  QSize minimumSizeHint() const override { return QSize(0, 0); }

 protected:
  // The column's new height reaches the panel's layout (and its month).
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool filtered = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return filtered;
  }
};

}  // namespace

CalendarSidePanel::CalendarSidePanel(CalendarViewModel& page, std::shared_ptr<TrackingService> tracking, QWidget* parent)
    : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("calendar-side-panel"));
  setFixedWidth(page_.weekendsVisible() ? kWidthWithWeekends : kWidthWithoutWeekends);
  // Top to bottom: the title line, the month, the demo's control, the
  // therapists, the weekend switch and the search scroll in a window too
  // short for them (squeezed, they would lie over one another); the
  // entries below stay in view, "Terminanfragen" last.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new SidebarScroll(this);
  scroll->setObjectName(QStringLiteral("calendar-side-panel-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  // The tour's first step tells of the whole sidebar (month, therapists,
  // search) and frames it, not its title line alone.
  overview_ = scroll;
  ui::markTourStep(overview_, calendarTourSteps()[0]);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(16);

  column->addWidget(buildHead());
  column->addWidget(buildTherapists());

  weekendRow_ = new QWidget(column_);
  auto* weekendLayout = new QHBoxLayout(weekendRow_);
  weekendLayout->setContentsMargins(0, 0, 0, 0);
  weekendLayout->addWidget(makeCalendarLabel(QStringLiteral("Wochenende anzeigen"), labelStyleOf(this), weekendRow_), 1);
  weekendSwitch_ = new ui::AppSwitch(page_.weekendFilter(), [this](bool show) { page_.setWeekendFilter(show); }, weekendRow_);
  weekendLayout->addWidget(weekendSwitch_);
  column->addWidget(weekendRow_);

  ui::LabeledTextFieldParams search;
  search.hint = QStringLiteral("Suchen");
  search.controller = &page_.searchController();
  search.leadingIcon = kSearchIcon;
  search.clearButton = true;
  search_ = new ui::LabeledTextField(search, column_);
  search_->setObjectName(QStringLiteral("calendar-search"));
  shell::followViewPlace(search_);  // the random input types its check there
  search_->setToolTip(calendarTourSteps()[2].text);
  ui::markTourStep(search_, calendarTourSteps()[2]);
  column->addWidget(search_);
  scroll->setWidget(column_);

  outer->addWidget(buildEntries(std::move(tracking)));
  outer->addStretch(1);
  setRequestCount(0);
}

// The title line with the month 8 below it.
QWidget* CalendarSidePanel::buildHead() {
  head_ = new QWidget(column_);
  auto* head = new QVBoxLayout(head_);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(8);
  title_ = new ui::LogoHeader(false, head_);
  title_->setObjectName(QStringLiteral("calendar-title"));
  head->addWidget(title_);

  const CalendarState& state = page_.state();
  const QDate earliest = calendarDayOf(dateSixMonthsAgo(page_.now()));
  MiniMonthConfig month;
  month.gridHeight = kMonthGridHeight;
  month.shownMonth = calendarDayOf(state.selectedDateInPicker.value_or(state.selectedDate));
  month.selectedDate = calendarDayOf(state.selectedDate);
  month.today = calendarDayOf(page_.now());
  month.earliestDate = earliest;
  month.weekendShown = page_.weekendsVisible();
  month.onDayPicked = [this](const QDate& day) { page_.goToDate(calendarDayStart(day)); };
  month.onMonthChanged = [this](const QDate& first) { page_.setPickerMonth(calendarDayStart(first)); };
  miniMonth_ = new MiniMonthCalendar(month, head_);
  page_.viewHandles().monthPager = [mini = QPointer<MiniMonthCalendar>(miniMonth_)](const DateTime& date) {
    if (mini) mini->showMonthOf(calendarDayOf(date));
  };
  // Its full height always; the column scrolls when the window is shorter.
  miniMonth_->setSizePolicy(miniMonth_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  head->addWidget(miniMonth_);
  return head_;

}

// With more than one therapist: the label, then a chip per therapist.
QWidget* CalendarSidePanel::buildTherapists() {
  therapists_ = new QWidget(column_);
  therapists_->setObjectName(QStringLiteral("calendar-therapists"));
  auto* therapists = new QVBoxLayout(therapists_);
  therapists->setContentsMargins(0, 0, 0, 0);
  therapists->setSpacing(8);
  therapistsLabel_ = makeCalendarLabel(QStringLiteral("Therapeuten"), labelStyleOf(this), therapists_);
  therapistsLabel_->setObjectName(QStringLiteral("calendar-therapists-label"));
  therapists->addWidget(therapistsLabel_);
  chipBox_ = new QWidget(therapists_);
  chipBox_->setObjectName(QStringLiteral("calendar-therapist-chips"));
  // The step is about the chips ("Jeder Chip …"): it frames them.
  ui::markTourStep(chipBox_, calendarTourSteps()[1]);
  chips_ = new QVBoxLayout(chipBox_);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  therapists->addWidget(chipBox_);
  return therapists_;

}

// 16 after the search field, then the entries; 8 below the last.
QWidget* CalendarSidePanel::buildEntries(std::shared_ptr<TrackingService> tracking) {
  auto* entryBox = new QWidget(this);
  entryBox_ = entryBox;
  entryBox->setObjectName(QStringLiteral("calendar-side-panel-entries"));
  entryBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  entries_ = new QVBoxLayout(entryBox);
  entries_->setContentsMargins(16, 16, 16, 8);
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
  return entryBox;
}

QSize CalendarSidePanel::sizeHint() const {
  const int month = kMonthGridHeight - miniMonth_->config().gridHeight;
  return QSize(width(), column_->sizeHint().height() + month + entryBox_->sizeHint().height());
}

void CalendarSidePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitMonth();
}

void CalendarSidePanel::fitMonth() {
  miniMonth_->setGridHeight(height() >= kFullMonthPanelHeight ? kMonthGridHeight : kCompactMonthGridHeight);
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
  button->setObjectName(QStringLiteral("sidebar_appointment_requests"));
  shell::noteRootView(button);  // the window test finds the entry by its name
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
  // The same therapists in the same order (a therapist shown or hidden):
  // only the chips that changed are made again, so that a click lays out
  // and paints one or two chips and not the whole list.
  const bool sameRows = !ids.isEmpty() && ids == chipIds_ && chips_->count() == ids.size();
  chipIds_ = ids;
  chipSelected_ = selected;
  auto makeChip = [&](const Therapist& therapist) {
    TherapistFilterChipConfig config;
    config.therapist = therapist;
    config.visible = selected.contains(therapist.id.value_or(0));
    config.wide = true;
    config.onShow = [this, therapist] { page_.showTherapist(therapist); };
    config.onHide = [this, therapist] { page_.hideTherapist(therapist); };
    return new TherapistFilterChip(config, chipBox_);
  };
  // A chip may be the one whose click got here: it goes once that returns,
  // hidden at once so that no frame shows it under its successor.
  auto drop = [](QLayoutItem* item) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  };
  if (sameRows) {
    for (int i = 0; i < ids.size(); ++i) {
      const Therapist& therapist = state.therapists[i];
      const auto* chip = qobject_cast<TherapistFilterChip*>(chips_->itemAt(i)->widget());
      if (chip && chip->config().therapist == therapist &&
          chip->config().visible == selected.contains(therapist.id.value_or(0)))
        continue;
      drop(chips_->takeAt(i));
      chips_->insertWidget(i, makeChip(therapist));
    }
    return;
  }
  while (QLayoutItem* item = chips_->takeAt(0)) drop(item);
  if (ids.isEmpty()) return;
  for (const auto& therapist : state.therapists) chips_->addWidget(makeChip(therapist));
}

void CalendarSidePanel::update(const CalendarState& state) {
  setFixedWidth(page_.weekendsVisible() ? kWidthWithWeekends : kWidthWithoutWeekends);
  miniMonth_->update(calendarDayOf(state.selectedDate), calendarDayOf(page_.now()), calendarDayOf(dateSixMonthsAgo(page_.now())),
                     page_.weekendsVisible());
  rebuildChips(state);
  therapists_->setVisible(!chipIds_.isEmpty());
  weekendRow_->setVisible(weekendToggleOffered(page_.officeShowsWeekends(), page_.linkedTherapistOnly()));
  weekendSwitch_->setValue(page_.weekendFilter());
}


QWidget* CalendarSidePanel::searchField() const { return search_; }

ui::GuidedTourOverlay* CalendarSidePanel::startTour() {
  // Over the routed pages (the main menu and the calendar), below the
  // shell's gates, lock screen, dialogs and toasts.
  QWidget* over = nullptr;
  for (QWidget* w = parentWidget(); w && !over; w = w->parentWidget())
    if (auto* app = qobject_cast<shell::ShellApp*>(w)) over = app->layer(shell::ShellLayer::RoutedContent);
  return ui::GuidedTourOverlay::start(this, over);
}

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
  const CalendarDemoBannerFactory& banner = calendarDemoBanner();
  if (!banner) return;
  demoBanner_ = banner(this);
  if (!demoBanner_) return;
  // Below the month, the panel's top section.
  auto* column = static_cast<QVBoxLayout*>(column_->layout());
  column->insertWidget(column->indexOf(head_) + 1, demoBanner_);
}

}  // namespace tolvane
