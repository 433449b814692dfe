/*
 * Builds the statistics page's tabs, fills them from the view model and registers the page with
 * the shell. The route handler at the end creates the view model and the page, then connects the
 * practice's streams; an arriving list goes into a setter, the view model signals a change, and
 * `refresh` asks it for the measures and hands them to the charts. Filter choices take the same
 * way back through setters. The widgets have to exist before the first `refresh`, and the streams
 * are connected after the page listens. Rights decide whether the finance tab, its lists and the
 * e-mail button exist.
 */
#include "statistics/StatisticsPage.h"

#include "access/Logout.h"
#include "access/PermissionService.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/PreferenceStore.h"
#include "shell/AreaRegistration.h"
#include "shell/ViewLog.h"
#include "shell/scaffold/PatientMessaging.h"
#include "shell/scaffold/QuickActions.h"
#include "statistics/BodyMapOverlay.h"
#include "statistics/ChartKit.h"
#include "statistics/OfflineGermanyMap.h"
#include "statistics/DashboardCache.h"
#include "statistics/StatisticsCharts.h"
#include "statistics/StatisticsRegistration.h"
#include "statistics/StatisticsTabs.h"
#include "statistics/WeeklyUtilisationChart.h"
#include "appointments/TherapistRoles.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/services/AiInputLogService.h"
#include "core/Launch.h"
#include "absences/HolidayService.h"
#include "ui/ActiveViewTracker.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::statistics {

// Picks the longest wording for the room in pixels; the number of patients is part of all three.
QString selectionEmailButtonText(int width, int count) {
  const QString n = QString::number(count);
  if (width >= 360) return QStringLiteral("E-Mail an Auswahl schicken (") + n + u')';
  if (width >= 250) return QStringLiteral("E-Mail an Auswahl (") + n + u')';
  return QStringLiteral("E-Mail (") + n + u')';
}

// Answers why the button is blocked, or none when it may be pressed. The switched-off messaging is
// checked first, so it is named even when the selection is empty too: choosing patients would not
// help then.
std::optional<QString> selectionEmailBlockedReason(bool messagingEnabled, int count) {
  if (!messagingEnabled)
    return QStringLiteral(
        "Der Nachrichtenversand ist deaktiviert — es würde nichts zugestellt. Wieder einschalten unter "
        "Nachrichten → Einstellungen.");
  if (count == 0)
    return QStringLiteral("Erst Patienten über die Filter auswählen — dann geht die E-Mail an genau diese Auswahl.");
  return std::nullopt;
}

namespace {

// Stacks the head and the body in a padded card; an empty title or subtitle adds no label and so
// takes no height. The body gets the spare height.
QWidget* card(const QString& title, const QString& subtitle, QWidget* body) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  if (!title.isEmpty()) column->addWidget(new ui::SmallTitleText(title));
  if (!subtitle.isEmpty()) column->addWidget(new ui::SmallText(subtitle));
  column->addWidget(body, 1);
  ui::AppCardParams params;
  params.padding = QMargins(16, 16, 16, 16);
  return new ui::AppCard(params, inner);
}

// The map's card has no head: the map reaches its edges and carries the
// card's name in a label over its upper left corner, dark on light as the
// map's own ground.
QWidget* catchmentMapCard(OfflineGermanyMapLayer* map) {
  // A child of the map and in none of its layouts, so it floats above the drawing and is sized and
  // placed by hand below.
  auto* label = new QFrame(map);
  // The style sheet below selects the frame by this name; the two must change together.
  label->setObjectName(QStringLiteral("statistics-catchment-label"));
  label->setStyleSheet(QStringLiteral("QFrame#statistics-catchment-label { background: rgba(255, 255, 255, 225); "
                                      "border-radius: 10px; } QLabel { color: #17302C; background: transparent; }"));
  auto* row = new QHBoxLayout(label);
  row->setContentsMargins(10, 8, 12, 8);
  row->setSpacing(8);
  row->addWidget(new ui::AppIcon(ui::icons::map, 20, QColor(0x08, 0x81, 0x77), label), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Einzugsgebiet der Praxis"), label);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  texts->addWidget(title);
  texts->addWidget(new QLabel(QStringLiteral("Patienten nach Region"), label));
  row->addLayout(texts);
  // No layout of the map sizes the label, so it takes its own preferred size here, after both
  // texts are in it.
  label->adjustSize();
  label->move(12, 12);
  label->raise();
  ui::AppCardParams params;
  params.padding = QMargins(0, 0, 0, 0);
  return new ui::AppCard(params, map);
}

}  // namespace

