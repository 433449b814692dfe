/*
 * Builds the practice settings tab from the office state and sends each change back to the view
 * model. A new state goes through setState, which reduces it to plain values, compares them with
 * the last ones and has the search panel rebuild only on a difference; the panel then calls build
 * with its query. build reads the remembered values, makes fresh section widgets and spreads them
 * over one or two columns. Typed text survives this because it lives in members that outlast the
 * widgets. OfficeSettingsTabs wraps the content in a scroll area and can put the change history
 * beside it.
 */
#include "practice/settings/SettingsTab.h"

#include "practice/settings/OnlineBookingRules.h"
#include "practice/settings/SettingsRows.h"
#include "shell/ViewLog.h"
#include "shell/page/TabSlots.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kTuneIcon{0xE429};
constexpr ui::IconGlyph kHistoryIcon{0xE889};
// Used between the cards of a column and between the two columns, so the gaps match in both
// directions.
constexpr int kSectionSpacing = 16;

// What the PIN card is found by in the settings search.
const QStringList kQuestionnairePinKeywords{
    QStringLiteral("Fragebogen-PIN"), QStringLiteral("Für Tablets, auf denen Patienten unterschreiben"),
    QStringLiteral("PIN vergeben"), QStringLiteral("PIN ändern"), QStringLiteral("Sperrbildschirm")};

// Installs the layout on the widget, which then owns it. The margins are zero because the
// surrounding content already has its own.
QVBoxLayout* columnLayout(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kSectionSpacing);
  return l;
}

// The statutory section with the billing area's key and certificate card
// below it, when that area registered one.
QWidget* withGkvCertificateCard(QWidget* section) {
  // Looking the slot up by name keeps this page independent of the area that fills it. Where
  // nothing is registered, the section is returned as it is, with no wrapper around it.
  const QString slot = QStringLiteral("settings.gkv-certificate");
  if (!shell::hasTabSlot(slot)) return section;
  auto* both = new QWidget;
  both->setObjectName(QStringLiteral("gkv-billing-settings-with-certificate"));
  QVBoxLayout* l = columnLayout(both);
  l->addWidget(section);
  l->addWidget(shell::buildTabSlot(slot, both));
  return both;
}

// What the controls of each settings section call: the view model's change,
// launched with the view model as its context.
CalendarSettingsCallbacks calendarCallbacks(OfficeViewModel* m) {
  // Every handler captures the bare view model pointer, so the model has to outlive the controls
  // that hold these callbacks. The handlers change no widget; the new value comes back through
  // setState.
  CalendarSettingsCallbacks calendarOn;
  calendarOn.slotLength = [m](SlotLength o) { ui::launch(m->updateSlotLength(o), m); };
  calendarOn.durationPreset = [m](AppointmentDurationPreset p) { ui::launch(m->updateAppointmentDurationPreset(p), m); };
  calendarOn.doubleSessions = [m](bool b) { ui::launch(m->updateDoubleSessionsOnly(b), m); };
  calendarOn.askUnitsOnSlotClick = [m](bool b) { ui::launch(m->updateAskUnitsOnSlotClick(b), m); };
  calendarOn.gapEnabled = [m](bool b) { ui::launch(m->updateAppointmentGapEnabled(b), m); };
  calendarOn.autoComplete = [m](bool b) { ui::launch(m->updateAutoCompleteAppointments(b), m); };
  calendarOn.printFormat = [m](std::optional<AppointmentPrintFormat> f) { ui::launch(m->updateAppointmentPrintFormat(f), m); };
  return calendarOn;
}

// An empty optional travels through unchanged and stands for a removed colour, as the colour
// controls pass it on for an emptied field.
ColourSettingsCallbacks colourCallbacks(OfficeViewModel* m) {
  ColourSettingsCallbacks coloursOn;
  coloursOn.brand = [m](std::optional<QString> c) { ui::launch(m->updateBrandColor(std::move(c)), m); };
  coloursOn.background = [m](std::optional<QString> c) { ui::launch(m->updateBookingBackgroundColor(std::move(c)), m); };
  return coloursOn;
}

