// Deciding online booking requests against the local backend and the real
// encrypted database: the checks before anything is written, the
// conditional write and its re-read, the overlap refusal, and the answer
// e-mails one after another per patient within their time limit.
#include "../../data/tests/RepositoryFixture.h"

#include "booking/requests/BookingRequestDecisions.h"
#include "core/Log.h"
#include "rest/Functions.h"
#include "ui/feedback/Toast.h"

#include <QElapsedTimer>
#include <QSet>
#include <QWidget>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

// One toast as kind and text. The comparison lets a test check a whole list at once, order
// included, and PrintTo makes a mismatch readable in the test output.
struct Shown {
  QString kind;
  QString text;
  bool operator==(const Shown&) const = default;
  friend void PrintTo(const Shown& s, std::ostream* os) { *os << s.kind.toStdString() << ": " << s.text.toStdString(); }
};

class Toasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown.append({"info", t}); }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.append({"warning", t}); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.append({"error", t}); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.append({"denied", t}); }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    // The button and its action are dropped and the toast counts as plain info, because these
    // tests only look at kind and text.
    shown.append({"info", t});
  }
  QList<Shown> shown;
};

// Stands in for a question to the user. It notes that the question was put and gives the answer it
// was created with; the flag must outlive the task, so the fixture keeps it as a member.
QCoro::Task<bool> answerWith(bool* asked, bool answer) {
  *asked = true;
  co_return answer;
}

// Fixture for decisions on requests of one patient with one therapist. request() stores a row,
// decide() runs the decision with the real services apart from the clock and the questions, and
// the tests compare the toasts and the busy marks with the backend's row.
class BookingDecisions : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(openPractice());
    locator.registerSingleton<ui::ToastService>(toasts);
    Patient p;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    p.email = QStringLiteral("eva@example.org");
    p.officeId = office();
    patient = *await(entities().add(p)).value().id;
    Therapist t;
    t.firstName = QStringLiteral("Tina");
    t.lastName = QStringLiteral("Berg");
    t.officeId = office();
    therapist = *await(entities().add(t)).value().id;
  }

  // A request as the patient's booking leaves it, mirrored locally.
  Appointment request(const DateTime& start, std::optional<qint64> forPatient = std::nullopt) {
    Appointment a;
    a.patientId = forPatient.value_or(patient);
    a.therapistId = therapist;
    a.officeId = office();
    a.start = start;
    // 30 * 60 are 1800 seconds: a start at 09:00 ends at 09:30.
    a.end = start.addSeconds(30 * 60);
    a.status = QStringLiteral("requested");
    // The decline has to empty this reason, so it must not be empty to begin with.
    a.statusReason = QStringLiteral("online gebucht");
    return await(entities().add(a)).value();
  }

  // Starts from the real services, so writes and mails reach the local backend, and replaces only
  // the clock, the two questions and the root window. The answers are read when a question is put,
  // so a test can change them between two decisions.
  booking::BookingDecisionServices services() {
    booking::BookingDecisionServices s = booking::BookingDecisionServices::from(locator);
    s.now = [this] { return now; };
    s.checkCoPayments = [this](QPointer<QWidget>, Appointment) { return answerWith(&askedCoPayment, coPaymentAnswer); };
    s.confirmDecline = [this](QPointer<QWidget>) { return answerWith(&askedDecline, declineAnswer); };
    s.rootContext = [] { return QPointer<QWidget>(); };
    return s;
  }

  // The three functions ask, mark and release. A mark is gone again once the decision ends, so
  // everBusy also keeps it, and a test can tell afterwards whether the decision got as far as
  // marking the request.
  booking::DecisionBusySet busySet() {
    return {[this](qint64 id) { return busy.contains(id); },
            [this](qint64 id) {
              busy.insert(id);
              everBusy.insert(id);
            },
            [this](qint64 id) { busy.remove(id); }};
  }

  // Returns when the decision is made. The answer mail and its toast can come later, which is why
  // tests of a successful decision wait for the toast with runUntil.
  void decide(const Appointment& a, bool confirm,
              booking::DecisionPlace place = booking::DecisionPlace::calendar) {
    await(booking::decideBookingRequest(services(), place, busySet(), &context, a, confirm));
  }

  // Reads the backend's row. The local mirror may still show another status, which one of the
  // tests relies on.
  QString backendStatus(qint64 id) { return fromStd(backendRow(QStringLiteral("appointment"), id)["status"].get<std::string>()); }

  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
  QWidget context;
  DateTime now = DateTime::local(2099, 3, 2, 8, 0);
  bool askedCoPayment = false, askedDecline = false;
  bool coPaymentAnswer = true, declineAnswer = true;
  QSet<qint64> busy, everBusy;
  qint64 patient = 0, therapist = 0;
};