// Takes over the view model, builds the tabs, puts them in the frame and draws once. `services` is
// emptied along the way.
StatisticsPage::StatisticsPage(StatisticsDashboardViewModel* dashboard, StatisticsAccess access, bool joinsTrail,
                               StatisticsPageServices services, QWidget* parent)
    : QWidget(parent), toast_(std::move(services.toast)), dashboard_(dashboard), access_(access) {
  // As a child the view model is deleted with the page; the caller must not delete it.
  dashboard_->setParent(this);

  shell::PageFrameConfig config;
  config.pageId = QString::fromLatin1(shell::StatisticsRoute::kName);
  config.pageTitle = QStringLiteral("Statistik");
  if (joinsTrail) config.breadcrumbKey = config.pageId;
  config.pageTabs << shell::PageTab{QStringLiteral("Beschwerden & Auslastung")};
  // Creates the first tab's widgets that `refresh` writes to, so it has to run before the first
  // `refresh`.
  config.tabViews << buildFirstTab();
  config.pageTabs << shell::PageTab{QStringLiteral("Praxisbetrieb")};
  // "Feedback" opens the help centre's feedback form with a picture of
  // this screen, as the help centre's own feedback button does.
  operations_ = new OperationsTab(dashboard_, access_.financeStatistics, [this] { openFeedback(); });
  operations_->setObjectName(QStringLiteral("statistics-operations"));
  config.tabViews << operations_;
  // The finance tab is added last and so has index 2, the number under which `refresh` sets its
  // badge. A tab put before it would move the badge to the wrong one.
  if (access_.financeStatistics) {
    config.pageTabs << shell::PageTab{QStringLiteral("Finanzen")};
    finance_ = new FinanceTab(dashboard_);
    finance_->setObjectName(QStringLiteral("statistics-finance"));
    config.tabViews << finance_;
  }
  // Read before the configuration is moved into the frame; afterwards its lists may be empty.
  for (const shell::PageTab& t : config.pageTabs) tabLabels_ << t.label;
  config.tabScopeKey = QStringLiteral("statistik");

  frame_ = new shell::PageFrame(std::move(config), std::move(services.tracker), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame_);

  connect(dashboard_, &StatisticsDashboardViewModel::changed, this, &StatisticsPage::refresh);
  // The signal reports later changes alone, so the state as it stands is drawn once by hand.
  refresh();
  // The window tests find the first tab's parts in the view log.
  for (QWidget* part : {static_cast<QWidget*>(bodyMap_), static_cast<QWidget*>(ageChoice_),
                        static_cast<QWidget*>(genderChoice_), static_cast<QWidget*>(rangeChoice_),
                        static_cast<QWidget*>(ageChart_), static_cast<QWidget*>(genderChart_)})
    shell::noteRootView(part);
  // And the other tabs' parts once a tab shows them.
  shell::noteRootView(operations_);
  shell::noteRootView(operations_->rangeChoice());
  if (finance_) {
    shell::noteRootView(finance_);
    shell::noteRootView(finance_->smallBusiness());
  }
}

// Runs while the page's own members still exist; the view model itself is deleted later, with the
// page's children. Disposing here ends its streams before the widgets go.
StatisticsPage::~StatisticsPage() { dashboard_->dispose(); }

void StatisticsPage::openFeedback() {
  shell::HelpOptions options;
  options.flag = true;  // the help centre opens on its feedback form
  launch(shell::openHelpWithContext(this, std::move(options)), this);
}

