// The custom chart: entries computed from a description over small lists,
// the value texts, and the dashboard's question flow against a scripted
// chart service and against the local backend, which has no chart service.

#include "../../data/tests/RepositoryFixture.h"
#include "FakeAiService.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"
#include "statistics/ChartKit.h"
#include "statistics/CustomChart.h"
#include "statistics/CustomChartCard.h"
#include "statistics/StatisticsDashboardViewModel.h"
#include "statistics/StatisticsPage.h"
#include "statistics/StatisticsTabs.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// The clock for all tests here. It is a Sunday and the last day of May, so 30 days back is still 1
// May, and a birthday on 1 June is still one day away. The expected ages, month slots and ranges
// below rest on this date; moving it means working them out again.
const DateTime kNow = DateTime::local(2026, 5, 31, 15, 30);

// Sets just the fields that each test needs; ageThresholds, monthsBack and statusFilter keep the
// defaults of ChartSpec until a test sets them on the result. The texts are read as Latin-1, so
// pass plain ASCII keys.
ChartSpec description(const char* source, const char* dimension, const char* measure = "count") {
  ChartSpec s;
  s.title = QStringLiteral("KI-Chart");
  s.chartType = QStringLiteral("pie");
  s.source = QString::fromLatin1(source);
  s.dimension = QString::fromLatin1(dimension);
  s.measure = QString::fromLatin1(measure);
  return s;
}

// The city and the birth date stay empty unless given, which is how the tests build the unknown
// cases.
Patient patient(qint64 id, std::optional<QString> city = std::nullopt, std::optional<DateTime> born = std::nullopt) {
  Patient p;
  p.id = id;
  p.city = std::move(city);
  p.birthDate = born;
  p.createdAt = DateTime::local(2026, 1, 1);
  return p;
}

// The amount is in cents and may be negative, as for a cancellation, which is marked by the type
// "storno" and not by its status.
Invoice invoice(qint64 cents, const char* status, const DateTime& created, const char* type = "prescription") {
  Invoice i;
  i.totalCents = cents;
  i.status = QString::fromLatin1(status);
  i.type = QString::fromLatin1(type);
  i.createdAt = created;
  return i;
}

// The prescription id links the appointment to a prescription for the average measure; without one
// it belongs to none.
Shared<AppointmentWithDetails> appointment(const DateTime& start, const char* status = "planned",
                                           std::optional<qint64> prescriptionId = std::nullopt) {
  auto a = std::make_shared<AppointmentWithDetails>();
  a->appointment.edit().start = start;
  // Half an hour long, in seconds.
  a->appointment.edit().end = start.addSeconds(1800);
  a->appointment.edit().status = QString::fromLatin1(status);
  a->appointment.edit().prescriptionId = prescriptionId;
  return a;
}

// Comparing the labels as one list checks the number of entries, their names and their order
// together.
QStringList labels(const QList<ChartEntry>& entries) {
  QStringList out;
  for (const ChartEntry& e : entries) out << e.label;
  return out;
}

TEST(CustomChartData, TheTwelveLargestGroupsAndTheRestAsAndere) {
  // 15 cities with 16 … 2 patients, and three without a city: the unknown
  // group (3) is not among the twelve largest, so it adds to "Andere".
  CustomChartInputs in;
  // One running id across both loops, so that no two patients share an id.
  qint64 id = 0;
  // City c gets 16 - c patients: "stadt 00" has 16, "stadt 11" has 5, and the last three have 4, 3
  // and 2. All sizes differ, so the order by size has no ties.
  for (int c = 0; c < 15; ++c)
    for (int k = 0; k < 16 - c; ++k) in.patients << patient(++id, QStringLiteral("stadt %1").arg(c, 2, 10, QChar('0')));
  // A city of blanks counts as no city, the same as a missing one.
  for (int k = 0; k < 3; ++k) in.patients << patient(++id, QStringLiteral("  "));
  const QList<ChartEntry> entries = customChartData(description("patients", "city"), in, std::nullopt, kNow);
  // Twelve groups and the collected rest.
  ASSERT_EQ(entries.size(), 13);
  EXPECT_EQ(entries[0].label, QStringLiteral("Stadt 00"));  // first letter upper-cased
  EXPECT_EQ(entries[0].value, 16);
  EXPECT_EQ(entries[0].colour, chartColourCycle(0));
  EXPECT_EQ(entries[7].colour, chartColourCycle(0));  // the eighth repeats the first colour
  // "Andere" stands last whatever its size: its 12 is more than the 11 of entries[5], yet it is
  // not sorted in among the cities.
  EXPECT_EQ(entries[12].label, QStringLiteral("Andere"));
  // The cities 12, 13 and 14 give 4 + 3 + 2, the patients with a blank city the other 3.
  EXPECT_EQ(entries[12].value, 4 + 3 + 2 + 3);
  EXPECT_EQ(entries[12].colour, kOtherEntryGrey);
}