PracticePatientCallbacks practicePatientCallbacks(OfficeViewModel* m) {
  PracticePatientCallbacks practiceOn;
  practiceOn.salutation = [m](SalutationPolicy p) { ui::launch(m->updatePatientSalutation(p), m); };
  practiceOn.homeVisitsEnabled = [m](bool b) { ui::launch(m->updateHomeVisitsEnabled(b), m); };
  practiceOn.homeVisitFee = [m](std::optional<qint64> c) { ui::launch(m->updateHomeVisitFeeCents(c), m); };
  practiceOn.travelMinutes = [m](std::optional<qint64> t) { ui::launch(m->updateHomeVisitTravelMinutes(t), m); };
  // Amount, mode and percentage go out in one call, so the model gets the fee as a whole and not
  // three separate changes.
  practiceOn.noShowFee = [m](const NoShowFee& f) { ui::launch(m->updateNoShowFee(f.cents, f.mode, f.percent), m); };
  practiceOn.noShowsAsAppointments = [m](bool b) { ui::launch(m->updateNoShowsAsAppointments(b), m); };
  practiceOn.listNamesLastFirst = [m](bool b) { ui::launch(m->updateListNamesLastFirst(b), m); };
  // build also hands this handler to the online booking section, so the mode is changed the same
  // way from either place.
  practiceOn.onlineBooking = [m](OnlineBookingOption o) { ui::launch(m->updateOnlineBooking(o), m); };
  practiceOn.insuranceScope = [m](InsuranceScope s) { ui::launch(m->updateInsuranceScope(s), m); };
  practiceOn.ownLetterStationery = [m](bool b) { ui::launch(m->updateUsesOwnLetterStationery(b), m); };
  practiceOn.hideSenderLine = [m](bool b) { ui::launch(m->updateHideLetterSenderLine(b), m); };
  practiceOn.scanEngine = [m](PrescriptionScanEngine e) { ui::launch(m->updateScanEngine(e), m); };
  return practiceOn;
}

// One handler for each planning value; nothing is combined or checked here, the new value goes to
// the model as the control delivers it.
PlanningCallbacks planningCallbacks(OfficeViewModel* m) {
  PlanningCallbacks planningOn;
  planningOn.showWeekends = [m](bool b) { ui::launch(m->updateShowWeekends(b), m); };
  planningOn.showBreaksAsAbsence = [m](bool b) { ui::launch(m->updateShowBreaksAsAbsence(b), m); };
  planningOn.workingTimeApprovalRequired = [m](bool b) { ui::launch(m->updateWorkingTimeApprovalRequired(b), m); };
  planningOn.schedulingMode = [m](SchedulingMode s) { ui::launch(m->updateSchedulingMode(s), m); };
  planningOn.roomManagementEnabled = [m](bool b) { ui::launch(m->updateRoomManagementEnabled(b), m); };
  return planningOn;
}

// The federal state is optional and an empty one is passed on too, so a choice can also be taken
// back.
GkvBillingCallbacks gkvBillingCallbacks(OfficeViewModel* m) {
  GkvBillingCallbacks gkvOn;
  gkvOn.phase = [m](GkvBillingPhase p) { ui::launch(m->updateGkvBillingPhase(p), m); };
  gkvOn.state = [m](std::optional<GkvFederalState> s) { ui::launch(m->updateGkvState(s), m); };
  gkvOn.receiptTwice = [m](bool b) { ui::launch(m->updateCoPaymentReceiptDuplicate(b), m); };
  gkvOn.bundlePreview = [m](bool b) { ui::launch(m->updateGkvBundlePreview(b), m); };
  return gkvOn;
}

// The mode handler comes from the caller, since the patient section offers the same setting while
// booking is off. The other handlers are made here.
OnlineBookingCallbacks onlineBookingCallbacks(OfficeViewModel* m, std::function<void(OnlineBookingOption)> mode) {
  OnlineBookingCallbacks bookingOn;
  bookingOn.mode = std::move(mode);
  bookingOn.sameDay = [m](bool b) { ui::launch(m->updateOnlineBookingSameDay(b), m); };
  // Both ends of the window are passed in one call, and either may be missing. The limits below
  // are kept together in the same way.
  bookingOn.window = [m](std::optional<QString> from, std::optional<QString> until) {
    ui::launch(m->updateFirstAppointmentWindow(std::move(from), std::move(until)), m);
  };
  bookingOn.limits = [m](std::optional<qint64> perWeek, std::optional<qint64> gap) {
    ui::launch(m->updateOnlineBookingRules(perWeek, gap), m);
  };
  return bookingOn;
}

// The entered service is taken by value and moved on, so the call no longer depends on the draft,
// whose texts may change meanwhile.
AiServiceCallbacks aiServiceCallbacks(OfficeViewModel* m) {
  AiServiceCallbacks aiOn;
  aiOn.save = [m](AiServiceChoice c) { ui::launch(m->saveAiService(std::move(c)), m); };
  aiOn.test = [m] { ui::launch(m->testAiService(), m); };
  aiOn.switchOff = [m] { ui::launch(m->switchOffAiService(), m); };
  return aiOn;
}