// Stacks the filter bar, the loading card, the demographics and the pair of weekly chart and map
// in a scroll area.
QWidget* StatisticsPage::buildFirstTab() {
  auto* scroll = new QScrollArea;
  // The content follows the width of the view. The filter bar and the demographics rely on this:
  // their resize events decide between row and column.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  column->addWidget(card(QString(), QString(), buildFilterBar()));

  // The loading card and the demographics both sit in the column; `refresh` shows one of them at a
  // time.
  loading_ = card(QStringLiteral("Lade Beschwerden..."), QString(), new QWidget);
  column->addWidget(loading_);

  buildDemographics();
  column->addWidget(demographics_);

  QWidget* catchment = buildCatchment();
  column->addWidget(new CardPair(buildWeeklyUtilisation(), catchment));
  // Takes the height left over, so the cards stay together at the top.
  column->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

// Filter bar: three choices and the e-mail button.
QWidget* StatisticsPage::buildFilterBar() {
  auto* bar = new QWidget;
  // The bar and its row are kept for `placeFilterBar`, which turns the row into a column when the
  // width is short.
  filterBar_ = bar;
  auto* barRow = new QBoxLayout(QBoxLayout::LeftToRight, bar);
  filterRow_ = barRow;
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->setSpacing(12);
  auto addChoice = [&](const QString& label, QComboBox* box) {
    auto* cell = new QWidget;
    // Equal cells in the row, whatever their texts ask for.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* c = new QVBoxLayout(cell);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(new ui::SmallText(label));
    c->addWidget(box);
    barRow->addWidget(cell, 1);
  };
  ageChoice_ = new QComboBox;
  ageChoice_->setObjectName(QStringLiteral("statistics-age-group"));
  // The enumerator travels as the entry's data and the handlers read it from there, so the entries
  // may be reordered without changing what a choice means.
  for (StatisticsAgeGroup g : allAgeGroups()) ageChoice_->addItem(ageGroupLabel(g), int(g));
  genderChoice_ = new QComboBox;
  genderChoice_->setObjectName(QStringLiteral("statistics-gender"));
  for (StatisticsGender g : allGenders()) genderChoice_->addItem(genderLabel(g), int(g));
  rangeChoice_ = new QComboBox;
  rangeChoice_->setObjectName(QStringLiteral("statistics-time-range"));
  for (StatisticsTimeRange r : allTimeRanges()) rangeChoice_->addItem(timeRangeLabel(r), int(r));
  addChoice(QStringLiteral("Altersgruppe"), ageChoice_);
  addChoice(QStringLiteral("Geschlecht"), genderChoice_);
  addChoice(QStringLiteral("Zeitraum"), rangeChoice_);
  // `activated` is sent for a choice by the user, not for one set by code. Picking "Alle" stores
  // the value `all` instead of no choice; the filters treat both alike.
  connect(ageChoice_, &QComboBox::activated, this,
          [this](int i) { dashboard_->setAgeGroup(StatisticsAgeGroup(ageChoice_->itemData(i).toInt())); });
  connect(genderChoice_, &QComboBox::activated, this,
          [this](int i) { dashboard_->setGender(StatisticsGender(genderChoice_->itemData(i).toInt())); });
  connect(rangeChoice_, &QComboBox::activated, this,
          [this](int i) { dashboard_->setTimeRange(StatisticsTimeRange(rangeChoice_->itemData(i).toInt())); });
  // The button sends to every filtered patient: only for the role that may
  // write to patients.
  if (access_.messagesTab) {
    // Without the right to write to patients the button is never created, so the methods that
    // touch it test for it first.
    emailButton_ = new QPushButton;
    emailButton_->setObjectName(QStringLiteral("statistics-selection-email"));
    // The width its text asks for is ignored, so the button stays an equal quarter of the row, as
    // `updateEmailButtonText` reckons.
    emailButton_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    barRow->addWidget(emailButton_, 1, Qt::AlignBottom);
    connect(emailButton_, &QPushButton::clicked, this, [this] {
      // With no composer registered the click ends in a notice, or in nothing when the page got no
      // toast service.
      if (!shell::hasSelectionMailComposer()) {
        if (toast_) toast_->showInfo(this, QString::fromUtf8(shell::kNotBuiltText));
        return;
      }
      shell::SelectionMailOrder order;
      // Read at the click and not when the button was last drawn, so the recipients match the
      // filters whose labels are added below.
      for (const Shared<Patient>& p : dashboard_->emailSelection())
        if (p) order.patients << *p;
      const StatisticsFilters& f = dashboard_->filters();
      order.ageGroupLabel = ageGroupLabel(f.ageGroup);
      order.genderLabel = genderLabel(f.gender);
      order.periodLabel = timeRangeLabel(f.timeRange);
      shell::composeSelectionMail(this, order);
    });
  }
  // The bar's resize events go through `eventFilter`, where the row or column is chosen.
  bar->installEventFilter(this);
  return bar;
}

// The body map, the age chart and the gender ring side by side (one under
// the other in a narrow window).
void StatisticsPage::buildDemographics() {
  demographics_ = new QWidget;
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight, demographics_);
  demographicsRow_ = row;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // The body map: the overlay 368 high, the two captions 150 apart under it.
  auto* bodyMap = new QWidget;
  auto* bodyColumn = new QVBoxLayout(bodyMap);
  bodyColumn->setContentsMargins(0, 0, 0, 16);
  QColor strokeColour = ui::errorColor(this);
  // The theme's error colour is taken once, here, and thinned to the overlay's stroke opacity.
  strokeColour.setAlphaF(BodyMapOverlay::kStrokeOpacity);
  bodyMap_ = new BodyMapOverlay(368, strokeColour);
  bodyMap_->setObjectName(QStringLiteral("statistics-body-map"));
  bodyColumn->addWidget(bodyMap_, 0, Qt::AlignHCenter);
  auto* captions = new QHBoxLayout;
  captions->setSpacing(150);
  captions->addStretch(1);
  captions->addWidget(new ui::SmallText(QStringLiteral("Vorne")));
  captions->addWidget(new ui::SmallText(QStringLiteral("Hinten")));
  captions->addStretch(1);
  bodyColumn->addLayout(captions);
  ageChart_ = new AgeBarChart;
  ageChart_->setObjectName(QStringLiteral("statistics-age-chart"));
  genderChart_ = new GenderRingChart;
  genderChart_->setObjectName(QStringLiteral("statistics-gender-chart"));
  bodyMapCard_ = card(QStringLiteral("Beschwerden"), QStringLiteral("Körperregionen"), bodyMap);
  // The body map must stay the first item and without stretch: `placeDemographics` changes the
  // stretch of the items from index 1 on.
  row->addWidget(bodyMapCard_, 0, Qt::AlignVCenter);
  for (QWidget* chartCard :
       {card(QStringLiteral("Altersverteilung"), QStringLiteral("Patienten nach Alter"), ageChart_),
        card(QStringLiteral("Geschlechtsverteilung"), QStringLiteral("Patienten nach Geschlecht"), genderChart_)}) {
    // Equal halves of what the body map leaves, whatever the legend asks for.
    chartCard->setSizePolicy(QSizePolicy::Ignored, chartCard->sizePolicy().verticalPolicy());
    row->addWidget(chartCard, 1);
  }
  demographics_->installEventFilter(this);
}