TEST(CustomChartData, AgeBucketsFromTheThresholdsAndUnknownLeftOut) {
  ChartSpec s = description("patients", "age");
  // Two thresholds make three buckets. A threshold belongs to the bucket that it opens: the
  // patient who turns 30 today is in "30-64", the one who is 29 until tomorrow in "unter 30".
  s.ageThresholds = {30, 65};
  CustomChartInputs in;
  in.patients = {patient(1, {}, DateTime::local(2000, 6, 1)),   // 25
                 patient(2, {}, DateTime::local(1996, 5, 31)),  // 30 today
                 patient(3, {}, DateTime::local(1996, 6, 1)),   // 29, birthday tomorrow
                 patient(4, {}, DateTime::local(1950, 1, 1)),   // 76
                 patient(5)};                                   // no birth date
  const QList<ChartEntry> entries = customChartData(s, in, std::nullopt, kNow);
  EXPECT_EQ(labels(entries), (QStringList{"unter 30", "30-64", "65+"}));
  // The patients aged 25 and 29. The three counts add up to 4 of the 5 patients, as the one
  // without a birth date gets no bucket.
  EXPECT_EQ(entries[0].value, 2);
  EXPECT_EQ(entries[1].value, 1);
  EXPECT_EQ(entries[2].value, 1);
}

TEST(CustomChartData, MonthSlotsFollowTheRangeOrMonthsBack) {
  CustomChartInputs in;
  // One appointment in the current month, one in March, one across the turn of the year and one
  // after kNow.
  in.appointments = {appointment(DateTime::local(2026, 5, 2, 9)), appointment(DateTime::local(2026, 3, 2, 9)),
                     appointment(DateTime::local(2025, 12, 30, 9)), appointment(DateTime::local(2026, 6, 2, 9))};
  const ChartSpec months = description("appointments", "month");
  // Without monthsBack the range decides the slots: 30 days before 31 May is 1 May, so May is the
  // one month touched.
  const QList<ChartEntry> lastMonth = customChartData(months, in, StatisticsTimeRange::last30Days, kNow);
  ASSERT_EQ(lastMonth.size(), 1);
  EXPECT_EQ(lastMonth[0].label, QStringLiteral("05/26"));
  EXPECT_EQ(lastMonth[0].value, 1);

  ChartSpec six = months;
  // monthsBack wins over the range: the call below still passes last30Days, but six slots come
  // back, counted from the current month to December of the year before.
  six.monthsBack = 6;
  const QList<ChartEntry> entries = customChartData(six, in, StatisticsTimeRange::last30Days, kNow);
  // Months without an appointment keep their slot with the value 0, so the time axis has no gaps.
  // The order is by date and not by label, as "12/25" comes before "01/26".
  EXPECT_EQ(labels(entries), (QStringList{"12/25", "01/26", "02/26", "03/26", "04/26", "05/26"}));
  EXPECT_EQ(entries[0].value, 1);
  EXPECT_EQ(entries[3].value, 1);
  EXPECT_EQ(entries[5].value, 1);  // the June appointment is outside every slot
}

