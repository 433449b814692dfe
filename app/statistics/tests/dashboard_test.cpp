// The dashboard's memo and its lists from the appointment stream, and the
// page over it: a filter choice reaches the charts. Stream events arrive from the event loop, hence the
// processEvents calls.

#include "shell/scaffold/PatientMessaging.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "statistics/BodyMapOverlay.h"
#include "statistics/StatisticsCharts.h"
#include "statistics/StatisticsDashboardViewModel.h"
#include "statistics/StatisticsPage.h"
#include "statistics/WeeklyUtilisationChart.h"
#include "ui/page/PageTabs.h"
#include "ui/text/ThemedText.h"

#include "model/Patient.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// The clock handed to each dashboard, so that ranges and ages do not depend on the day of the test
// run. It is a Sunday, which matters for the weekly chart's position of today at the end.
const DateTime kNow = DateTime::local(2026, 5, 31, 15, 30);

// Builds one appointment with a patient of its own. The patient's id is ten times the
// appointment's, so mixing up the two ids shows in a comparison, and the e-mail address differs
// for each id, so no patient drops out of the selection as a duplicate. The patient turned 46 in
// the year of kNow. Postal code and position stay unset.
Shared<AppointmentWithDetails> item(qint64 id, const char* gender, const DateTime& start, const char* status = "planned",
                                    bool blocker = false, bool patientDeleted = false) {
  auto p = std::make_shared<Patient>();
  p->id = id * 10;
  p->gender = QString::fromUtf8(gender);
  p->birthDate = DateTime::local(1980, 1, 1);
  p->email = QStringLiteral("p%1@example.org").arg(id);
  p->firstName = QStringLiteral("P%1").arg(id);
  p->deleted = patientDeleted;
  auto a = std::make_shared<AppointmentWithDetails>();
  a->appointment.edit().id = id;
  a->appointment.edit().start = start;
  a->appointment.edit().status = QString::fromLatin1(status);
  a->appointment.edit().blocker = blocker;
  a->patient = p;
  return a;
}

// One row for each rule: 1 is recent and active, 2 is active but more than a year old, 3 was
// cancelled, 4 is a blocker, and 5 belongs to a deleted patient. The counts in the tests below
// follow from this mix, so a new row changes many of them.
AppointmentItems practice() {
  return AppointmentItems(QList<Shared<AppointmentWithDetails>>{
      item(1, "female", DateTime::local(2026, 5, 20, 9)),
      item(2, "male", DateTime::local(2025, 1, 5, 9)),
      item(3, "male", DateTime::local(2026, 5, 21, 9), "canceledByPatient"),
      item(4, "male", DateTime::local(2026, 5, 22, 9), "planned", true),
      item(5, "female", DateTime::local(2026, 5, 23, 9), "planned", false, true),
  });
}

TEST(StatisticsDashboardLists, KeepsActiveAndAllAppointmentsApart) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  // Loading ends with the first list of appointments; the other lists play no part in it here.
  EXPECT_TRUE(dashboard.isLoading());
  dashboard.setAppointments(practice());
  EXPECT_FALSE(dashboard.isLoading());
  QList<qint64> active, all;
  for (const auto& a : dashboard.activeAppointments()) active << a->appointment->id.value_or(0);
  for (const auto& a : dashboard.allAppointments()) all << a->appointment->id.value_or(0);
  // The cancelled appointment 3 is missing here but stays in the full list. The blocker and the
  // deleted patient's appointment are in neither.
  EXPECT_EQ(active, (QList<qint64>{1, 2}));
  EXPECT_EQ(all, (QList<qint64>{1, 2, 3}));
  // The first number counts the men, the second the women. The cancelled, blocked and deleted rows
  // add nobody.
  EXPECT_EQ(dashboard.genderCounts(), (GenderCounts{1, 1, 0}));
}