// Watches the filter bar and the demographics for a new size. Both already have their new width
// when the event arrives, so the placing methods can read it. The event is passed on and not
// swallowed.
bool StatisticsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == filterBar_) placeFilterBar();
    if (watched == demographics_) placeDemographics();
  }
  return QWidget::eventFilter(watched, event);
}

void StatisticsPage::placeFilterBar() {
  const bool oneRow = filterBar_->width() >= kFilterBarOneRowFrom;
  filterRow_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // In the row the button sits at the bottom, level with the boxes under their captions; in the
  // column the empty alignment lets it fill the width.
  if (emailButton_) filterRow_->setAlignment(emailButton_, oneRow ? Qt::AlignBottom : Qt::Alignment());
  // The new width may call for a shorter or longer wording.
  updateEmailButtonText();
}

void StatisticsPage::placeDemographics() {
  const bool oneRow = demographics_->width() >= kDemographicsOneRowFrom;
  demographicsRow_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Side by side the two charts share what the body map leaves; one under
  // the other they take the full width and the body map stands centred.
  demographicsRow_->setAlignment(bodyMapCard_, oneRow ? Qt::AlignVCenter : Qt::AlignHCenter);
  // From 1 because item 0 is the body map. In the column the stretch is dropped, since it would
  // share out height there instead of width.
  for (int i = 1; i < demographicsRow_->count(); ++i) demographicsRow_->setStretch(i, oneRow ? 1 : 0);
}

void StatisticsPage::updateEmailButtonText() {
  if (!emailButton_) return;
  // In the row the button has a quarter of the bar after the three gaps;
  // under the choices it has the bar's whole width.
  const int barWidth = filterBar_->width();
  // Before the bar has a width the longest wording is assumed; the first resize puts it right.
  int room = 360;
  // The 12 repeats the spacing set in `buildFilterBar`. A bar of 1200 in one row leaves (1200 -
  // 36) / 4 = 291 and the middle wording; a bar of 400 in a column leaves 400 and the longest.
  if (barWidth > 0) room = barWidth >= kFilterBarOneRowFrom ? (barWidth - 3 * 12) / 4 : barWidth;
  emailButton_->setText(selectionEmailButtonText(room, int(dashboard_->emailSelection().size())));
}

