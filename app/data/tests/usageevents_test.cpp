// Usage events against the real local backend, and the salutation choice.
#include "data/services/UsageEvents.h"

#include "data/client/BackendClient.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

class TrackingServiceTest : public ::testing::Test {
 protected:
  TrackingServiceTest()
      : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}),
        tracking(QPointer<BackendClient>(&client)) {
    tracking.setAppVersion(QStringLiteral("2.4.1"));
  }

  // Left to each test, because the service records nothing without a session.
  void signIn() { testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password)); }

  // The practice's events as the backend stores them, oldest first.
  Json storedEvents() {
    // Uses the fixture's own sign-in instead of the client's session, so the table can also be
    // read while the client is signed out. Ordering by id makes rows[0] the first event stored.
    const auto reply = fx.request("GET", QStringLiteral("/rest/v1/tracking_event?select=*&order=id"), {},
                                  fx.signIn(fx.admin()));
    EXPECT_EQ(reply.status, 200);
    return reply.json();
  }

  // The order of these members matters: the client is built from the running backend's address and
  // key, and the service from a pointer to the client. Destruction runs the other way round.
  backend::LocalBackendFixture fx;
  BackendClient client;
  TrackingService tracking;
};

TEST_F(TrackingServiceTest, NothingIsRecordedWhileSignedOut) {
  testing::await(tracking.track(QStringLiteral("app_opened")));
  EXPECT_TRUE(storedEvents().empty());
}

TEST_F(TrackingServiceTest, RecordsOneRowWithThePlatformOfThisBuild) {
  signIn();
  testing::await(tracking.track(QStringLiteral("screen_opened"), Json{{"screen", "CalendarRoute"}}));
  testing::await(tracking.track(QStringLiteral("unlocked")));
  const Json rows = storedEvents();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["event"], "screen_opened");
  EXPECT_EQ(rows[0]["properties"], (Json{{"screen", "CalendarRoute"}}));
  EXPECT_EQ(rows[0]["platform"], "linux");
  EXPECT_EQ(rows[0]["app_version"], "2.4.1");
  EXPECT_EQ(rows[0]["app_role"], "praxis");
  EXPECT_EQ(rows[0]["office_id"], fx.officeId());
  // An event sent without properties is stored with an empty object, not with null.
  EXPECT_EQ(rows[1]["properties"], Json::object());
}

TEST_F(TrackingServiceTest, TheRowKeepsItsColumnOrder) {
  // A row can be built without a client. With no version set, app_version still appears, as null.
  // The row is compared as text so that the order of the keys counts.
  TrackingService fresh(nullptr);
  EXPECT_EQ(jsonText(fresh.eventRow(QStringLiteral("invoice_sent"), Json{{"count", 2}})),
            QStringLiteral(R"({"event":"invoice_sent","properties":{"count":2},"platform":"linux",)"
                           R"("app_version":null,"app_role":"praxis"})"));
  // Properties that are no map count as none.
  EXPECT_EQ(fresh.eventRow(QStringLiteral("x"), Json::array({1}))["properties"], Json::object());
}

TEST_F(TrackingServiceTest, ThePendingSourceGoesWithTheNextCreationOnly) {
  signIn();
  tracking.setPendingSource(QStringLiteral("calendar_planner"));
  // The count defaults to 1. This call uses up the pending source, so the second row has no source
  // key at all, not an empty one.
  testing::await(tracking.trackAppointmentsCreated());
  EXPECT_EQ(tracking.pendingSource(), std::nullopt);
  testing::await(tracking.trackAppointmentsCreated(3));
  const Json rows = storedEvents();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["event"], "appointment_created");
  EXPECT_EQ(rows[0]["properties"], (Json{{"source", "calendar_planner"}, {"count", 1}}));
  EXPECT_EQ(rows[1]["properties"], (Json{{"count", 3}}));
}

TEST_F(TrackingServiceTest, AFailedInsertIsSwallowed) {
  signIn();
  // Path pattern and method limit the fault to inserts into this table, and it is added only after
  // the sign-in has gone through.
  fx.addFault({QStringLiteral("^/rest/v1/tracking_event"), QStringLiteral("POST"), 0, 500, false, -1});
  EXPECT_NO_THROW(testing::await(tracking.track(QStringLiteral("scanner_used"), Json{{"type", "patient"}})));
  fx.clearFaults();
  fx.addFault({QStringLiteral("^/rest/v1/tracking_event"), QStringLiteral("POST"), 0, 0, true, -1});
  EXPECT_NO_THROW(testing::await(tracking.track(QStringLiteral("scanner_used"), Json{{"type", "patient"}})));
  // The faults are lifted before reading, so the empty result shows that neither event reached the
  // table; a swallowed failure means that event is lost.
  fx.clearFaults();
  EXPECT_TRUE(storedEvents().empty());
}