// The gender ring, the age bars and the e-mail selection share one pass over the filtered
// patients; under every kind of choice they must still give what each
// measure gives on its own over the active appointments.
TEST(StatisticsDashboardLists, SharedPatientPassMatchesEachMeasureAlone) {
  // The birthday is 1 June, the day after kNow, so each patient is a year younger than the
  // difference of the years: born in 1950 means 75 and not 76. An age worked out from the years
  // alone would put some of them into the wrong bar.
  auto aged = [](qint64 id, const char* gender, int birthYear, const DateTime& start) {
    auto a = item(id, gender, start);
    // The appointment hands out its patient as const. The cast is sound because item() created the
    // object as non-const, and the change comes before a dashboard sees the row.
    std::const_pointer_cast<Patient>(a->patient.shared())->birthDate = DateTime::local(birthYear, 6, 1);
    return a;
  };
  // On kNow the patients are 75, 35, 33, 81 and 5 years old, and two of the appointments lie more
  // than a year back, so each filter below keeps some rows and drops others.
  const AppointmentItems items(QList<Shared<AppointmentWithDetails>>{
      aged(1, "female", 1950, DateTime::local(2026, 5, 20, 9)), aged(2, "male", 1990, DateTime::local(2025, 1, 5, 9)),
      aged(3, "female", 1992, DateTime::local(2026, 4, 2, 9)), aged(4, "diverse", 1944, DateTime::local(2026, 5, 30, 9)),
      aged(5, "male", 2020, DateTime::local(2024, 2, 2, 9))});
  // The fields are age group, gender and time range, in this order. The last case sets all three
  // and leaves patient 1 alone: female, 75 years old, seen in May.
  const StatisticsFilters cases[] = {
      {},
      {StatisticsAgeGroup::age25to35, {}, {}},
      {{}, StatisticsGender::female, {}},
      {{}, {}, StatisticsTimeRange::last3Months},
      {StatisticsAgeGroup::age75to85, StatisticsGender::female, StatisticsTimeRange::last12Months},
  };
  for (const StatisticsFilters& f : cases) {
    // A new dashboard for each case, so no measure stored under an earlier filter can answer for
    // this one.
    StatisticsDashboardViewModel dashboard([] { return kNow; });
    dashboard.setAppointments(items);
    dashboard.setAgeGroup(f.ageGroup);
    dashboard.setGender(f.gender);
    dashboard.setTimeRange(f.timeRange);
    // The free functions on the right walk through the appointments by themselves, without the
    // memo or the shared pass. Both sides start from the same active appointments, so a difference
    // can come from the shared pass alone.
    EXPECT_EQ(dashboard.ageBars(), ageDistributionBars(dashboard.activeAppointments(), f, kNow));
    EXPECT_EQ(dashboard.genderCounts(), genderPatientCounts(dashboard.activeAppointments(), f, kNow));
    EXPECT_EQ(dashboard.emailSelection(), directEmailSelection(dashboard.activeAppointments(), f, kNow));
  }
}

// The other lists drop their deleted (and inactive) rows, and each update
// or tab choice empties the memo, so the tabs' figures follow the data.
TEST(StatisticsDashboardLists, OtherListsDropDeletedRowsAndEmptyTheMemo) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  dashboard.setAppointments(practice());
  Invoice paid;
  paid.id = 1;
  paid.status = QStringLiteral("paid");
  paid.totalCents = 1200;
  paid.createdAt = kNow.addDays(-2);
  // Copied from the paid invoice, so that the deleted mark is what keeps its 1200 cents out of the
  // sum.
  Invoice gone = paid;
  gone.id = 2;
  gone.deleted = true;
  dashboard.setInvoices({paid, gone});
  EXPECT_EQ(dashboard.invoices().size(), 1);
  EXPECT_EQ(dashboard.paidLast30Days(), 1200);
  // Asking for the sum has stored it under this name. The check further down, after the next
  // setInvoices, relies on it having been there.
  EXPECT_TRUE(dashboard.hasMeasure(QStringLiteral("paidLast30DaysCents")));
  // A paid invoice earned its dunning fee too, from the mirrored stages;
  // a deleted stage books nothing.
  InvoiceDunningStep fee;
  // The fee belongs to the invoice through its id: 1200 + 500 gives 1700 cents. With the deleted
  // stage it would be 2200. The new sum also shows that the stages emptied the memo, as 1200 was
  // stored before.
  fee.invoiceId = 1;
  fee.level = 2;
  fee.feeCents = 500;
  InvoiceDunningStep withdrawn = fee;
  withdrawn.deleted = true;
  dashboard.setDunningSteps({fee, withdrawn});
  EXPECT_EQ(dashboard.paidLast30Days(), 1700);
  // Takes the fee away again, so the figures below come from the invoices alone.
  dashboard.setDunningSteps({});

  Invoice open = paid;
  open.id = 3;
  open.status = QStringLiteral("open");
  // The new list replaces the old one and does not add to it. The stored sum must go, even though
  // the paid invoice is the same as before.
  dashboard.setInvoices({paid, open});
  EXPECT_FALSE(dashboard.hasMeasure(QStringLiteral("paidLast30DaysCents")));
  EXPECT_EQ(dashboard.openReceivableTotal(), (AmountAndCount{1200, 1}));
  // The rule maps an invoice id to the cents already received. 200 of the 1200 for invoice 3 leave
  // 1000 open, and the invoice still counts as one. The total was asked for just before, so
  // setting the rule has to empty the memo too.
  dashboard.setReceivedCentsRule([](const QList<BankTransaction>&) { return QHash<qint64, qint64>{{3, 200}}; });
  EXPECT_EQ(dashboard.openReceivableTotal(), (AmountAndCount{1000, 1}));

  TherapistWithDetails active, inactive, deleted;
  active.therapist.id = 1;
  inactive.therapist.id = 2;
  inactive.therapist.active = false;
  deleted.therapist.id = 3;
  deleted.therapist.deleted = true;
  // Both the inactive and the deleted therapist drop out; either mark alone is enough.
  dashboard.setTherapists({active, inactive, deleted});
  ASSERT_EQ(dashboard.therapists().size(), 1);

  WaitlistEntry waiting;
  waiting.createdAt = kNow.addDays(-1);
  WaitlistEntry removed = waiting;
  removed.deleted = true;
  dashboard.setWaitlist({waiting, removed});
  // This also stores the waitlist figures, which the change of range on the next line must throw
  // away.
  EXPECT_EQ(dashboard.waitlistSummary().waitingCount, 1);
  // The choice has to differ from the twelve months a dashboard starts with; an equal one would
  // change nothing and leave the memo full.
  dashboard.setOperationsRange(StatisticsTimeRange::all);
  EXPECT_FALSE(dashboard.hasMeasure(QStringLiteral("waitlistStatistics")));
  dashboard.setFinanceRange(FinanceTimeRange::months3);
  // One entry for each month of the range, although the list holds invoices from a single month.
  EXPECT_EQ(dashboard.revenueByMonth().size(), 3);
}