// The catchment card: the map only once a patient has a position and the
// map data is there; otherwise it says why and lists the patients by
// postal-code area.
QWidget* StatisticsPage::buildCatchment() {
  auto* noPoints = new QWidget;
  noPoints->setFixedHeight(404);
  auto* noPointsColumn = new QVBoxLayout(noPoints);
  noPointsColumn->setContentsMargins(0, 0, 0, 0);
  catchmentNote_ = new QLabel(QString::fromUtf8(kNoDataText));
  catchmentNote_->setObjectName(QStringLiteral("statistics-catchment-note"));
  catchmentNote_->setWordWrap(true);
  catchmentNote_->setAlignment(Qt::AlignCenter);
  catchmentAreas_ = new QLabel;
  catchmentAreas_->setObjectName(QStringLiteral("statistics-catchment-areas"));
  catchmentAreas_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  catchmentAreas_->setWordWrap(true);
  noPointsColumn->addWidget(catchmentNote_);
  noPointsColumn->addWidget(catchmentAreas_, 1);
  catchmentEmpty_ = card(QStringLiteral("Einzugsgebiet der Praxis"), QStringLiteral("Patienten nach Region"), noPoints);
  catchmentEmpty_->setObjectName(QStringLiteral("statistics-catchment-empty"));
  auto* catchment = new QWidget;
  // Kept because `refresh` later inserts the map's card into this column.
  catchmentColumn_ = new QVBoxLayout(catchment);
  catchmentColumn_->setContentsMargins(0, 0, 0, 0);
  catchmentColumn_->addWidget(catchmentEmpty_);
  // Stays behind both cards and holds whichever is shown at the top.
  catchmentColumn_->addStretch(1);
  return catchment;
}

// The weekly utilisation beside the catchment map from 900 px.
QWidget* StatisticsPage::buildWeeklyUtilisation() {
  // Holds the chart and a "no data" label in one card; `refresh` shows one of the two.
  auto* weeklyBody = new QWidget;
  auto* weeklyColumn = new QVBoxLayout(weeklyBody);
  weeklyColumn->setContentsMargins(0, 0, 0, 0);
  weeklyChart_ = new WeeklyUtilisationChart;
  weeklyChart_->setObjectName(QStringLiteral("statistics-weekly-utilisation"));
  weeklyEmpty_ = new QLabel(QString::fromUtf8(kNoDataText));
  static_cast<QLabel*>(weeklyEmpty_)->setAlignment(Qt::AlignCenter);
  weeklyEmpty_->setFixedHeight(368);
  weeklyColumn->addWidget(weeklyChart_);
  weeklyColumn->addWidget(weeklyEmpty_);
  auto* weeklyCard = card(QStringLiteral("Auslastung pro Woche"), QStringLiteral("Rückblick und Vorschau"), weeklyBody);
  // The holder's stretch takes the spare height, so the card is not pulled taller when the map
  // beside it is higher.
  auto* weeklyHolder = new QWidget;
  auto* weeklyHolderColumn = new QVBoxLayout(weeklyHolder);
  weeklyHolderColumn->setContentsMargins(0, 0, 0, 0);
  weeklyHolderColumn->addWidget(weeklyCard);
  weeklyHolderColumn->addStretch(1);
  return weeklyHolder;
}