TEST_F(BookingDecisions, APastRequestIsOnlyDeclinedAndTheDeclineClearsTheReason) {
  now = DateTime::local(2099, 3, 2, 10, 1);
  const Appointment a = request(DateTime::local(2099, 3, 2, 10, 0));  // began a minute ago
  // Both places where a request can be decided have to refuse. The co-payment question must not
  // have been put, so the check of the start comes before it.
  for (const auto place : {booking::DecisionPlace::calendar, booking::DecisionPlace::requestsPage}) {
    toasts->shown.clear();
    decide(a, true, place);
    EXPECT_EQ(toasts->shown, (QList<Shown>{{"denied", QString::fromUtf8(booking::kPastRequestText)}}));
    EXPECT_FALSE(askedCoPayment);
  }
  EXPECT_EQ(backendStatus(*a.id), QStringLiteral("requested"));

  toasts->shown.clear();
  // Declining stays possible after the start. The row becomes "canceledByOffice" and its reason
  // changes from "online gebucht" to the empty text.
  decide(a, false);
  EXPECT_TRUE(askedDecline);
  const Json row = backendRow(QStringLiteral("appointment"), *a.id);
  EXPECT_EQ(row["status"], Json("canceledByOffice"));
  EXPECT_EQ(row["status_reason"], Json(""));
  // The busy mark is already released here, although the toast with the result of the mail may
  // still be on its way.
  EXPECT_TRUE(busy.isEmpty());
  ASSERT_TRUE(runUntil([this] { return !toasts->shown.isEmpty(); }));
  EXPECT_TRUE(toasts->shown.first().text.startsWith(QStringLiteral("Terminanfrage abgelehnt.")));
}

TEST_F(BookingDecisions, AnAnswerOfNoOrABusyRequestChangesNothingAndShowsNothing) {
  const Appointment a = request(DateTime::local(2099, 3, 3, 9, 0));
  const struct {
    const char* what;
    bool confirm;
    bool coPayment, decline, busy;
  } cases[] = {
      {"the open co-payment stops the confirmation", true, false, true, false},
      {"the decline question answered no", false, true, false, false},
      {"a decision on it is running", true, true, true, true},
  };
  // All cases use the same request, so each one relies on the former having left it "requested".
  // In the last case both answers are yes, and only the running decision can stop it.
  for (const auto& c : cases) {
    coPaymentAnswer = c.coPayment;
    declineAnswer = c.decline;
    busy = c.busy ? QSet<qint64>{*a.id} : QSet<qint64>{};
    everBusy.clear();
    decide(a, c.confirm);
    // Gives a late toast the chance to appear before the test claims that there was none.
    testing::drainEvents();
    EXPECT_TRUE(toasts->shown.isEmpty()) << c.what;
    // The request is marked only after the question has been answered with yes. In the last case
    // the mark was set from outside and not through busySet(), so this stays empty too.
    EXPECT_TRUE(everBusy.isEmpty()) << c.what;
    EXPECT_EQ(backendStatus(*a.id), QStringLiteral("requested")) << c.what;
  }
}

TEST_F(BookingDecisions, ARequestDecidedElsewhereMissesTheWriteAndIsThenReportedAsHandled) {
  const Appointment a = request(DateTime::local(2099, 3, 3, 9, 0));
  // Another device confirmed it; the local mirror still shows the request.
  fx.backend().updateRow(QStringLiteral("appointment"), *a.id, Json{{"status", "planned"}});
  // The mirror still says "requested", so the checks pass and the write is tried. It only takes
  // effect on a request still open at the backend, so here it changes nothing and the failure is
  // reported.
  decide(a, true);
  EXPECT_EQ(toasts->shown, (QList<Shown>{{"error", QString::fromUtf8(booking::kConfirmFailedText)}}));
  EXPECT_TRUE(everBusy.contains(*a.id));
  EXPECT_TRUE(busy.isEmpty());
  // The miss read the row again: the mirror caught up.
  toasts->shown.clear();
  // The same outdated copy is passed again, and yet the answer differs: the decision goes by the
  // mirrored row and not by the status of its argument.
  decide(a, true);
  EXPECT_EQ(toasts->shown, (QList<Shown>{{"info", QString::fromUtf8(booking::kRequestAlreadyHandledText)}}));
  // Neither attempt changed the request, so no answer to the patient may be waiting.
  EXPECT_FALSE(booking::bookingDecisionMailPending(patient));
}