// The catchment card shows the placeholder until a patient of the
// selection has a position, then the map with that patient's heat.
TEST(StatisticsPageWiring, TheCatchmentMapComesWithTheFirstPatientPosition) {
  auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
  StatisticsPage page(dashboard, {true, false}, false);
  // The test data folder comes in as a string macro from the build and is joined to the file name
  // when compiling.
  page.setOfflineMapData(loadOfflineMapData(QStringLiteral(TOLVANE_TEST_DATA "/map_states.json"),
                                            QStringLiteral(TOLVANE_TEST_DATA "/map_cities.json")));
  // None of these patients has a position, so the map is not even built and its accessor gives
  // null.
  dashboard->setAppointments(practice());
  EXPECT_EQ(page.catchmentMap(), nullptr);
  EXPECT_FALSE(page.catchmentPlaceholder()->isHidden());
  auto located = item(9, "female", DateTime::local(2026, 5, 25, 9));
  // A position is one text, latitude before longitude. It has to be set before the list goes to
  // the dashboard, which takes over the row as it is then.
  std::const_pointer_cast<Patient>(located->patient.shared())->location = QStringLiteral("48.78,9.18");
  dashboard->setAppointments(AppointmentItems(QList<Shared<AppointmentWithDetails>>{located}));
  ASSERT_NE(page.catchmentMap(), nullptr);
  EXPECT_TRUE(page.catchmentPlaceholder()->isHidden());
  // The map stays centred on the practice's position, here the default as no office is set, and
  // does not move to the patient.
  EXPECT_EQ(page.catchmentMap()->centre(), kDefaultMapCentre);

  // The map's card has no head: its name stands in a label over the map.
  for (const ui::SmallTitleText* heading : page.findChildren<ui::SmallTitleText*>())
    EXPECT_FALSE(heading->text() == QStringLiteral("Einzugsgebiet der Praxis") && heading->isVisibleTo(&page))
        << "a heading above the map";
  // Found by object name, as the label has no accessor on the map. Renaming it in the map breaks
  // this test.
  const QWidget* label = page.catchmentMap()->findChild<QWidget*>(QStringLiteral("statistics-catchment-label"));
  ASSERT_NE(label, nullptr);
  QStringList texts;
  for (const QLabel* l : label->findChildren<QLabel*>()) texts << l->text();
  EXPECT_EQ(texts, (QStringList{"Einzugsgebiet der Praxis", "Patienten nach Region"}));
}

// Without the map data the card says so and lists what it can: the
// patients per postal-code area; with positions but no map, the same.
TEST(StatisticsPageWiring, WithoutMapDataTheCatchmentCardSaysSoAndCountsThePostalAreas) {
  // Pass null as the location to leave the position unset; the postal code may be empty or
  // malformed.
  const auto withZip = [](qint64 id, const char* zip, const char* location) {
    auto a = item(id, "female", DateTime::local(2026, 5, 25, 9));
    auto* patient = std::const_pointer_cast<Patient>(a->patient.shared()).get();
    patient->zip = QString::fromUtf8(zip);
    if (location) patient->location = QString::fromUtf8(location);
    return a;
  };
  // 70173 and 70180 share the area 70. 01067 must keep its leading zero, so the codes are handled
  // as text. "7O17X" has a letter O as its second character and counts nowhere, nor does the empty
  // code. The second patient has a position, which without map data still brings no map.
  const QList<Shared<AppointmentWithDetails>> items{withZip(1, "70173", nullptr), withZip(2, "70180", "48.78,9.18"),
                                                    withZip(3, "01067", nullptr), withZip(4, "7O17X", nullptr),
                                                    withZip(5, "", nullptr)};
  auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
  StatisticsPage page(dashboard, {true, false}, false);
  page.setOfflineMapData(std::nullopt);
  dashboard->setAppointments(AppointmentItems(items));
  EXPECT_EQ(page.catchmentMap(), nullptr) << "no map without its data";
  EXPECT_FALSE(page.catchmentPlaceholder()->isHidden());
  // The card's text must be about the missing map and not the general one for no data, as there
  // are patients to count.
  EXPECT_EQ(page.catchmentNote()->text(), catchmentWithoutMapText(true, true));
  EXPECT_NE(page.catchmentNote()->text(), QString::fromUtf8(kNoDataText));
  // The larger area comes first, so 70 stands before 01, and a count of one takes the singular.
  EXPECT_EQ(page.catchmentAreas()->text(), QStringLiteral("PLZ 70…: 2 Patienten\nPLZ 01…: 1 Patient"));

  QList<Shared<Patient>> patients;
  for (const auto& a : items) patients << a->patient;
  // The count on its own, without the page, gives the same areas in the same order.
  EXPECT_EQ(postalAreaCounts(patients), (QList<PostalAreaCount>{{"70", 2}, {"01", 1}}));
}