// Draws the whole page from the view model's present state and runs after every change. It asks
// for the same measures repeatedly, which is cheap because the view model stores them until its
// state changes.
void StatisticsPage::refresh() {
  // The other tabs come first: the early return below concerns the first tab, and they must be
  // updated while its appointments are still loading.
  if (operations_) operations_->refresh();
  if (finance_) {
    finance_->refresh();
    std::optional<ui::NavBadge> badge;
    if (financeTabShowsBadge(finance_->smallBusiness()->state()))
      badge = ui::NavBadge{ui::MainNavBadgeTone::error, 1, QString::fromUtf8(kSmallBusinessTabBadgeText)};
    // Set on every run, so an empty badge removes one shown before.
    frame_->setTabBadge(2, badge);
  }
  // Pain areas that are already there end the loading view even while the view model still reports
  // loading.
  const bool loading = dashboard_->isLoading() && dashboard_->painAreas().isEmpty();
  loading_->setVisible(loading);
  demographics_->setVisible(!loading);
  // Until then the charts, the map and the e-mail button keep what they had.
  if (loading) return;
  ageChart_->setBars(dashboard_->ageBars());
  const QList<PatientHeatPoint> heat = dashboard_->heatPoints();
  // Two layers of optional: the outer says whether loading was tried, the inner whether it gave
  // data. A failed load is therefore not repeated at each change.
  if (!mapData_) mapData_ = loadOfflineMapData(offlineStatesPath(), offlineCitiesPath());
  const bool mapDrawable = !heat.isEmpty() && mapData_->has_value();
  // The map is built at the first chance and then kept; when the filters leave no points it is
  // hidden, not deleted.
  if (mapDrawable && !catchmentMap_) {
    practiceShown_ = dashboard_->practiceLocation();
    catchmentMap_ = new OfflineGermanyMapLayer(*practiceShown_, 10);
    catchmentMap_->setObjectName(QStringLiteral("statistics-catchment-map"));
    catchmentMap_->setMapData(*mapData_);
    catchmentMapCard_ = catchmentMapCard(catchmentMap_);
    catchmentColumn_->insertWidget(catchmentColumn_->indexOf(catchmentEmpty_) + 1, catchmentMapCard_);
  }
  if (catchmentMap_) {
    catchmentMap_->setHeatPoints(heat);
    // A new practice position recentres the map on it.
    if (catchmentMap_->centre() != dashboard_->practiceLocation() && practiceShown_ != dashboard_->practiceLocation()) {
      // Remembers the position last centred on. A map that has since been moved is not pulled back
      // by an ordinary update, and a new position keeps the zoom.
      practiceShown_ = dashboard_->practiceLocation();
      catchmentMap_->setCamera(*practiceShown_, catchmentMap_->zoom());
    }
    catchmentMap_->setPracticePosition(dashboard_->practiceLocation());
  }
  catchmentEmpty_->setVisible(!mapDrawable);
  if (!mapDrawable) {
    // Reached when the points or the map data are missing. Filtered patients with a postal code
    // can still be listed by area then.
    const QList<PostalAreaCount> areas = postalAreaCounts(dashboard_->filteredPatients());
    const bool mapDataMissing = !mapData_->has_value();
    // The plain "no data" text is for a map that is ready but has nothing to show. Missing map
    // data, or areas without points, get a text that explains the absent map.
    catchmentNote_->setText(!mapDataMissing && areas.isEmpty() && heat.isEmpty()
                                ? QString::fromUtf8(kNoDataText)
                                : catchmentWithoutMapText(mapDataMissing, !areas.isEmpty()));
    QStringList lines;
    for (const PostalAreaCount& area : areas) lines << postalAreaLine(area);
    catchmentAreas_->setText(lines.join(QLatin1Char('\n')));
    catchmentAreas_->setVisible(!lines.isEmpty());
    // A lone note stands in the middle; above a list it moves to the upper left.
    catchmentNote_->setAlignment(lines.isEmpty() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  }
  // The chart appears once some week has available minutes; booked minutes alone do not bring it
  // up.
  const QList<WeeklyUtilizationPoint> weekly = dashboard_->weeklyUtilization();
  const bool weeklyShown =
      std::any_of(weekly.cbegin(), weekly.cend(), [](const WeeklyUtilizationPoint& p) { return p.availableMinutes > 0; });
  weeklyChart_->setPoints(weeklyShown ? weekly : QList<WeeklyUtilizationPoint>(), dashboard_->now());
  weeklyChart_->setVisible(weeklyShown);
  weeklyEmpty_->setVisible(!weeklyShown);
  if (catchmentMapCard_) catchmentMapCard_->setVisible(mapDrawable);
  genderChart_->setCounts(dashboard_->genderCounts());
  bodyMap_->setAreas(dashboard_->painAreas());
  updateEmailButton();
}

void StatisticsPage::setMessagingEnabled(bool enabled) {
  // The switch can report the value already in force; the button is then left alone.
  if (messagingEnabled_ == enabled) return;
  messagingEnabled_ = enabled;
  updateEmailButton();
}

// Sets the wording, the enabled state and the tooltip together, so that a blocked button explains
// itself.
void StatisticsPage::updateEmailButton() {
  if (!emailButton_) return;
  updateEmailButtonText();
  const std::optional<QString> reason =
      selectionEmailBlockedReason(messagingEnabled_, int(dashboard_->emailSelection().size()));
  emailButton_->setEnabled(!reason);
  // Without a reason the empty text clears the tooltip of an earlier block.
  emailButton_->setToolTip(reason.value_or(QString()));
}

}  // namespace tolvane::statistics