TEST_F(BookingDecisions, AConfirmationOverAnotherAppointmentShowsTheBackendsRefusal) {
  Appointment planned;
  planned.patientId = patient;
  planned.therapistId = therapist;
  planned.officeId = office();
  planned.start = DateTime::local(2099, 3, 4, 9, 0);
  planned.end = DateTime::local(2099, 3, 4, 10, 0);
  planned.blocker = true;
  // The block belongs to no patient, so it is the therapist's time that the request collides with.
  planned.patientId = 0;
  ASSERT_TRUE(await(entities().add(planned)));
  // The patient's own booking came in over it, unjudged by the practice's rules.
  const qint64 id = insertBackend(QStringLiteral("appointment"),
                                  Json{{"patient_id", patient}, {"therapist_id", therapist},
                                       {"start", "2099-03-04T08:30:00Z"}, {"end", "2099-03-04T09:30:00Z"},
                                       {"status", "requested"}});
  // Fetches the one row by its id and returns it. It is used here to bring the request into the
  // local table, where the decision looks for it.
  const std::optional<Appointment> mirrored = await(entities().removeLocalRowsMissingRemotely<Appointment>(id));
  ASSERT_TRUE(mirrored);
  const Appointment a = *mirrored;
  decide(a, true);
  ASSERT_EQ(toasts->shown.size(), 1);
  EXPECT_EQ(toasts->shown[0].kind, QStringLiteral("error"));
  EXPECT_TRUE(toasts->shown[0].text.contains(QStringLiteral("überschneidet sich"))) << toasts->shown[0].text.toStdString();
  // The refused confirmation leaves the request open, so it can still be declined.
  EXPECT_EQ(backendStatus(id), QStringLiteral("requested"));
}

TEST_F(BookingDecisions, AnswerMailsOfOnePatientRunOneAfterAnotherAndAnOverdueOneFails) {
  QList<qint64> entered;
  QElapsedTimer clock;
  clock.start();
  fx.backend().functions().add(QStringLiteral("prepare_booking_decision_email"),
                               backend::FunctionEntry{[&entered, &clock](const backend::FunctionCall&) {
                                 // Notes when each call arrives, so that the order of the two can
                                 // be read from the times.
                                 entered << clock.elapsed();
                                 return backend::FunctionRegistry::jsonReply(200, Json{{"ok", true}, {"held", true}});
                               }});
  backend::FaultRule slow;
  slow.pathPattern = QStringLiteral("^/functions/v1/prepare_booking_decision_email");
  slow.delayMs = 400;
  // Only the first call is slowed down. If the two ran side by side, the second would arrive
  // almost at once; queued behind the first it cannot arrive before about 400 ms, and the limit of
  // 350 leaves some room.
  slow.times = 1;
  fx.addFault(slow);
  booking::BookingDecisionServices s = services();
  auto first = booking::queueBookingDecisionMail(s, patient);
  auto second = booking::queueBookingDecisionMail(s, patient);
  // Both mails have been queued and neither awaited, so the patient counts as pending until the
  // second is done too.
  EXPECT_TRUE(booking::bookingDecisionMailPending(patient));
  EXPECT_EQ(await(std::move(first)), RequestDecisionMailOutcome::prepared);
  EXPECT_EQ(await(std::move(second)), RequestDecisionMailOutcome::prepared);
  ASSERT_EQ(entered.size(), 2);
  // The second call reached the backend only after the first had its answer.
  EXPECT_GE(entered[1], 350);
  EXPECT_FALSE(booking::bookingDecisionMailPending(patient));

  slow.delayMs = 3000;
  // Two slow calls are needed: one for the mail queued directly and one for
  // prepareBookingDecisionMail further down.
  slow.times = 2;
  fx.addFault(slow);
  s.mailTimeLimit = std::chrono::milliseconds(200);
  LogCapture logs;
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(await(booking::queueBookingDecisionMail(s, patient)), RequestDecisionMailOutcome::failed);
  // The answer would take 3000 ms and the limit is 200 ms. Staying under 2500 shows that the limit
  // ended the wait and not the answer.
  EXPECT_LT(waited.elapsed(), 2500);
  EXPECT_TRUE(logs.lines().join('\n').contains(QStringLiteral("⚠️ prepare_booking_decision_email: ")));
  // Goes through the same queue and turns the outcome into a toast. The decision itself stands, so
  // the text still begins with the confirmation, but the kind is "error".
  await(booking::prepareBookingDecisionMail(s, true, &context, patient));
  EXPECT_EQ(toasts->shown.last(),
            (Shown{"error", QStringLiteral("Termin bestätigt. Die Antwort an den Patienten konnte nicht vorbereitet werden.")}));
}