// Ends without ever suspending. The rows come by value, so the coroutine has its own copy even if
// the caller's variable changes later.
QCoro::Task<Json> answerRows(Json rows) { co_return rows; }
QCoro::Task<Json> failRead() {
  throw std::runtime_error("offline");
  // Never reached, but its co_return makes this function a coroutine. Without it the exception
  // would leave at the call; with it the exception sits in the returned task and comes out when
  // the task is awaited, as for a real failed read.
  co_return Json();
}

// The practice's position follows its postal code through the geocache:
// each new code is read once, a code without a usable row and a failed
// read keep the last position.
TEST(StatisticsDashboardLists, PracticeLocationFollowsThePostalCode) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  QStringList asked;
  // Latitude as text and longitude as a number: both forms must be read.
  Json answer = Json::array({Json{{"latitude", "48.7758"}, {"longitude", 9.1829}}});
  bool fail = false;
  // Refers to the local variables, so changing answer or fail below changes what later reads
  // return.
  dashboard.setGeocacheReader([&](QString zip) {
    asked << zip;
    return fail ? failRead() : answerRows(answer);
  });
  EXPECT_EQ(dashboard.practiceLocation(), kDefaultMapCentre);
  // The blanks around the code are cut off before the lookup, as the list of asked codes shows.
  dashboard.setOffice(QStringLiteral(" 70173 "), SchedulingMode::fixed);
  QCoreApplication::processEvents();
  EXPECT_EQ(dashboard.practiceLocation(), (GeoPosition{48.7758, 9.1829}));
  // The scheduling mode changes but the code does not, so no second read may follow.
  dashboard.setOffice(QStringLiteral("70173"), SchedulingMode::roster);
  // From here on the geocache knows no row: 10115 is asked for, finds nothing and leaves the
  // position alone.
  answer = Json::array();
  dashboard.setOffice(QStringLiteral("10115"), SchedulingMode::fixed);
  // The read for 80331 ends in an exception, which must not reach the caller of setOffice or reset
  // the position.
  fail = true;
  dashboard.setOffice(QStringLiteral("80331"), SchedulingMode::fixed);
  QCoreApplication::processEvents();
  // Three reads for four calls.
  EXPECT_EQ(asked, (QStringList{"70173", "10115", "80331"}));
  EXPECT_EQ(dashboard.practiceLocation(), (GeoPosition{48.7758, 9.1829}));
}

TEST(StatisticsDashboardMemo, ComputesOnceUntilAnEmissionOrAChoice) {
  StreamController<AppointmentItems> appointments;
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  dashboard.listenToAppointments(appointments.stream());
  int computed = 0;
  auto measure = [&] {
    // Returns the running count as the measured value, so the result tells which computation it
    // came from: the same number again means it was taken from the memo. genderCounts() stores its
    // result under this name as well, so this test leaves that method alone.
    return dashboard.statisticsMeasure<int>(QStringLiteral("genderPatientCounts"), [&] { return ++computed; });
  };
  EXPECT_EQ(measure(), 1);
  EXPECT_EQ(measure(), 1) << "a memo hit";
  appointments.add(practice());
  // The stream delivers through the event loop; without this the memo would still hold the old
  // value.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dashboard.hasMeasure(QStringLiteral("genderPatientCounts")));
  EXPECT_EQ(measure(), 2) << "an emission empties the memo";
  EXPECT_EQ(measure(), 2);
  dashboard.setTimeRange(StatisticsTimeRange::last30Days);
  EXPECT_EQ(measure(), 3) << "a choice empties the memo";
  // Two choices with no question in between cost one computation, not two: a choice merely empties
  // the memo, and the next question fills it.
  dashboard.setGender(StatisticsGender::male);
  dashboard.setAgeGroup(StatisticsAgeGroup::age35to45);
  EXPECT_EQ(measure(), 4);
  // A stored empty value is a hit too.
  int emptyComputed = 0;
  // The measure yields an empty optional. The memo must tell a stored empty value from a missing
  // entry, otherwise such a measure would be computed again at each question.
  auto empty = [&] {
    return dashboard.statisticsMeasure<std::optional<int>>(QStringLiteral("smallBusinessUsage"), [&] {
      ++emptyComputed;
      return std::optional<int>();
    });
  };
  empty();
  empty();
  EXPECT_EQ(emptyComputed, 1);
  // After this the emission below must neither reach the dashboard nor empty its memo, so the
  // stored 4 comes back.
  dashboard.dispose();
  appointments.add(practice());
  QCoreApplication::processEvents();
  EXPECT_EQ(measure(), 4) << "after disposal no emission reaches the dashboard";
}