// The sections in the arrangement's columns.
QWidget* sectionColumns(const SettingsArrangement& arrangement, const QMap<SettingsSectionId, QWidget*>& sections) {
  auto* out = new QWidget;
  out->setObjectName(QStringLiteral("office-settings-sections"));
  auto* row = new QHBoxLayout(out);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kSectionSpacing);
  // An empty column is left out: the other one then takes the whole width.
  for (const QList<SettingsSectionId>* column : {&arrangement.left, &arrangement.right}) {
    if (column->isEmpty()) continue;
    auto* c = new QWidget(out);
    // The loop runs over the addresses of the two lists, so comparing addresses tells which side
    // this is. The name stays with the side even when the other column is left out.
    c->setObjectName(column == &arrangement.left ? QStringLiteral("settings-column-left")
                                                 : QStringLiteral("settings-column-right"));
    QVBoxLayout* cl = columnLayout(c);
    // value() gives a null pointer for an id that is not in the map, so the arrangement has to be
    // made from the keys of this same map, as build does.
    for (SettingsSectionId id : *column) cl->addWidget(sections.value(id));
    // Pushes the cards to the top; otherwise the shorter column would spread its cards over the
    // height of the longer one.
    cl->addStretch(1);
    // An equal stretch factor gives both columns the same share of the width.
    row->addWidget(c, 1);
  }
  return out;
}

}  // namespace

// The content needs its object name before this call, because the scroll area's name is derived
// from it: "office-settings-content" gives "office-settings-contentScroll". The area takes
// ownership of the content.
QWidget* scrollingTabContent(QWidget* content) {
  auto* area = new QScrollArea;
  area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
  area->setWidget(content);
  // The content is given the viewport's width, so its resizeEvent hears of window changes and can
  // choose between one and two columns.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  // Has to come after setWidget, which switches the background fill of its widget on. In the other
  // order the content would cover what lies behind the tab.
  content->setAutoFillBackground(false);
  return area;
}

QWidget* notBuiltBody(const QString& key) {
  auto* body = new QWidget;
  body->setObjectName(key);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(8, 16, 8, 16);
  column->addWidget(new ui::BodyText(QString::fromUtf8(shell::kNotBuiltText), {}, body));
  column->addStretch(1);
  return body;
}

OfficeSettingsContent::OfficeSettingsContent(OfficeViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("office-settings-content"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(16, 16, 16, 16);
  // The panel keeps this function and calls it for each rebuild with the current query. As a child
  // of this widget it goes away along with it, so the captured pointer does not outlive its
  // object.
  panel_ = new SettingsSearchPanel([this](const QString& query) { return build(query); }, this);
  l->addWidget(panel_);
  l->addStretch(1);
}

void OfficeSettingsContent::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Asked once the tab is seen: a page built ahead asks nothing.
  if (aiAsked_) return;
  // Set before the request starts, so showing the tab again while the answer is pending does not
  // ask twice. A request that fails is not repeated by a later show either.
  aiAsked_ = true;
  ui::launch(model_.loadAiStatus(), &model_);
}