// The measure joins two lists: the prescriptions of a month are the divisor, the active
// appointments that carry their ids the dividend.
TEST(CustomChartData, AverageAppointmentsPerPrescriptionByMonth) {
  Prescription a, b, orphan;
  a.id = 1;
  a.date = DateTime::local(2026, 5, 3);
  b.id = 2;
  // No date is set here, so the month comes from createdAt.
  b.createdAt = DateTime::local(2026, 5, 20);
  orphan.id = 3;
  // Prescriptions of this type are left out together with their appointments. If the third one
  // counted, May would be (3 + 0 + 1) / 3 and not 1.5.
  orphan.type = QStringLiteral("orphan");
  orphan.date = DateTime::local(2026, 5, 4);
  CustomChartInputs in;
  in.prescriptions = {a, b, orphan};
  // Three appointments for prescription 1, none for 2 and one for the left-out 3.
  in.active = {appointment(kNow, "planned", 1), appointment(kNow, "planned", 1), appointment(kNow, "planned", 1),
               appointment(kNow, "planned", 3)};
  ChartSpec s = description("prescriptions", "month", "avgAppointments");
  s.monthsBack = 2;
  const QList<ChartEntry> entries = customChartData(s, in, std::nullopt, kNow);
  ASSERT_EQ(entries.size(), 2);
  // An empty month gives 0 and must not divide by its zero prescriptions.
  EXPECT_EQ(entries[0].value, 0);    // April: no prescription
  EXPECT_EQ(entries[1].value, 1.5);  // (3 + 0) / 2
  EXPECT_EQ(chartValueText(entries[1].value, s.measure), QStringLiteral("1.5"));
}

TEST(CustomChartData, InvoiceSumsLeaveOutCancellationsAndFollowTheStatusFilter) {
  ChartSpec s = description("invoices", "status", "sumEuro");
  CustomChartInputs in;
  // The cancellation has the status "paid" as well, so the status alone would let it through and
  // lower the sum to 34.56. The invoice of 2020 drops out through the twelve-month range.
  in.invoices = {invoice(12000, "paid", kNow), invoice(3456, "paid", kNow), invoice(-12000, "paid", kNow, "storno"),
                 invoice(5000, "issued", kNow), invoice(7000, "paid", DateTime::local(2020, 1, 1))};
  const QList<ChartEntry> all = customChartData(s, in, StatisticsTimeRange::last12Months, kNow);
  EXPECT_EQ(labels(all), (QStringList{"Bezahlt", "Gestellt"}));
  // 12000 + 3456 cents are 154.56 euros. The value is already in euros and no longer in cents,
  // hence the comparison that allows for floating-point rounding.
  EXPECT_DOUBLE_EQ(all[0].value, 154.56);
  EXPECT_EQ(chartValueText(all[0].value, s.measure), QStringLiteral("154,56 €"));
  // The filter holds the stored status key and not the German label that the entry shows.
  s.statusFilter = {QStringLiteral("issued")};
  EXPECT_EQ(labels(customChartData(s, in, StatisticsTimeRange::last12Months, kNow)), QStringList{"Gestellt"});
}

// Sunday comes first in the input and has two appointments, yet it stands last: weekdays are
// ordered neither by arrival nor by size. Unlike the month slots, days and hours without an
// appointment get no entry.
TEST(CustomChartData, WeekdaysInWeekOrderAndHoursByLabel) {
  CustomChartInputs in;
  in.appointments = {appointment(DateTime::local(2026, 5, 24, 14)),  // Sunday
                     appointment(DateTime::local(2026, 5, 18, 9)),   // Monday
                     appointment(DateTime::local(2026, 5, 24, 9)), appointment(DateTime::local(2026, 5, 20, 9))};
  EXPECT_EQ(labels(customChartData(description("appointments", "weekday"), in, std::nullopt, kNow)),
            (QStringList{"Mo", "Mi", "So"}));
  EXPECT_EQ(labels(customChartData(description("appointments", "hour"), in, std::nullopt, kNow)),
            (QStringList{"09:00", "14:00"}));
}