namespace tolvane {

// Makes the function that sends a chart question to the backend and answers the reply's JSON as it
// came; decoding is left to the view model. The client is held weakly, so this function does not
// keep it alive. The question is taken by value because the coroutine may go on after the caller
// has returned.
std::function<QCoro::Task<Json>(QString)> statistics::chartSpecService(QPointer<BackendClient> client) {
  return ownedCoroutine([client](QString question) -> QCoro::Task<Json> {
    // Named: GCC 12 frees co_await temporaries twice.
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(client, QStringLiteral("generate_chart_spec"), Json{{"prompt", toStd(question)}});
    const FunctionResponse response = co_await std::move(calling);
    co_return response.data.json;
  });
}

namespace {

// The lists of the other two tabs, each from its stream; the finance lists
// only for the role that sees the finance tab.
void listenToPracticeLists(statistics::StatisticsDashboardViewModel& dashboard, ServiceLocator& l, bool finance) {
  using statistics::StatisticsDashboardViewModel;
  // Shared with the rule below, so the service lives as long as the view model keeps the rule.
  auto holidays = std::make_shared<HolidayService>();
  dashboard.setHolidayRule([holidays](const DateTime& from, const DateTime& to, const std::optional<QString>& zip) {
    // Named because both iterators must come from the same list.
    const QList<QDate> dates = holidays->holidaysBetween(from, to, zip);
    return QSet<QDate>(dates.cbegin(), dates.cend());
  });
  // Each service is optional: where one is not registered, its lists stay empty and the page still
  // opens.
  if (l.isRegistered<EntityRepository>()) {
    EntityRepository& entities = *l.get<EntityRepository>();
    // The handlers here hold the view model by reference. That holds because the view model owns
    // the subscriptions and ends them in `dispose`.
    dashboard.listenTo<QList<Prescription>>(entities.watchAll<Prescription>(),
                                            [&dashboard](const QList<Prescription>& v) { dashboard.setPrescriptions(v); });
    dashboard.listenTo<QList<WaitlistEntry>>(entities.watchAll<WaitlistEntry>(),
                                             [&dashboard](const QList<WaitlistEntry>& v) { dashboard.setWaitlist(v); });
    if (finance) {
      // The custom chart's patient source: only for the finance right.
      dashboard.listenTo<QList<Patient>>(entities.watchAll<Patient>(),
                                         [&dashboard](const QList<Patient>& v) { dashboard.setPatients(v); });
      // Invoice items are a child table: their stream is the table's own.
      if (l.isRegistered<db::InvoiceItemDao>())
        dashboard.listenTo<QList<InvoiceItem>>(
            l.get<db::InvoiceItemDao>()->watchAll(),
            [&dashboard](const QList<InvoiceItem>& v) { dashboard.setInvoiceItems(v); });
      // Invoices, dunning steps and bank bookings arrive separately and in no fixed order; each
      // arrival updates the measures with what is there so far.
      dashboard.listenTo<QList<Invoice>>(entities.watchAll<Invoice>(),
                                         [&dashboard](const QList<Invoice>& v) { dashboard.setInvoices(v); });
      dashboard.listenTo<QList<InvoiceDunningStep>>(
          entities.watchAll<InvoiceDunningStep>(),
          [&dashboard](const QList<InvoiceDunningStep>& v) { dashboard.setDunningSteps(v); });
      dashboard.listenTo<QList<BankTransaction>>(
          BankTransactionService::watchAll(l),
          [&dashboard](const QList<BankTransaction>& v) { dashboard.setBankTransactions(v); });
    }
  }
  if (l.isRegistered<TherapistRepository>())
    dashboard.listenTo<TherapistItems>(l.get<TherapistRepository>()->watchTherapists(),
                                       [&dashboard](const TherapistItems& items) {
                                         // The view model keeps therapists by value, so the shared
                                         // rows are unpacked into a plain list.
                                         QList<TherapistWithDetails> list;
                                         for (const Shared<TherapistWithDetails>& t : items) list << *t;
                                         dashboard.setTherapists(std::move(list));
                                       });
  // Tied to the finance right although the chart sits on the operations tab. Without a service a
  // question ends in the card's message.
  if (l.isRegistered<BackendClient>() && finance) {
    // Only the question leaves the device; the chart is computed here.
    dashboard.setChartService(statistics::chartSpecService(l.get<BackendClient>().get()));
    if (l.isRegistered<AiInputLogService>()) {
      const auto inputs = l.get<AiInputLogService>();
      // The log service is held by the function and so outlives the call; the view model is passed
      // along as the guard of the launched task.
      dashboard.setChartQuestionLog([inputs, guard = &dashboard](QString question) {
        launch(inputs->log(QStringLiteral("statistics_custom_chart"), std::move(question)), guard);
      });
    }
  }
  // Handed in before the office stream below is followed, because a new postal code from there
  // asks this reader for the position. It needs no finance right, as the map is on the first tab.
  if (l.isRegistered<BackendClient>()) {
    dashboard.setGeocacheReader(
        ownedCoroutine([client = QPointer<BackendClient>(l.get<BackendClient>().get())](QString zip) -> QCoro::Task<Json> {
          // Checked when the question is asked, not when the reader is made: the client may be
          // gone by then, and an empty answer is given instead.
          if (!client) co_return Json();
          co_return co_await client->from(QStringLiteral("plz_geocache"))
              .select(QStringLiteral("latitude,longitude"))
              .eq(QStringLiteral("zip"), zip)
              .limit(1)
              .execute();
        }));
  }
  if (l.isRegistered<OfficeService>())
    dashboard.listenTo<std::optional<Office>>(l.get<OfficeService>()->watchOffice(),
                                              [&dashboard](const std::optional<Office>& office) {
                                                // With no office there is no postal code, and so no
                                                // holidays; the scheduling mode is worked out from
                                                // the optional itself.
                                                dashboard.setOffice(office ? office->zip : std::nullopt,
                                                                    schedulingModeOf(office));
                                              });
}

// The e-mail button follows the practice's messaging switch. The switch is
// no column of the local practice row: it is asked of the backend once as
// the page opens, and a change made on this device arrives at once.
void followMessagingSwitch(statistics::StatisticsPage& page, statistics::StatisticsDashboardViewModel& dashboard,
                           ServiceLocator& l) {
  if (!l.isRegistered<OfficeService>()) return;
  const std::shared_ptr<OfficeService> office = l.get<OfficeService>();
  StateHolder<bool>& flag = office->messagingEnabledFlag();
  // The known value is applied first, so the button is right before any change is reported.
  page.setMessagingEnabled(flag.state());
  // The handler is kept by the view model and not by the page, so it checks that the page still
  // exists.
  QPointer<statistics::StatisticsPage> shown(&page);
  dashboard.listenTo<bool>(flag.changes(), [shown](const bool& enabled) {
    if (shown) shown->setMessagingEnabled(enabled);
  });
  // Started after the subscription, so a change of the flag during the call is heard. The answer
  // itself is not used here.
  launch(office->isMessagingEnabled(), office.get());
}

}  // namespace

// Lists what the area offers the shell: the dashboard cache, its clean-up at sign-out and the
// page. No page or view model is made here; that happens when the route is opened.
shell::AreaRegistration statisticsArea() {
  ServiceLocator& locator = ServiceLocator::instance();
  using namespace tolvane::statistics;
  return {QStringLiteral("statistics"),
          {shell::serviceOffer<DashboardCache>(
               83, shell::RegistrationKind::LazySingleton,
               [](ServiceLocator& l, const shell::RegistrationContext&) {
                 // A pointer is captured because the cache is created later, at its first use,
                 // after this function has returned.
                 ServiceLocator* locator = &l;
                 l.registerLazySingleton<DashboardCache>([locator] {
                   // The store may be missing; the cache is then given a null pointer in its
                   // place.
                   shell::PreferenceStore* store = locator->isRegistered<shell::PreferenceStore>()
                                                       ? locator->get<shell::PreferenceStore>().get()
                                                       : nullptr;
                   return std::make_shared<DashboardCache>(store);
                 });
               }),
           access::cleanupOffer("Terminübersicht Patienten-App", &clearDashboardCacheOnSignOut),
           shell::offer(shell::OfferKind::Page, "statistics", [&locator] {
  shell::registerRoutePage(QString::fromLatin1(shell::StatisticsRoute::kName),
                           [&locator](const shell::RoutePageRequest& request) -> QWidget* {
                             ServiceLocator& l = locator;
                             // Without a permission service the defaults of `StatisticsAccess`
                             // stay in force.
                             StatisticsAccess access;
                             if (l.isRegistered<access::PermissionService>()) {
                               const auto permissions = l.get<access::PermissionService>();
                               access.financeStatistics = permissions->can(OfficePermission::financeStatistics);
                               access.messagesTab = permissions->can(OfficePermission::messagesTab);
                             }
                             // Made without a parent; the page's constructor takes it over.
                             auto* dashboard = new StatisticsDashboardViewModel();
                             StatisticsPageServices services;
                             if (l.isRegistered<ui::ToastService>()) services.toast = l.get<ui::ToastService>();
                             if (l.isRegistered<ui::ActiveViewTracker>())
                               services.tracker = l.get<ui::ActiveViewTracker>();
                             // Taken before `services` is moved into the page, for the error
                             // handler below.
                             const std::shared_ptr<ui::ToastService> toast = services.toast;
                             auto* page = new StatisticsPage(dashboard, access, !request.childLevel,
                                                             std::move(services), request.parent);
                             if (l.isRegistered<AppointmentRepository>()) {
                               // The error can arrive late, so the page is held weakly.
                               QPointer<QWidget> context = page;
                               // Followed once the page exists and listens, so the first lists
                               // already reach `refresh`. An error shows a toast, and the lists
                               // shown before stay.
                               dashboard->listenToAppointments(
                                   l.get<AppointmentRepository>()->watchAppointmentsUnwindowed(), [context, toast] {
                                     if (toast)
                                       toast->showError(context, QStringLiteral("Fehler beim Laden der Termine."));
                                   });
                             }
                             listenToPracticeLists(*dashboard, l, access.financeStatistics);
                             followMessagingSwitch(*page, *dashboard, l);
                             return page;
                           });
           })}};
}

}  // namespace tolvane