// Takes each new state but rebuilds only when a shown value differs, since a rebuild replaces the
// controls the user may be working in. The typed-text members follow first; they protect
// unfinished input themselves.
void OfficeSettingsContent::setState(const OfficeState& state) {
  const Office* office = state.office.get();
  const CalendarSettingsValues calendar = calendarSettingsValuesOf(office, state.slotLength);
  const std::optional<QString> brand = office ? office->brandColor : std::nullopt;
  const std::optional<QString> background = office ? office->bookingBackgroundColor : std::nullopt;
  // Must be worked out before follow() below, which overwrites the stored colours; afterwards the
  // comparison would never find a difference.
  const bool coloursChanged = !built_ || brand != colours_.storedBrand || background != colours_.storedBackground;
  colours_.follow(brand, background);
  const PracticePatientValues practice = practicePatientValuesOf(office);
  const PlanningValues planning = planningValuesOf(office);
  // The optional stands for the visibility of the section as well as for its values. A section
  // that appears or goes thus counts as a change in the comparison below, without a separate flag.
  const std::optional<GkvBillingValues> gkv =
      showsGkvBillingSection(office) ? std::optional<GkvBillingValues>(gkvBillingValuesOf(office)) : std::nullopt;
  const std::optional<OnlineBookingValues> booking = office && office->onlineBookingEnabled == true
                                                         ? std::optional<OnlineBookingValues>(onlineBookingValuesOf(office))
                                                         : std::nullopt;
  amounts_.follow(practice);
  std::optional<AiServiceStatus> ai;
  // The status is kept only for an administrator; for other users ai stays empty and build leaves
  // the section out.
  if (state.aiService && model_.isCurrentUserAdmin()) ai = state.aiService;
  // Skipped without a status, so the draft then keeps the texts it has.
  if (ai) aiDraft_.follow(*ai);
  // A setting that is to appear on this page has to be part of one of these values, or its change
  // would not cause a rebuild. built_ makes the first state go through even when it equals the
  // defaults.
  if (built_ && calendar == calendar_ && practice == practice_ && planning == planning_ && gkv == gkv_ &&
      booking == booking_ && ai == ai_ && !coloursChanged)
    return;
  ai_ = ai;
  calendar_ = calendar;
  practice_ = practice;
  planning_ = planning;
  gkv_ = gkv;
  booking_ = booking;
  const bool first = !built_;
  built_ = true;
  // The first content is built at once: there are no controls yet that a running event could be
  // using.
  if (first) {
    panel_->rebuild();
    return;
  }
  // After the event that brought the change: a click that took a typed
  // value (it left the field) goes on to the field it was made on, which
  // the new content then edits too.
  if (rebuildPosted_) return;
  // Several states can arrive before the event loop runs the posted call. They share one rebuild,
  // which shows the last of them because build reads the members and not a captured state.
  rebuildPosted_ = true;
  QPointer<OfficeSettingsContent> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // Cleared before rebuilding, so a state that changes something during the rebuild can post
        // the next one instead of being swallowed.
        self->rebuildPosted_ = false;
        self->panel_->rebuild();
      },
      Qt::QueuedConnection);
}

void OfficeSettingsContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The 32 are the left and right margins of 16 set in the constructor: a width of 1000 leaves 968
  // for the columns, and that is what gets compared. Changing the margins means changing this
  // number too.
  const bool wide = event->size().width() - 32 >= kTwoColumnWidth;
  // Rebuilds only when the threshold is crossed. While the window is dragged within one range, the
  // layout merely stretches the existing controls.
  if (wide != wide_) {
    wide_ = wide;
    panel_->rebuild();
  }
}