// Euro sums use the German notation with a dot for thousands and a comma for decimals, averages
// keep a decimal point, and counts are rounded to whole numbers with halves going away from zero:
// 2.5 gives 3 and -2.5 gives -3.
TEST(CustomChartValueText, ByMeasure) {
  struct Case {
    double value;
    const char* measure;
    const char* text;
  } cases[] = {{1234.56, "sumEuro", "1.234,56 €"}, {-5, "sumEuro", "-5,00 €"}, {2.5, "avgAppointments", "2.5"},
               {2.5, "count", "3"},                {-2.5, "count", "-3"},     {7, "count", "7"}};
  for (const Case& c : cases)
    EXPECT_EQ(chartValueText(c.value, QString::fromLatin1(c.measure)), QString::fromUtf8(c.text)) << c.value;
  // The share is rounded as well: 30 of 90 is 33.3 percent.
  EXPECT_EQ(customChartLegendText({QColor(), QStringLiteral("Bezahlt"), 30}, 90, QStringLiteral("count")),
            QStringLiteral("Bezahlt: 30 (33%)"));
}

// ---- the question flow ----

struct ScriptedService {
  int calls = 0;
  QStringList questions;
  // Run afresh for each question, so a test can swap it between two questions. It must be set
  // before a question gets through, as calling an empty std::function throws.
  std::function<Json()> answer;
  // The returned service refers to this object through the captured pointer, so the object must
  // neither move nor end while a question is under way. If answer() throws, the exception ends up
  // in the task and reaches whoever awaits it; that is how a failed request is played.
  std::function<QCoro::Task<Json>(QString)> service() {
    return ownedCoroutine([this](QString q) -> QCoro::Task<Json> {
      ++calls;
      questions << q;
      co_return answer();
    });
  }
};

// Runs what is already queued and does not wait for time to pass. This is enough for scripted
// answers; a service that sleeps or goes over the network needs runUntil.
void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The title has blanks around it to show that the reader trims it. Chart type and measure are
// missing on purpose, so the reader has to fill them in.
Json chartReply(const char* source, const char* dimension) {
  return Json{{kChartAnswerField, {{"source", source}, {"dimension", dimension}, {"title", " Städte "}}}};
}

TEST(CustomChartFlow, AnswersSetTheChartOrTheMessage) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  ScriptedService scripted;
  dashboard.setChartService(scripted.service());
  QStringList logged;
  dashboard.setChartQuestionLog([&logged](QString q) { logged << q; });

  // Blanks count as no question. No answer is scripted yet, so nothing may reach the service here.
  dashboard.setChartQuestion(QStringLiteral("   "));
  dashboard.generateCustomChart();
  EXPECT_EQ(scripted.calls, 0);

  scripted.answer = [] { return chartReply("patients", "city"); };
  dashboard.setChartQuestion(QStringLiteral("  Woher kommen die Patienten? "));
  dashboard.generateCustomChart();
  settle();
  // The service and the log get the trimmed question, while the dashboard keeps the text as it was
  // typed (checked below), so the input field does not change under the user.
  EXPECT_EQ(scripted.questions, QStringList{"Woher kommen die Patienten?"});
  EXPECT_EQ(logged, QStringList{"Woher kommen die Patienten?"});
  ASSERT_TRUE(dashboard.customChart());
  EXPECT_EQ(dashboard.customChart()->title, QStringLiteral("Städte"));
  EXPECT_FALSE(dashboard.chartBusy());
  EXPECT_EQ(dashboard.chartQuestion(), QStringLiteral("  Woher kommen die Patienten? "));

  // chartStays tells whether the chart from before the question survives the answer. It goes away
  // when the service properly declines with a reason; an unusable or failed answer leaves it
  // standing and adds a message.
  struct Case {
    const char* name;
    std::function<Json()> answer;
    bool chartStays;
    QString message;
  } cases[] = {
      {"a pair not allowed", [] { return chartReply("prescriptions", "age"); }, true, QString::fromUtf8(kChartUnusableText)},
      {"unsupported as a text", [] { return Json{{"unsupported", "true"}}; }, true, QString::fromUtf8(kChartUnusableText)},
      {"a failed request", []() -> Json { throw std::runtime_error("503"); }, true, QString::fromUtf8(kChartFailedText)},
      {"a reason of the wrong type", [] { return Json{{"unsupported", true}, {"reason", 5}}; }, true,
       QString::fromUtf8(kChartFailedText)},
      {"unsupported with its reason", [] { return Json{{"unsupported", true}, {"reason", " Keine Daten dazu. "}}; },
       false, QStringLiteral("Keine Daten dazu.")},
  };
  for (const Case& c : cases) {
    // Every round first brings back a valid chart; otherwise a chart removed by one case would be
    // missing in the next. The question needs no new setting, as an answer does not clear it.
    scripted.answer = [] { return chartReply("patients", "city"); };
    dashboard.generateCustomChart();
    settle();
    ASSERT_TRUE(dashboard.customChart()) << c.name;
    scripted.answer = c.answer;
    dashboard.generateCustomChart();
    settle();
    EXPECT_EQ(dashboard.customChart().has_value(), c.chartStays) << c.name;
    EXPECT_EQ(dashboard.chartMessage(), std::optional<QString>(c.message)) << c.name;
  }

  // Removing clears all three: the chart, the message and the question.
  dashboard.removeCustomChart();
  EXPECT_FALSE(dashboard.customChart());
  EXPECT_FALSE(dashboard.chartMessage());
  EXPECT_TRUE(dashboard.chartQuestion().isEmpty());
}