// An update that changes nothing keeps the computed measures and tells the
// page nothing; a real change empties the memo and tells it once. (A list
// of table rows read afresh counts as new, by the record rules.)
TEST(StatisticsDashboardMemo, AnUnchangedUpdateKeepsTheMemoAndTellsNobody) {
  // Built once and shared by all cases, as a second call of practice() would create new row
  // objects and count as a change.
  const AppointmentItems rows = practice();
  struct Case {
    const char* name;
    std::function<void(StatisticsDashboardViewModel&)> update;
  };
  // Each update repeats what the dashboard already has: the starting values for the filters and
  // the two ranges, the rows and the office set in the loop, and no chart. If a starting value
  // changes, its case here has to follow.
  const Case cases[] = {
      {"the same appointments", [&rows](StatisticsDashboardViewModel& d) { d.setAppointments(rows); }},
      {"the same time range", [](StatisticsDashboardViewModel& d) { d.setTimeRange(std::nullopt); }},
      {"the same gender", [](StatisticsDashboardViewModel& d) { d.setGender(std::nullopt); }},
      {"the same age group", [](StatisticsDashboardViewModel& d) { d.setAgeGroup(std::nullopt); }},
      {"the same operations range",
       [](StatisticsDashboardViewModel& d) { d.setOperationsRange(StatisticsTimeRange::last12Months); }},
      {"the same finance range", [](StatisticsDashboardViewModel& d) { d.setFinanceRange(FinanceTimeRange::months12); }},
      {"the same office", [](StatisticsDashboardViewModel& d) { d.setOffice(QStringLiteral("89073"), SchedulingMode::fixed); }},
      {"no chart to remove", [](StatisticsDashboardViewModel& d) { d.removeCustomChart(); }},
  };
  for (const Case& c : cases) {
    StatisticsDashboardViewModel dashboard([] { return kNow; });
    dashboard.setAppointments(rows);
    dashboard.setOffice(QStringLiteral("89073"), SchedulingMode::fixed);
    // Fills the memo, so there is something that an unchanged update could wrongly throw away.
    const GenderCounts counts = dashboard.genderCounts();
    // Serves as the context of the connection. It is declared after told and so ends before it,
    // taking the connection along.
    QObject listener;
    int told = 0;
    QObject::connect(&dashboard, &StatisticsDashboardViewModel::changed, &listener, [&told] { ++told; });
    c.update(dashboard);
    EXPECT_EQ(told, 0) << c.name;
    EXPECT_TRUE(dashboard.hasMeasure(QStringLiteral("genderPatientCounts"))) << c.name;
    // The counterpart with a real change: it proves that the listener is connected and that the
    // memo can be emptied, without which the two checks above would show little.
    dashboard.setTimeRange(StatisticsTimeRange::last3Months);
    EXPECT_EQ(told, 1) << c.name;
    // Must be checked before genderCounts() is called again, as that call stores the measure anew.
    EXPECT_FALSE(dashboard.hasMeasure(QStringLiteral("genderPatientCounts"))) << c.name;
    EXPECT_NE(dashboard.genderCounts(), counts) << c.name;
  }
}

TEST(StatisticsDashboardMemo, FilterChoiceChangesTheMeasuresItFeeds) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  dashboard.setAppointments(practice());
  EXPECT_EQ(dashboard.genderCounts(), (GenderCounts{1, 1, 0}));
  // The man's one appointment was in January 2025, so the shorter range leaves the woman of May
  // 2026, in the ring as in the e-mail selection.
  dashboard.setTimeRange(StatisticsTimeRange::last3Months);
  EXPECT_EQ(dashboard.genderCounts(), (GenderCounts{0, 1, 0}));
  EXPECT_EQ(dashboard.emailSelection().size(), 1);
}

// The widths 360 and 250 are the lowest at which the longer text still appears; one pixel less
// gives the next shorter one. The number stays in all three texts.
TEST(StatisticsEmailButton, TextFollowsTheWidthAndTheReasonItIsOff) {
  struct Case {
    int width;
    const char* text;
  } cases[] = {{360, "E-Mail an Auswahl schicken (7)"}, {359, "E-Mail an Auswahl (7)"},
               {250, "E-Mail an Auswahl (7)"},          {249, "E-Mail (7)"}};
  for (const Case& c : cases) EXPECT_EQ(selectionEmailButtonText(c.width, 7), QString::fromUtf8(c.text));
  EXPECT_TRUE(selectionEmailBlockedReason(false, 5)->startsWith(QStringLiteral("Der Nachrichtenversand ist deaktiviert")));
  EXPECT_TRUE(selectionEmailBlockedReason(true, 0)->startsWith(QStringLiteral("Erst Patienten über die Filter")));
  // No value means that nothing stands in the way and the button can be used; one selected patient
  // is enough.
  EXPECT_EQ(selectionEmailBlockedReason(true, 1), std::nullopt);
}