// The version is none until initialise reads it from the application, and a second call does not
// replace 3.1.0 with 9.9.9. The application version is shared by the whole process, so the test
// empties it again at the end.
TEST(TrackingServiceVersion, InitialiseKeepsTheApplicationVersionOnce) {
  QCoreApplication::setApplicationVersion(QStringLiteral("3.1.0"));
  TrackingService t(nullptr);
  EXPECT_EQ(t.appVersion(), std::nullopt);
  t.initialise();
  EXPECT_EQ(t.appVersion(), QStringLiteral("3.1.0"));
  QCoreApplication::setApplicationVersion(QStringLiteral("9.9.9"));
  t.initialise();
  EXPECT_EQ(t.appVersion(), QStringLiteral("3.1.0"));
  QCoreApplication::setApplicationVersion(QString());
}

// ---- SalutationService

Office officeWithPolicy(std::optional<QString> policy) {
  Office o;
  o.patientSalutation = std::move(policy);
  return o;
}

// Runs the event loop until the condition holds, or returns false after ten seconds. The condition
// is tested before the deadline, so one that already holds succeeds at once.
template <class F>
bool spinUsage(F done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // The limit of 10 ms keeps a steady flow of events from delaying the next look at the
    // condition and the deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Only the word formal, with surrounding blanks and case ignored, selects the formal address.
// Everything else, even "sie" or no policy, falls back to informal.
TEST(SalutationServiceTest, PicksByThePracticePolicy) {
  struct Case {
    std::optional<QString> policy;
    Salutation expected;
  };
  const Case cases[] = {
      {QStringLiteral("formal"), Salutation::formal},   {QStringLiteral(" Formal "), Salutation::formal},
      {QStringLiteral("informal"), Salutation::informal}, {QStringLiteral("ask"), Salutation::informal},
      {QStringLiteral("sie"), Salutation::informal},   {std::nullopt, Salutation::informal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy.value_or(QStringLiteral("<none>")).toStdString());
    SalutationService s;
    s.applyPolicy(c.policy);
    EXPECT_EQ(s.salutation(), c.expected);
    // The text is kept as given: " Formal " is understood as formal but not trimmed here.
    EXPECT_EQ(s.policyText(), c.policy);
    // pick takes the informal wording first and the formal one second.
    EXPECT_EQ(s.pick(QStringLiteral("Stimmen deine Daten noch?"), QStringLiteral("Stimmen Ihre Daten noch?")),
              c.expected == Salutation::formal ? QStringLiteral("Stimmen Ihre Daten noch?")
                                               : QStringLiteral("Stimmen deine Daten noch?"));
  }
}

TEST(SalutationServiceTest, FollowsThePracticeRowOnceStarted) {
  SalutationService s;
  EXPECT_EQ(s.pick(QStringLiteral("du"), QStringLiteral("Sie")), QStringLiteral("du")) << "no practice row yet";

  StreamController<std::optional<Office>> rows;
  s.start(rows.stream());
  s.start(rows.stream());  // a second start does nothing
  EXPECT_EQ(rows.listenerCount(), 1u);

  rows.add(officeWithPolicy(QStringLiteral("formal")));
  // Rows arrive through the event loop, so the new salutation has to be awaited and is not there
  // right after add.
  ASSERT_TRUE(spinUsage([&] { return s.salutation() == Salutation::formal; }));
  // The row added after this error still has to arrive, which shows that the error does not end
  // the subscription.
  rows.addError(std::runtime_error("stream hiccup"));  // ignored
  rows.add(std::nullopt);                              // the row went away
  ASSERT_TRUE(spinUsage([&] { return s.salutation() == Salutation::informal; }));
  EXPECT_EQ(s.policyText(), std::nullopt);
  // Losing the practice row resets the policy but does not stop the service.
  EXPECT_TRUE(s.isStarted());
}

}  // namespace
}  // namespace tolvane