TEST(CustomChartFlow, OneQuestionAtATime) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  int calls = 0;
  // This service stays suspended for 50 ms, so the second call surely falls into the time in which
  // the first is still open.
  dashboard.setChartService(ownedCoroutine([&calls](QString) -> QCoro::Task<Json> {
    ++calls;
    auto sleep = QCoro::sleepFor(std::chrono::milliseconds(50));
    co_await std::move(sleep);
    co_return Json{{"unsupported", true}};
  }));
  dashboard.setChartQuestion(QStringLiteral("Umsatz?"));
  dashboard.generateCustomChart();
  // The busy state is set before generateCustomChart returns, with no event loop in between; that
  // is what makes the second call below do nothing.
  EXPECT_TRUE(dashboard.chartBusy());
  dashboard.generateCustomChart();
  EXPECT_EQ(calls, 1);
  // Waiting also lets the coroutine finish while calls and the dashboard, which it uses, are still
  // alive.
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return !dashboard.chartBusy(); }));
  // Declined without a reason: the fixed text takes its place.
  EXPECT_EQ(dashboard.chartMessage(), std::optional<QString>(QString::fromUtf8(kChartUnsupportedText)));
}

TEST(CustomChartCardWiring, TheOperationsTabShowsInputMessageAndChart) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  ScriptedService scripted;
  scripted.answer = [] { return chartReply("patients", "city"); };
  dashboard.setChartService(scripted.service());
  dashboard.setPatients({patient(1, QStringLiteral("Ulm")), patient(2, QStringLiteral("Ulm")), patient(3, QStringLiteral("Bonn"))});
  OperationsTab tab(&dashboard, true);
  // The tab redraws through this connection; the test makes it itself, as the tab stands here
  // without a page around it.
  QObject::connect(&dashboard, &StatisticsDashboardViewModel::changed, &tab, &OperationsTab::refresh);
  tab.resize(1000, 900);
  ASSERT_NE(tab.chartInput(), nullptr);
  // The tab is never shown, so isVisible() would be false for all its children; isHidden() tells
  // whether a card itself was hidden.
  EXPECT_TRUE(tab.chartCard()->isHidden());
  EXPECT_TRUE(tab.chartMessageCard()->isHidden());
  tab.chartInput()->field()->setText(QStringLiteral("Städte?"));
  // QLineEdit sends textEdited for typing but not for setText, so the test sends it by hand to
  // bring the question to the dashboard.
  Q_EMIT tab.chartInput()->field()->textEdited(QStringLiteral("Städte?"));
  tab.chartInput()->createButton()->click();
  settle();
  EXPECT_FALSE(tab.chartCard()->isHidden());
  EXPECT_EQ(tab.chartCard()->title(), QStringLiteral("Städte"));
  EXPECT_FALSE(tab.chartCard()->ring()->isHidden());
  ASSERT_EQ(tab.chartCard()->ring()->params().legend.size(), 2);
  // 2 of 3 patients, 66.7 percent rounded up.
  EXPECT_EQ(tab.chartCard()->ring()->params().legend[0].text, QStringLiteral("Ulm: 2 (67%)"));

  // As bars, each bar names its label and value under the pointer.
  scripted.answer = [] {
    return Json{{kChartAnswerField, {{"source", "patients"}, {"dimension", "city"}, {"title", "Städte"}, {"chartType", "bar"}}}};
  };
  tab.chartInput()->createButton()->click();
  settle();
  ASSERT_FALSE(tab.chartCard()->bars()->isHidden());
  EXPECT_EQ(tab.chartCard()->bars()->barTooltip(0), QStringLiteral("Ulm: 2"));
  EXPECT_EQ(tab.chartCard()->bars()->barTooltip(1), QStringLiteral("Bonn: 1"));

  scripted.answer = [] { return Json{{"unsupported", true}}; };
  // The return key asks just as the button does.
  Q_EMIT tab.chartInput()->field()->returnPressed();
  settle();
  EXPECT_TRUE(tab.chartCard()->isHidden());
  EXPECT_FALSE(tab.chartMessageCard()->isHidden());

  // Without the right the input and the card are not built at all, so their accessors give null
  // and callers must check for it.
  OperationsTab withoutRight(&dashboard, false);
  EXPECT_EQ(withoutRight.chartInput(), nullptr);
  EXPECT_EQ(withoutRight.chartCard(), nullptr);
}