TEST(StatisticsPageWiring, FeedbackOpensTheHelpCentresFeedbackFormFromThisScreen) {
  std::optional<shell::HelpOpenRequest> opened;
  // The opener is shared by the whole program and this one writes into a local variable, so it is
  // replaced by an empty one at the end of the test. The inner block makes sure that the page is
  // gone by then.
  shell::setHelpAssistantOpener([&opened](shell::HelpOpenRequest request) -> QCoro::Task<void> {
    opened = std::move(request);
    co_return;
  });
  {
    auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
    StatisticsPage page(dashboard, {true, true}, true);
    QPushButton* feedback = nullptr;
    // The button has no accessor on the page and is found by its text.
    for (QPushButton* b : page.findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Feedback")) feedback = b;
    ASSERT_NE(feedback, nullptr);
    feedback->click();
    // The click starts a coroutine, whose steps may need a few rounds of the event loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(opened.has_value()) << "the button reached the help centre";
    EXPECT_TRUE(opened->flag) << "it opens on the feedback form";
    // Has to be compared while the page still lives, hence inside the block.
    EXPECT_EQ(opened->context.data(), &page);
    EXPECT_FALSE(opened->roleText.isEmpty());
  }
  shell::setHelpAssistantOpener({});
}

TEST(StatisticsPageWiring, AChoiceInTheFilterBarReachesTheCharts) {
  auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
  StatisticsPage page(dashboard, {true, true}, true);
  EXPECT_EQ(page.tabLabels().size(), 3);
  ASSERT_NE(page.emailButton(), nullptr);
  dashboard->setAppointments(practice());
  EXPECT_TRUE(page.loadingCard()->isHidden());
  // A gender without patients gets no section: the counts 1, 1 and 0 give two.
  EXPECT_EQ(page.genderChart()->sections().size(), 2);
  EXPECT_TRUE(page.emailButton()->isEnabled());

  QComboBox* gender = page.genderChoice();
  const int female = gender->findText(QStringLiteral("Weiblich"));
  // findText gives -1 for a missing text, which must not go on to setCurrentIndex, where it would
  // clear the choice.
  ASSERT_GE(female, 0);
  gender->setCurrentIndex(female);
  // QComboBox sends activated when a user picks an entry, not for setCurrentIndex, so the test
  // sends it by hand.
  Q_EMIT gender->activated(female);
  EXPECT_EQ(dashboard->filters().gender, StatisticsGender::female);
  ASSERT_EQ(page.genderChart()->sections().size(), 1);
  EXPECT_EQ(page.genderChart()->sections()[0].title, QStringLiteral("Weiblich 100%"));
  int counted = 0;
  for (const AgeBar& b : page.ageChart()->bars()) counted += b.count;
  // The sum over all bars, so the check does not depend on which age bar the patient falls into.
  EXPECT_EQ(counted, 1);
  EXPECT_TRUE(page.emailButton()->text().endsWith(QStringLiteral("(1)")));
}

// A narrow window stacks the filter bar and the three cards of the first
// tab; the e-mail button's text follows the room it has after each resize.
TEST(StatisticsPageWiring, ANarrowWindowStacksTheFilterBarAndTheDemographicCards) {
  auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
  StatisticsPage page(dashboard, {true, true}, true);
  dashboard->setAppointments(practice());
  // The compared widgets have different parents, so their own coordinates do not fit together; all
  // are converted to those of the page.
  const auto top = [&page](const QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).y(); };
  const auto bottom = [&](const QWidget* w) { return top(w) + w->height(); };
  const auto left = [&page](const QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).x(); };
  // The new size reaches the nested layouts through events, hence a few rounds before anything is
  // measured.
  const auto settle = [&page](int width) {
    page.resize(width, 1000);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  // Shown for real, as Qt puts off the layout of a hidden window.
  page.show();
  ASSERT_NE(page.emailButton(), nullptr);
  const int selected = int(dashboard->emailSelection().size());
  ASSERT_GT(selected, 0);

  settle(1400);
  // One row: the choices and the button side by side, each a quarter of
  // the bar (about 330 px here), the three cards beside each other.
  EXPECT_EQ(top(page.ageGroupChoice()), top(page.timeRangeChoice()));
  EXPECT_LT(left(page.ageGroupChoice()), left(page.genderChoice()));
  EXPECT_LT(left(page.timeRangeChoice()), left(page.emailButton()));
  // At about 330 px the button lies between the limits 250 and 360, so it takes the middle text.
  EXPECT_EQ(page.emailButton()->text(), QStringLiteral("E-Mail an Auswahl (%1)").arg(selected));
  // The age chart begins above the lower edge of the body map, so the two share a row.
  EXPECT_LT(top(page.ageChart()), bottom(page.bodyMap()));
  EXPECT_LT(left(page.bodyMap()), left(page.ageChart()));
  EXPECT_LT(left(page.ageChart()), left(page.genderChart()));
  EXPECT_NEAR(page.ageChart()->width(), page.genderChart()->width(), 2) << "the two charts share the rest equally";

  settle(700);
  // One under the other: the button takes the bar's width.
  EXPECT_LT(bottom(page.ageGroupChoice()), top(page.genderChoice()) + 1);
  // Less than top + 1 in whole pixels means that the widgets may touch but not overlap.
  EXPECT_LT(bottom(page.genderChoice()), top(page.timeRangeChoice()) + 1);
  EXPECT_LT(bottom(page.timeRangeChoice()), top(page.emailButton()) + 1);
  // With the whole width of the bar the button passes 360 px and has room for the long text,
  // although the window is narrower than before.
  EXPECT_EQ(page.emailButton()->text(), QStringLiteral("E-Mail an Auswahl schicken (%1)").arg(selected));
  EXPECT_GE(top(page.ageChart()), bottom(page.bodyMap()));
  EXPECT_GE(top(page.genderChart()), bottom(page.ageChart()));
  // The charts stretch over the section, the body map stands in its middle.
  EXPECT_GT(page.ageChart()->width(), page.bodyMap()->width());
  const int mapMiddle = left(page.bodyMap()) + page.bodyMap()->width() / 2;
  const int chartMiddle = left(page.ageChart()) + page.ageChart()->width() / 2;
  // The tolerance leaves room for margins and rounding between the two middles.
  EXPECT_NEAR(mapMiddle, chartMiddle, 24);
  // A picture for looking at; nothing is compared with it, and whether it was saved does not
  // affect the test.
  page.grab().save(QDir::temp().filePath(QStringLiteral("statistics_first_tab_narrow.png")));
  // Back to the wide window: the stacking must undo itself and not just happen once.
  settle(1400);
  EXPECT_EQ(top(page.ageGroupChoice()), top(page.timeRangeChoice()));
  EXPECT_EQ(page.emailButton()->text(), QStringLiteral("E-Mail an Auswahl (%1)").arg(selected));
  page.grab().save(QDir::temp().filePath(QStringLiteral("statistics_first_tab_wide.png")));
}