// Creates new widgets from the remembered values on every call and changes none of those values. A
// section without a match for the query comes back as null and is not entered in the map, so the
// columns hold only what the search leaves. The callbacks are made anew too and copied into the
// controls.
QWidget* OfficeSettingsContent::build(const QString& query) {
  OfficeViewModel* m = &model_;
  const CalendarSettingsCallbacks calendarOn = calendarCallbacks(m);
  const ColourSettingsCallbacks coloursOn = colourCallbacks(m);
  const PracticePatientCallbacks practiceOn = practicePatientCallbacks(m);
  const PlanningCallbacks planningOn = planningCallbacks(m);
  const GkvBillingCallbacks gkvOn = gkvBillingCallbacks(m);
  // Passes on the patient section's own mode handler, so the setting has one path to the model
  // wherever it is shown.
  const OnlineBookingCallbacks bookingOn = onlineBookingCallbacks(m, practiceOn.onlineBooking);

  QMap<SettingsSectionId, QWidget*> sections;
  // While booking is on, its section carries the mode and the row goes.
  if (QWidget* w = buildSettingsSection(kPracticePatientSectionFrame,
                                        practicePatientSettingsRows(practice_, amounts_, practiceOn, booking_.has_value()),
                                        query))
    sections.insert(SettingsSectionId::practicePatients, w);
  // The same condition decides above whether the patient section shows its own booking row, so the
  // mode is offered in one of the two places and not in both.
  if (booking_)
    if (QWidget* w = buildOnlineBookingSection(*booking_, bookingOn, query, patientWebAppAddress()))
      sections.insert(SettingsSectionId::onlineBooking, w);
  // The certificate card is attached only after the section has passed the search, so it appears
  // and disappears together with the section and is not searched for its own words.
  if (gkv_)
    if (QWidget* w = buildSettingsSection(kGkvBillingSectionFrame, gkvBillingSettingsRows(*gkv_, gkvOn), query))
      sections.insert(SettingsSectionId::gkvBilling, withGkvCertificateCard(w));
  if (QWidget* w = buildSettingsSection(kPlanningSectionFrame, planningSettingsRows(planning_, planningOn), query))
    sections.insert(SettingsSectionId::planning, w);
  if (QWidget* w = buildSettingsSection(kColourSectionFrame, colourSettingsRows(colours_, coloursOn), query))
    sections.insert(SettingsSectionId::colours, w);
  if (QWidget* w = buildSettingsSection(kCalendarSectionFrame, calendarSettingsRows(calendar_, calendarOn), query))
    sections.insert(SettingsSectionId::calendar, w);
  const AiServiceCallbacks aiOn = aiServiceCallbacks(m);
  // The draft is a member and is passed by reference, so an address typed before a rebuild is
  // still there afterwards and the save button reads the same texts.
  if (ai_)
    if (QWidget* w = buildSettingsSection(kAiServiceSectionFrame, aiServiceSettingsRows(*ai_, aiDraft_, aiOn), query))
      sections.insert(SettingsSectionId::aiService, w);
  // The questionnaire area's PIN card, while the search leaves it.
  SettingsRow pinWords;
  // The card is built elsewhere and has no rows here that could be searched. A row made only of
  // its words runs through the same filter as the others; it is never shown.
  pinWords.title = kQuestionnairePinKeywords.join(QLatin1Char(' '));
  if (!filterSettingsBySearch(query, {pinWords}, kQuestionnairePinKeywords).isEmpty())
    if (QWidget* w = shell::buildTabSlotOrNull(QStringLiteral("settings.questionnaire-pin"), nullptr)) {
      // The slot may have nothing to offer, in which case the pointer is null and no entry is
      // made, so no empty place is left in a column.
      sections.insert(SettingsSectionId::questionnairePin, w);
      shell::followViewPlace(w);  // where a window test finds the card
    }
  // Only two widths matter here: the threshold itself asks for the wide arrangement, 0 for the
  // narrow one. Passing the map's keys means that only sections that were really built are given a
  // place.
  arrangement_ = arrangeSettingsSections(wide_ ? kTwoColumnWidth : 0, sections.keys());

  return sectionColumns(arrangement_, sections);
}

// Both flags are part of the name, so each combination can be told apart: content without history
// gives "settings-tabs-true-false".
QString OfficeSettingsTabs::keyFor(bool withContent, bool withHistory) {
  return QStringLiteral("settings-tabs-%1-%2")
      .arg(withContent ? QStringLiteral("true") : QStringLiteral("false"),
           withHistory ? QStringLiteral("true") : QStringLiteral("false"));
}

// Tabs, views and keys are parallel lists, so every branch has to add exactly one entry to each.
// An entry missing from one list would pair the following tab with the wrong view or key.
OfficeSettingsTabs::OfficeSettingsTabs(OfficeViewModel& model, bool withContent, bool withHistory, QWidget* parent)
    : QWidget(parent) {
  setObjectName(keyFor(withContent, withHistory));
  ui::BackdropTabHeaderParams p;
  if (withContent) {
    // Created without a parent, because the scroll area takes it over. The pointer is kept so that
    // states can be passed on directly, past the area and the tab header.
    content_ = new OfficeSettingsContent(model);
    p.tabs << ui::SectionTab{QStringLiteral("Einstellungen"), kTuneIcon};
    p.views << scrollingTabContent(content_);
    p.tabKeys << QStringLiteral("allgemein");
  }
  if (withHistory) {
    p.tabs << ui::SectionTab{QStringLiteral("Historie"), kHistoryIcon};
    QWidget* history = shell::practiceChangeHistoryView();
    if (history) history->setObjectName(QStringLiteral("historie"));
    // The history view may be null; the replacement page then takes its place. Both carry the same
    // object name, so the tab is found in the same way in either case.
    p.views << (history ? history : notBuiltBody(QStringLiteral("historie")));
    p.tabKeys << QStringLiteral("historie");
  }
  p.backdropImage = QStringLiteral("assets/images/background/office.webp");
  p.pageKey = kPageKey;
  // The parameters are moved from here, so everything the header needs has to be filled in before
  // this line.
  tabs_ = new ui::BackdropTabHeader(std::move(p), this);
  tabs_->setObjectName(kPageKey);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(tabs_);
}

// Tabs that were built without the settings have no content to update, and the state is then
// ignored; the history gets nothing from here.
void OfficeSettingsTabs::setState(const OfficeState& state) {
  if (content_) content_->setState(state);
}

}  // namespace tolvane::practice