// The local backend has no chart service: the question ends in the
// card's failure message and the log line.
class CustomChartBackendTest : public tolvane::testing::RepositoryTest {
 protected:
  // The question is put as a signed-in user.
  void SetUp() override { signIn(); }
};

TEST_F(CustomChartBackendTest, TheUnavailableServiceEndsInTheFailureMessage) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  dashboard.setChartService(chartSpecService(&client));
  dashboard.setChartQuestion(QStringLiteral("Wie viele Patienten sind über 30?"));
  dashboard.generateCustomChart();
  // A real request is under way here, so the test waits for the busy state to end instead of
  // running a fixed number of event rounds.
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return !dashboard.chartBusy(); }));
  EXPECT_EQ(dashboard.chartMessage(), std::optional<QString>(QString::fromUtf8(kChartFailedText)));
  EXPECT_FALSE(dashboard.customChart());
}

// With an AI service behind the backend (one on loopback that answers from
// a script): the backend's answer reaches the dashboard's reader as it is.
class CustomChartAiBackendTest : public ::testing::Test {
 protected:
  // The options callback points the backend at the scripted service, and the client is then built
  // from the address and key of the running backend.
  CustomChartAiBackendTest()
      : fx([this](backend::LocalBackendOptions& o) {
          o.ai.url = service.url();
          o.ai.textModel = QStringLiteral("text");
        }),
        client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    tolvane::testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // The order of these three members matters: C++ initialises them as declared, and the backend's
  // options read service.url() while the client reads fx.baseUrl(). On the way out the client goes
  // first and the service last.
  backend::FakeAiService service;
  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(CustomChartAiBackendTest, TheBackendsChartReachesTheCard) {
  // A complete answer, with null or an empty list in each field that has nothing to say. The
  // reader must take these as not set: "unsupported" false with a null reason is a chart, not a
  // refusal.
  service.setScript([](const backend::FakeAiService::Request&) {
    return backend::FakeAiService::chatJson(
        {{"unsupported", false},
         {"reason", nullptr},
         {"chart", {{"source", "patients"}, {"dimension", "city"}, {"title", "Wohnorte"}, {"chartType", "bar"},
                    {"measure", "count"}, {"ageThresholds", Json::array()}, {"statusFilter", Json::array()},
                    {"typeFilter", Json::array()}, {"monthsBack", nullptr}}}});
  });
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  dashboard.setChartService(chartSpecService(&client));
  dashboard.setChartQuestion(QStringLiteral("Woher kommen die Patienten?"));
  dashboard.generateCustomChart();
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return !dashboard.chartBusy(); }, 60000));
  // If a message did appear, its text is printed, which tells why the answer was turned down.
  EXPECT_FALSE(dashboard.chartMessage()) << dashboard.chartMessage().value_or(QString()).toStdString();
  ASSERT_TRUE(dashboard.customChart());
  EXPECT_EQ(dashboard.customChart()->title, QStringLiteral("Wohnorte"));
  EXPECT_EQ(dashboard.customChart()->dimension, QStringLiteral("city"));
}

}  // namespace
}  // namespace tolvane::statistics