TEST_F(BookingDecisions, AConfirmedRequestGetsItsHeldAnswerFromTheBackend) {
  const Appointment a = request(DateTime::local(2099, 3, 5, 9, 0));
  decide(a, true);
  EXPECT_EQ(backendStatus(*a.id), QStringLiteral("planned"));
  // The mail is prepared after decide() has returned, so the toast has to be waited for before its
  // text is compared.
  ASSERT_TRUE(runUntil([this] { return !toasts->shown.isEmpty(); }));
  EXPECT_EQ(toasts->shown, (QList<Shown>{{"info", QStringLiteral("Termin bestätigt. Die Antwort an den Patienten liegt "
                                                                 "unter Nachrichten › Freigabe bereit.")}}));
  int held = 0;
  for (const Json& mail : openedBackendRows(QStringLiteral("sent_email")))
    if (mail["metadata"].value("hold_kind", "") == std::string("booking_decision")) ++held;
  // Exactly one answer for one decision: a second held mail would be as wrong as none.
  EXPECT_EQ(held, 1);
}

TEST(BookingDecisionTexts, TheAnswerReadsAsItsOutcomeAndTheToastAppendsItsSentence) {
  using O = RequestDecisionMailOutcome;
  // An answer may come as an object or as a text holding one. Only a real true in "ok" counts: the
  // text "true" fails even with "held" set, and so does anything that is not an object. With "ok"
  // but nothing held, the reason decides: no_requests and nothing_decided mean there is nothing to
  // report, no_email or no reason at all means skipped.
  const struct {
    Json answer;
    O outcome;
  } cases[] = {
      {Json{{"ok", true}, {"held", true}}, O::prepared},
      {Json("{\"ok\": true, \"held\": true}"), O::prepared},
      {Json("kein json"), O::failed},
      {Json{{"ok", true}}, O::skipped},
      {Json{{"ok", true}, {"skipped", "no_email"}}, O::skipped},
      {Json{{"ok", true}, {"skipped", "no_requests"}}, O::nothingToReport},
      {Json{{"ok", true}, {"skipped", "nothing_decided"}}, O::nothingToReport},
      {Json{{"ok", "true"}, {"held", true}}, O::failed},
      {Json{{"ok", false}, {"held", true}}, O::failed},
      {Json::array({1}), O::failed},
      {Json(), O::failed},
  };
  for (const auto& c : cases) EXPECT_EQ(booking::parseBookingDecisionMailAnswer(c.answer), c.outcome) << c.answer.dump();

  EXPECT_EQ(booking::bookingDecisionToastText(false, O::prepared),
            QStringLiteral("Terminanfrage abgelehnt. Die Antwort an den Patienten liegt unter Nachrichten › Freigabe bereit."));
  // A skipped mail adds no sentence, so only the decision is shown, whereas nothingToReport says
  // outright that no mail goes out.
  EXPECT_EQ(booking::bookingDecisionToastText(true, O::skipped), QStringLiteral("Termin bestätigt."));
  EXPECT_EQ(booking::bookingDecisionToastText(true, O::nothingToReport),
            QStringLiteral("Termin bestätigt. Dazu geht keine E-Mail an den Patienten."));
  EXPECT_EQ(booking::bookingDecisionToastText(false, O::failed),
            QStringLiteral("Terminanfrage abgelehnt. Die Antwort an den Patienten konnte nicht vorbereitet werden."));
}

}  // namespace
}  // namespace tolvane