TEST(StatisticsPageWiring, TheEmailButtonHandsTheSelectionAndItsLabelsToTheComposer) {
  std::optional<shell::SelectionMailOrder> order;
  // Registered for the whole program and writing into a local variable, so it is taken out again
  // at the end, after the page has gone.
  shell::registerSelectionMailComposer(
      [&order](QWidget*, const shell::SelectionMailOrder& o) { order = o; });
  {
    auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
    StatisticsPage page(dashboard, {true, true}, true);
    dashboard->setAppointments(practice());
    // One filter is set and one is left open, to see both kinds of label: the chosen name, and
    // "Alle" where there is no choice.
    dashboard->setGender(StatisticsGender::female);
    ASSERT_NE(page.emailButton(), nullptr);
    page.emailButton()->click();
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->genderLabel, QStringLiteral("Weiblich"));
    EXPECT_EQ(order->ageGroupLabel, QStringLiteral("Alle"));
    ASSERT_EQ(order->patients.size(), dashboard->emailSelection().size());
    // The order carries the patients themselves, the dashboard pointers to them; the ids show that
    // they are the same people.
    EXPECT_EQ(order->patients.value(0).id, dashboard->emailSelection().value(0)->id);
  }
  shell::registerSelectionMailComposer({});
}

TEST(StatisticsCharts, EmptyChartsDrawNoBarsOrRing) {
  // An empty age chart paints only the placeholder text: the bar colour
  // appears nowhere.
  AgeBarChart chart;
  chart.resize(400, 368);
  // A bar with the count 0 is still a bar in the list, yet the chart has to treat this as empty.
  chart.setBars({{QStringLiteral("0-4"), 0}});
  QImage empty(chart.size(), QImage::Format_ARGB32);
  // A new QImage has undefined pixels, which could match the bar colour by chance.
  empty.fill(Qt::white);
  chart.render(&empty);
  chart.setBars({{QStringLiteral("0-4"), 3}});
  QImage full(chart.size(), QImage::Format_ARGB32);
  full.fill(Qt::white);
  chart.render(&full);
  // Has to equal the chart's bar colour exactly. If the chart's colour changed, the first check
  // would pass without meaning; the second one, with a filled chart, would then fail and show it.
  const QColor bar(0x4F, 0xA5, 0x71);
  auto hasBar = [&](const QImage& img) {
    // Looking at every second pixel both ways is enough: a filled area two pixels wide and high
    // cannot slip through.
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2)
        if (img.pixelColor(x, y) == bar) return true;
    return false;
  };
  EXPECT_FALSE(hasBar(empty));
  EXPECT_TRUE(hasBar(full));
}

// The "Finanzen" label carries its badge while the small-business limit is
// near, in every tab strip the frame shows, and loses it again.
TEST(StatisticsPageWiring, TheFinanceTabBadgeFollowsTheSmallBusinessWarning) {
  auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
  StatisticsPage page(dashboard, {true, false}, false);
  page.resize(1200, 800);
  Prescription orphan;
  // The appointments below name this id, which ties their price to a prescription of the type
  // "orphan".
  orphan.id = 7;
  orphan.type = QStringLiteral("orphan");
  dashboard->setPrescriptions({orphan});
  const auto withPrice = [](qint64 cents) {
    // item() returns the row as const; it was created as non-const, so it may be changed here
    // before the dashboard gets it.
    auto a = std::const_pointer_cast<AppointmentWithDetails>(item(1, "female", DateTime::local(2026, 5, 20, 9), "completed"));
    a->appointment.edit().prescriptionId = 7;
    Treatment t;
    t.priceCents = cents;
    a->treatments << t;
    return AppointmentItems(QList<Shared<AppointmentWithDetails>>{a});
  };
  const auto badges = [&page] {
    QList<std::optional<ui::NavBadge>> out;
    // Reads the third tab of each strip. value() gives an entry without a badge if a strip has
    // fewer tabs, so the test then fails in the check and does not crash.
    for (ui::PageTabStrip* strip : page.findChildren<ui::PageTabStrip*>()) out << strip->tabs().value(2).badge;
    return out;
  };
  // 2450000 cents are 24,500 euros, the smallest amount that brings the badge; one cent less,
  // further down, takes it away.
  dashboard->setAppointments(withPrice(2450000));
  // Without a strip the loop below would check nothing and pass.
  ASSERT_FALSE(badges().isEmpty());
  for (const auto& badge : badges()) {
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->count, 1);
    EXPECT_EQ(badge->message, std::optional<QString>(QString::fromUtf8(kSmallBusinessTabBadgeText)));
  }
  dashboard->setAppointments(withPrice(2449999));
  for (const auto& badge : badges()) EXPECT_FALSE(badge);
}

// The weekly card: the placeholder while no week has working time, else
// the chart; the chart's label and axis rules.
TEST(WeeklyUtilisationCard, PlaceholderUntilWorkingTimeThenTheChart) {
  auto* dashboard = new StatisticsDashboardViewModel([] { return kNow; });
  StatisticsPage page(dashboard, {false, false}, false);
  // Appointments alone are not enough: without working hours there is nothing to measure them
  // against.
  dashboard->setAppointments(practice());
  EXPECT_FALSE(page.weeklyPlaceholder()->isHidden());
  EXPECT_TRUE(page.weeklyChart()->isHidden());
  TherapistWithDetails t;
  t.therapist.id = 1;
  t.therapist.active = true;
  TherapistWorkingHours h;
  h.therapistId = 1;
  h.weekday = 0;
  // Four hours on one weekday are enough to bring the chart.
  h.startTime = TimeOfDay{8, 0};
  h.endTime = TimeOfDay{12, 0};
  t.workingHours << h;
  dashboard->setTherapists({t});
  EXPECT_TRUE(page.weeklyPlaceholder()->isHidden());
  EXPECT_FALSE(page.weeklyChart()->isHidden());
  EXPECT_FALSE(page.weeklyChart()->points().isEmpty());
}

// The theme's text styles set pixel sizes: the axis labels' smaller font
// is made from such a font without asking Qt for a negative point size
// (the test main fails a test on that warning).
TEST(WeeklyUtilisationCard, TheAxisFontOfAPixelSizedFontIsSmallerAndValid) {
  WeeklyUtilisationChart chart;
  QFont pixels = chart.font();
  // A font set in pixels reports a point size of -1, so taking a few points off that value would
  // give a negative size.
  pixels.setPixelSize(14);
  chart.setFont(pixels);
  // The fields are the start of the week, the percentage, the working minutes and the booked
  // minutes: 420 of 480 is 87.5 percent, 192 of 480 is 40.
  chart.setPoints({{DateTime::local(2026, 5, 18), 87.5, 480, 420}, {DateTime::local(2026, 5, 25), 40, 480, 192}}, kNow);
  chart.resize(440, 220);
  // grab() runs the paint code, which is where the axis font is made.
  const QImage drawn = chart.grab().toImage();
  EXPECT_FALSE(drawn.isNull());
}

TEST(WeeklyUtilisationCard, AxisLabelsAndTooltip) {
  // The axis never ends below 100, even without data. Above that it goes up to the next full ten,
  // from 101 to 110, while 120 is already one and stays.
  EXPECT_EQ(weeklyChartYMax({}), 100);
  EXPECT_EQ(weeklyChartYMax({WeeklyUtilizationPoint{kNow, 101}, WeeklyUtilizationPoint{kNow, 40}}), 110);
  EXPECT_EQ(weeklyChartYMax({WeeklyUtilizationPoint{kNow, 120}}), 120);
  // 20 weeks on 440 px: 10 slots, every second week, the last always and
  // the one just before it left out.
  EXPECT_EQ(weeklyLabelIndices(20, 440), (QList<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 19}));
  EXPECT_EQ(weeklyLabelIndices(1, 440), QList<int>{0});
  // Even with room for hardly any label, the first and the last week keep theirs.
  EXPECT_EQ(weeklyLabelIndices(3, 10), (QList<int>{0, 2}));
  // The week is named by its first day, and the booked minutes stand before the working minutes,
  // the reverse of the field order.
  EXPECT_EQ(weeklyPointTooltip({DateTime::local(2026, 5, 18), 87.5, 480, 420}),
            QStringLiteral("18.05: 87.5%\n420 / 480 Min"));
  const QList<WeeklyUtilizationPoint> weeks = {{DateTime::local(2026, 5, 18), 0, 0, 0},
                                               {DateTime::local(2026, 5, 25), 0, 0, 0}};
  // The unit is one week: kNow is a Sunday, six days after the Monday of the second week (index
  // 1), so 1 + 6/7. The time of day does not count, or 15:30 would move it further.
  EXPECT_EQ(weeklyTodayPosition(weeks, kNow), std::optional<double>(1 + 6.0 / 7.0));
  // The Monday after the last week lies outside the chart, so there is no position and no line for
  // today.
  EXPECT_EQ(weeklyTodayPosition(weeks, DateTime::local(2026, 6, 1, 9)), std::nullopt);
}

}  // namespace
}  // namespace tolvane::statistics
