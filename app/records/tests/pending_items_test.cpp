// The expired prescriptions per patient, and the counter that follows the
// practice's data: the patient list's marks and every badge of the main
// navigation after each change (it is their one owner), a failing source
// kept at its last values, the lists followed anew after a new sign-in.

#include "records/PendingItems.h"

#include "access/ActiveAccess.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/ScaffoldServices.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>

namespace tolvane::records {
namespace {

DateTime at(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }

// A statutory prescription of 6 units valid until 31.05.2025 with two done.
Shared<PrescriptionWithDetails> statutory(qint64 id, qint64 patient, const char* form = "statutory") {
  // Everything but the id, the patient and the form is fixed, so the rows of a test differ just in
  // what it is about. With four of six units still open, the prescription counts as expired once
  // its time is over.
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = patient;
  p.prescription.edit().formType = QString::fromLatin1(form);
  p.prescription.edit().insuredType = QStringLiteral("law");
  p.prescription.edit().date = at(2025, 3, 1);
  p.prescription.edit().issueDate = at(2025, 3, 1);
  p.prescription.edit().createdAt = at(2025, 3, 1);
  p.prescription.edit().numberOfAppointments = 6;
  p.prescription.edit().validUntil = at(2025, 5, 31);
  // The ids are ten times the prescription's id plus 0 or 1, for example 20 and 21 for
  // prescription 2, so appointments of different prescriptions never share an id in these tests.
  for (int i = 0; i < 2; ++i) {
    Appointment a;
    a.id = id * 10 + i;
    a.start = at(2025, 3, 3 + i, 9);
    a.end = at(2025, 3, 3 + i, 10);
    a.status = QStringLiteral("completed");
    p.appointments.append(a);
  }
  return std::make_shared<const PrescriptionWithDetails>(p);
}

// Changes a copy and returns a new pointer. The row passed in stays as it was, which is how the
// counter meets an edited row: another object in the same place.
Shared<PrescriptionWithDetails> deleted(Shared<PrescriptionWithDetails> p) {
  PrescriptionWithDetails copy = *p;
  copy.prescription.edit().deleted = true;
  return std::make_shared<const PrescriptionWithDetails>(copy);
}

// The prescriptions end on 31.05., and this is the first day on which they count as expired; the
// evening of 14.06. is still too early. The counter's tests use it as their fixed "now".
const DateTime kLate = at(2025, 6, 15, 8);  // the 15th day after the end

TEST(ExpiredPrescriptions, CountedPerPatientOfTheSet) {
  // Patient 100 has one live and one deleted prescription and so counts 1. Patient 200's is on a
  // private form and does not count at all. Patient 300 is outside the set in the first call.
  const PrescriptionItems items{statutory(1, 100), deleted(statutory(3, 100)), statutory(4, 200, "private"),
                                statutory(5, 300), statutory(6, 400)};
  EXPECT_EQ(expiredPrescriptionCountByPatient(items, QSet<qint64>{100, 200, 400}, {}, kLate),
            (QHash<qint64, int>{{100, 1}, {400, 1}}));
  // Without a set there is no limit to certain patients, so 300 appears. An empty set would be
  // something else: it names no patient.
  EXPECT_EQ(expiredPrescriptionCountByPatient(items, std::nullopt, {}, kLate),
            (QHash<qint64, int>{{100, 1}, {300, 1}, {400, 1}}));
  // 14 days after the end nothing is expired yet, which fixes the lower edge of the rule against
  // the 15th day used above.
  EXPECT_TRUE(expiredPrescriptionCountByPatient(items, std::nullopt, {}, at(2025, 6, 14, 18)).isEmpty());
}

// Stream events arrive through the event loop, so a test must call this between adding data and
// checking the result. Several rounds are run because handling one event can post the next.
void deliver() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(ExpiredPrescriptions, TheKeptCounterFollowsChangesAsAFullRecount) {
  QList<Shared<PrescriptionWithDetails>> rows{statutory(1, 100), statutory(2, 200), statutory(3, 300)};
  const QSet<qint64> ids{100, 200, 300};
  // The counter keeps its counts between the calls, so the order of the updates below matters:
  // each one builds on the rows of the call before.
  ExpiredPrescriptionCounter counter;
  // The fourth argument stays 1 as long as the invoices are the same and becomes 2 together with
  // the new invoice list. Raise it whenever the invoices passed differ from the last call.
  EXPECT_EQ(counter.update(PrescriptionItems(rows), ids, {}, 1, kLate), (QHash<qint64, int>{{100, 1}, {200, 1}, {300, 1}}));
  // Just this pointer changes; the list keeps its length, so a counter comparing lengths would
  // miss the change.
  rows[1] = deleted(rows[1]);  // one change
  EXPECT_EQ(counter.update(PrescriptionItems(rows), ids, {}, 1, kLate), (QHash<qint64, int>{{100, 1}, {300, 1}}));
  // A new invoice list recounts everything: the paid prescription 1 leaves.
  Invoice paid;
  // The invoice is tied to the prescription by its id, and being paid it takes prescription 1 out
  // of patient 100's count.
  paid.patientId = 100;
  paid.prescriptionId = 1;
  paid.status = QStringLiteral("paid");
  paid.createdAt = at(2025, 6, 1);
  const QList<Invoice> invoices{paid};
  // The full recount is the reference for the kept counter. Prescription 1 is paid and 2 deleted,
  // which leaves patient 300.
  const QHash<qint64, int> full = expiredPrescriptionCountByPatient(PrescriptionItems(rows), ids, invoices, kLate);
  EXPECT_EQ(full, (QHash<qint64, int>{{300, 1}}));
  EXPECT_EQ(counter.update(PrescriptionItems(rows), ids, invoices, 2, kLate), full);
  // A patient leaving the set leaves the counts.
  EXPECT_TRUE(counter.update(PrescriptionItems(rows), {100, 200}, invoices, 2, kLate).isEmpty());
}

// A list of the same length after each change, as an edit of one row gives:
// after every step the kept counts equal a full recount.
TEST(ExpiredPrescriptions, TheKeptCounterFollowsRowsChangedInPlace) {
  // Patient 200 has two rows, so the start is 1, 2 and 1 for the patients 100, 200 and 300. This
  // makes a count that falls from 2 to 1 visible, apart from one that disappears.
  QList<Shared<PrescriptionWithDetails>> rows{statutory(1, 100), statutory(2, 200), statutory(3, 200),
                                              statutory(4, 300)};
  // Patient 400 has no row at the start but must be in the set, because the first step hands row 1
  // to that patient; otherwise the row would just vanish from the counts.
  const QSet<qint64> ids{100, 200, 300, 400};
  const auto valid = [](Shared<PrescriptionWithDetails> p) {
    PrescriptionWithDetails copy = *p;
    // The end of the year lies after kLate, so the copy is no longer expired while all else about
    // the row stays the same.
    copy.prescription.edit().validUntil = at(2025, 12, 31);
    return std::make_shared<const PrescriptionWithDetails>(copy);
  };
  // The steps build on each other and must keep their order. Patient 200 falls from 2 to 1 in the
  // third and leaves in the fourth; the swap in the fifth moves two rows without changing any
  // count, which a counter working by position could get wrong.
  const QList<std::pair<const char*, std::function<void()>>> steps = {
      {"a row handed to another patient", [&] { rows[0] = statutory(1, 400); }},
      {"a row handed back", [&] { rows[0] = statutory(1, 100); }},
      {"one of two rows of a patient still valid", [&] { rows[1] = valid(rows[1]); }},
      {"the other deleted", [&] { rows[2] = deleted(rows[2]); }},
      {"two rows changed at once", [&] { std::swap(rows[0], rows[3]); }},
      {"nothing changed", [] {}},
  };
  ExpiredPrescriptionCounter counter;
  // This first call fills the counter and its result is not checked. Without it the first step
  // would be counted from nothing and would not test a change.
  counter.update(PrescriptionItems(rows), ids, {}, 1, kLate);
  for (const auto& [name, step] : steps) {
    // Adds the step's name to a failure, as the expectation below is the same line for all steps.
    SCOPED_TRACE(name);
    step();
    EXPECT_EQ(counter.update(PrescriptionItems(rows), ids, {}, 1, kLate),
              expiredPrescriptionCountByPatient(PrescriptionItems(rows), ids, {}, kLate));
  }
}

Patient patient(qint64 id) {
  Patient p;
  p.id = id;
  return p;
}

class PendingItemsTest : public ::testing::Test {
 protected:
  // Starts with a practice badge that no source accounts for, so a test can show that the counter
  // replaces the whole map and does not merge into it.
  void SetUp() override {
    shell::mainNavBadges().emit(
        shell::MainNavBadges{{shell::MainNavItemType::office, ui::NavBadge{ui::MainNavBadgeTone::error, 1, {}}}});
  }
  // These states belong to the process and outlive the fixture. Left as they are, the badges and
  // marks of one test would be seen by the next.
  void TearDown() override {
    shell::mainNavBadges().emit({});
    shell::heldAppointmentMailsCount().emit(0);
    shell::expiredPrescriptionPatientIds().emit({});
    shell::expiredPrescriptionCounts().emit({});
  }
  // Gives the counter three lists and a fixed clock, and leaves the other sources unset; a test
  // adds those it needs before it builds the counter. The functions read the fixture's
  // controllers, so the counter must not outlive the fixture, which holds for a local in a test
  // body.
  PendingItemsCounter::Sources sources() {
    PendingItemsCounter::Sources s;
    s.prescriptions = [this] { return prescriptions.stream(); };
    s.patients = [this] { return patients.stream(); };
    s.signatures = [this] { return signatures.stream(); };
    s.now = [] { return kLate; };
    return s;
  }
  StreamController<PrescriptionItems> prescriptions;
  StreamController<SharedList<Patient>> patients;
  StreamController<QList<PatientSignature>> signatures;
};

TEST_F(PendingItemsTest, PublishesTheMarksAndItsBadgeAfterEachChange) {
  // Built before the first add, so the lists below reach a counter that is already in place.
  PendingItemsCounter viewModel(sources());
  patients.add(shareEach(QList<Patient>{patient(100), patient(200)}));
  prescriptions.add(PrescriptionItems{statutory(1, 100), statutory(2, 200)});
  deliver();
  // The marks and the counts are two states made from the same result, and the ids here must be
  // the keys of the counts below.
  EXPECT_EQ(shell::expiredPrescriptionPatientIds().state(), (QSet<qint64>{100, 200}));
  EXPECT_EQ(shell::expiredPrescriptionCounts().state(), (QHash<qint64, int>{{100, 1}, {200, 1}}));
  const shell::MainNavBadges badges = shell::mainNavBadges().state();
  // Both prescriptions together make the 2. The badge sums over the patients, while the state
  // above keeps them apart.
  EXPECT_EQ(badges.value(shell::MainNavItemType::patients),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 2, QStringLiteral("2 Rezepte mit abgelaufener Laufzeit")}));
  // The one owner writes the whole map: an entry nothing counts goes.
  EXPECT_FALSE(badges.contains(shell::MainNavItemType::office));

  // Patient 200 deleted: only patient 100 is left.
  patients.add(shareEach(QList<Patient>{patient(100)}));
  deliver();
  EXPECT_EQ(shell::expiredPrescriptionPatientIds().state(), (QSet<qint64>{100}));

  // A source that fails keeps its last values; the others go on.
  signatures.addError(std::make_exception_ptr(std::runtime_error("database closed")));
  deliver();
  // The error is counted and does not end the counter: the empty prescription list added next is
  // still taken in and clears the marks and the patients' badge.
  EXPECT_EQ(viewModel.streamErrors(), 1);
  prescriptions.add(PrescriptionItems{});
  deliver();
  EXPECT_TRUE(shell::expiredPrescriptionPatientIds().state().isEmpty());
  EXPECT_FALSE(shell::mainNavBadges().state().contains(shell::MainNavItemType::patients));
}

TEST_F(PendingItemsTest, ChangeWishesMakeAWarningBadge) {
  PendingItemsCounter::Sources s = sources();
  // Answers true for whatever it is given, so the pending questionnaire below needs no proposed
  // data to count as a change wish.
  s.differs = [](const PatientSignature&, const Patient&) { return true; };
  PendingItemsCounter viewModel(s);
  patients.add(shareEach(QList<Patient>{patient(100)}));
  PatientSignature wish;
  wish.patientId = 100;
  wish.documentType = QStringLiteral("questionnaire");
  wish.reviewStatus = QStringLiteral("pending");
  signatures.add({wish});
  deliver();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::patients),
            (ui::NavBadge{ui::MainNavBadgeTone::warning, 1, QStringLiteral("1 offener Änderungswunsch")}));
}

TEST_F(PendingItemsTest, InvoicesAndMessagesGetTheirBadgesFromTheBookingsAndTheDunnings) {
  // The controllers are declared before the counter and so are destroyed after it. The sources
  // hold references to them, so this order must be kept when a test is changed.
  StreamController<QList<Invoice>> invoices;
  StreamController<QList<SentEmail>> messages;
  StreamController<QList<BankTransaction>> bookings;
  StreamController<std::optional<Office>> office;
  PendingItemsCounter::Sources s = sources();
  s.invoices = [&invoices] { return invoices.stream(); };
  s.messages = [&messages] { return messages.stream(); };
  s.bankTransactions = [&bookings] { return bookings.stream(); };
  s.office = [&office] { return office.stream(); };
  PendingItemsCounter viewModel(s);
  Invoice dunned;
  // The same 5 stands in the dunning's metadata below, and this is the one link between the
  // message and the invoice. No money is booked against it, so the full 9000 cents are open.
  dunned.id = 5;
  dunned.status = QStringLiteral("issued");
  dunned.totalCents = 9000;
  dunned.createdAt = kLate.addDays(-40);
  invoices.add({dunned});
  SentEmail dunning;
  dunning.templateIdentifier = QStringLiteral("invoice_dunning");
  dunning.status = QStringLiteral("sent");
  dunning.sentAt = kLate.addDays(-10);
  dunning.metadata = Json{{"invoice_id", 5}};
  messages.add({dunning});
  // A positive amount without a link to an invoice, which makes it a receipt still to be assigned.
  // It gives the badge its 1 while the invoice is not yet overdue.
  BankTransaction receipt;
  receipt.id = 1;
  receipt.amount = 25;
  bookings.add({receipt});
  deliver();
  // Ten days after the dunning: with the default 30 days nothing is overdue yet.
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::invoice),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 1, QStringLiteral("1 Kontoeingang ohne Zuordnung")}));
  // With 7 days the dunning of ten days ago is old enough: 1 invoice and 1 receipt make 2. Just
  // the practice is sent again, so the counter has to work from the invoices and messages it has
  // kept.
  Office practice;
  practice.invoiceDunningAfterDays = 7;
  office.add(practice);
  deliver();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::invoice),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 2,
                          QStringLiteral("1 überfällige Rechnung · 1 Kontoeingang ohne Zuordnung")}));
}

// The held mails are also the scaffold's count of mails waiting for
// release, which the messages entry's hint asks for.
TEST_F(PendingItemsTest, TheMailsWaitingForReleaseAreTheScaffoldsHeldMailCount) {
  StreamController<QList<SentEmail>> messages;
  PendingItemsCounter::Sources s = sources();
  s.messages = [&messages] { return messages.stream(); };
  PendingItemsCounter viewModel(s);
  // Both the status and the kind of hold in the metadata matter here; the kind stays on a message
  // after it was sent, so it cannot be the sign of waiting by itself.
  auto message = [](const char* status, const char* holdKind) {
    SentEmail m;
    m.status = QString::fromLatin1(status);
    m.metadata = Json{{"hold_kind", holdKind}};
    return m;
  };
  // The two pending mails count although their kinds differ, and the sent one does not, which
  // gives 2.
  messages.add({message("pending", "new_appointments"), message("pending", "appointment_changes"),
                message("sent", "new_appointments")});
  deliver();
  EXPECT_EQ(shell::heldAppointmentMailsCount().state(), 2);
  // A new list replaces the old one as a whole, so both waiting mails are gone. The count must be
  // published as 0, or the hint would keep showing 2.
  messages.add({message("sent", "new_appointments")});
  deliver();
  EXPECT_EQ(shell::heldAppointmentMailsCount().state(), 0);
}

TEST_F(PendingItemsTest, SwitchedOffMessagingShowsOnceTheDataIsLoaded) {
  StreamController<bool> messaging;
  StreamController<bool> ready;
  PendingItemsCounter::Sources s = sources();
  // The sources for messaging and for loaded data come in pairs: a function for the value at the
  // start and a stream for its changes. Messaging starts switched off, and the data starts as not
  // loaded.
  s.messagingEnabled = [] { return false; };
  s.messagingChanges = [&messaging] { return messaging.stream(); };
  s.dataReady = [] { return false; };
  s.dataReadyChanges = [&ready] { return ready.stream(); };
  PendingItemsCounter viewModel(s);
  // Nothing was added yet, but the queue is still emptied, so a badge the counter might publish on
  // its own at the start would be caught.
  deliver();
  EXPECT_FALSE(shell::mainNavBadges().state().contains(shell::MainNavItemType::communication))
      << "before the first load nothing is said about messaging";
  ready.add(true);
  deliver();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::communication),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 1, QStringLiteral("Nachrichtenversand ist abgeschaltet")}));
  // The switch is followed while the counter runs: messaging turned on takes the entry out of the
  // map, with no zero left behind.
  messaging.add(true);
  deliver();
  EXPECT_FALSE(shell::mainNavBadges().state().contains(shell::MainNavItemType::communication));
}


// The status and the deleted flag are kept apart, so a request can be deleted while its status
// still says "requested".
Shared<AppointmentWithDetails> appointmentWithStatus(qint64 id, const char* status, bool isDeleted = false) {
  Appointment a;
  a.id = id;
  a.status = QString::fromLatin1(status);
  a.deleted = isDeleted;
  AppointmentWithDetails d;
  d.appointment = a;
  return std::make_shared<const AppointmentWithDetails>(d);
}

TEST_F(PendingItemsTest, TheCalendarCountsOpenRequestsWhileThePracticeConfirmsThemAndFreeWaitlistSlots) {
  StreamController<AppointmentItems> appointments;
  StreamController<std::optional<Office>> office;
  StreamController<int> freeSlots;
  PendingItemsCounter::Sources s = sources();
  s.appointments = [&appointments] { return appointments.stream(); };
  s.office = [&office] { return office.stream(); };
  // The 2 holds until the stream delivers another number, so the free slots are a constant part of
  // the counts in the loop below.
  s.waitlistFreeSlots = [] { return 2; };
  s.waitlistFreeSlotChanges = [&freeSlots] { return freeSlots.stream(); };
  PendingItemsCounter viewModel(s);
  // One of the three is an open request: the second is deleted and the third is planned already.
  appointments.add(AppointmentItems{appointmentWithStatus(1, "requested"), appointmentWithStatus(2, "requested", true),
                                    appointmentWithStatus(3, "planned")});
  // Both settings can be unset, which is a case of its own and not the same as false for the
  // automatic confirmation and the booking alike.
  struct Case {
    std::optional<bool> enabled, autoConfirm;
    int count;
  };
  // A count of 2 is the waitlist alone, and 3 adds the one open request. The request counts when
  // online booking is switched on and automatic confirmation is not: unset booking leaves it out,
  // while unset confirmation lets it in.
  for (const Case& c : {Case{std::nullopt, std::nullopt, 2}, Case{true, std::nullopt, 3}, Case{true, false, 3},
                        Case{true, true, 2}, Case{false, false, 2}}) {
    Office practice;
    practice.onlineBookingEnabled = c.enabled;
    practice.onlineBookingAutoConfirm = c.autoConfirm;
    office.add(practice);
    deliver();
    EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::calendar).count, c.count);
  }
  // The last case of the loop had booking switched off, so the text must not mention the request
  // at all.
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::calendar).message,
            QStringLiteral("2 Warteeinträge mit freiem Termin"));
  // The confirmation stays unset, so the request counts again, and with the free slots at 0 the
  // badge shows just this 1.
  Office confirming;
  confirming.onlineBookingEnabled = true;
  office.add(confirming);
  freeSlots.add(0);
  deliver();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::calendar),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 1, QStringLiteral("1 offene Terminanfrage")}));
}

TEST_F(PendingItemsTest, TheProfileAsksForAPinWhileTheActingPersonHasNone) {
  StreamController<access::ActiveAccess> access;
  PendingItemsCounter::Sources s = sources();
  s.access = [&access] { return access.stream(); };
  PendingItemsCounter viewModel(s);
  access::ActiveAccess withoutPin;
  withoutPin.profile = UserProfile{};
  withoutPin.profile->id = 1;
  // Makes sure the prepared access really is one without a PIN; otherwise a missing badge below
  // would say nothing about the counter.
  ASSERT_TRUE(withoutPin.needsPinSetup());
  access.add(withoutPin);
  deliver();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::profile),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 1, QStringLiteral("Noch kein PIN vergeben")}));
  // An access without a profile has no acting person to ask for a PIN, so the entry must go and
  // not keep its last value.
  access.add(access::ActiveAccess{});
  deliver();
  EXPECT_FALSE(shell::mainNavBadges().state().contains(shell::MainNavItemType::profile));
}

// One working-hours row with default values is enough to count as having hours. Each request is an
// absence with the status "requested", so the badge can be worked out from the two arguments.
Shared<TherapistWithDetails> therapistOf(qint64 id, bool withHours, int requests) {
  auto t = std::make_shared<TherapistWithDetails>();
  t->therapist.id = id;
  t->therapist.roles = QStringLiteral("physiotherapist");
  if (withHours) t->workingHours << TherapistWorkingHours{};
  for (int i = 0; i < requests; ++i) {
    TherapistAbsence request;
    request.status = QStringLiteral("requested");
    t->absences << request;
  }
  return t;
}

TEST_F(PendingItemsTest, TherapistsAndThePracticeCountOnceTheFirstLoadIsDoneAndFollowANewSignIn) {
  // The therapists are added before the first load is done and not again, yet they must count
  // afterwards, so the controller has to keep the latest value for a counter that listens later.
  StreamController<TherapistItems> therapists{Replay::Latest};
  StreamController<TherapistItems> nextTherapists{Replay::Latest};
  StreamController<RolePermissions> permissions;
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<QList<Treatment>> treatments{Replay::Latest};
  StreamController<QList<HeilpraktikerServiceBlock>> blocks{Replay::Latest};
  StreamController<bool> ready;
  StreamController<bool> saving;
  // Read by reference inside the source below, so switching it changes which stream the counter
  // gets the next time it asks, without building a new counter.
  bool signedInAgain = false;
  bool bankOffered = true;
  PendingItemsCounter::Sources s = sources();
  s.therapists = [&] { return signedInAgain ? nextTherapists.stream() : therapists.stream(); };
  s.permissions = [&permissions] { return permissions.stream(); };
  s.office = [&office] { return office.stream(); };
  s.treatments = [&treatments] { return treatments.stream(); };
  s.serviceBlocks = [&blocks] { return blocks.stream(); };
  s.dataReady = [] { return false; };
  s.dataReadyChanges = [&ready] { return ready.stream(); };
  s.onboardingSaving = [] { return false; };
  s.onboardingSavingChanges = [&saving] { return saving.stream(); };
  s.bankLinkOffered = [&bankOffered] { return bankOffered; };
  // With the bank connected, the practice's own domain is the one open set-up step, and it stays
  // open for the whole test.
  s.emailDomainOffered = [] { return true; };
  PendingItemsCounter viewModel(s);
  Office practice;
  practice.bankConnectionStatus = QStringLiteral("connected");
  office.add(practice);
  therapists.add(TherapistItems(QList<Shared<TherapistWithDetails>>{therapistOf(1, true, 1), therapistOf(2, false, 0)}));
  // The therapy type belongs to the role that therapistOf gives, so the category has an entry and
  // adds nothing to the practice's count.
  Treatment kg;
  kg.therapyType = QStringLiteral("physiotherapie");
  treatments.add({kg});
  deliver();
  // Before the first load only the practice's set-up step (its own domain).
  auto badges = shell::mainNavBadges().state();
  EXPECT_FALSE(badges.contains(shell::MainNavItemType::therapists));
  EXPECT_EQ(badges.value(shell::MainNavItemType::office),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 1, QStringLiteral("1 offener Einrichtungsschritt")}));

  ready.add(true);
  blocks.add({});
  deliver();
  badges = shell::mainNavBadges().state();
  // Therapist 2 has no hours and therapist 1 has one request, together 2. Both were known before,
  // but are held back until the first load is done.
  EXPECT_EQ(badges.value(shell::MainNavItemType::therapists),
            (ui::NavBadge{ui::MainNavBadgeTone::error, 2,
                          QStringLiteral("1 Therapeut ohne Arbeitszeiten · 1 offener Abwesenheits-Antrag")}));
  EXPECT_EQ(badges.value(shell::MainNavItemType::office).count, 1);  // physiotherapy has its treatment

  // A role that does not manage absences sees no requests; an onboarding
  // wizard saving its steps holds the therapists' count back.
  RolePermissions reception;
  permissions.add(reception);
  deliver();
  // The expected number depends on what a default role may do: the missing hours count in both
  // cases, and the request adds one just for a role that manages absences.
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::therapists).count,
            reception.can(OfficePermission::manageAbsences) ? 2 : 1);
  saving.add(true);
  deliver();
  EXPECT_FALSE(shell::mainNavBadges().state().contains(shell::MainNavItemType::therapists));
  // Ends the saving again, so the therapists' badge is not still held back when the new sign-in is
  // checked at the end.
  saving.add(false);
  deliver();

  // The bank link hidden by the public configuration is no step; "connected" neither.
  bankOffered = false;
  practice.bankConnectionStatus.reset();
  // Changing the flag alone sends no event, so the practice is added again to make the counter
  // look. The bank is neither connected nor offered now, and the count stays at 1 for the domain.
  office.add(practice);
  deliver();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::office).count, 1);

  // A sign-out and a new sign-in: the next first load follows the lists anew.
  ready.add(false);
  // The events are delivered before the data is reported as loaded again, so the counter sees the
  // sign-out as a state of its own and the next load as a first one.
  deliver();
  signedInAgain = true;
  ready.add(true);
  nextTherapists.add(TherapistItems(QList<Shared<TherapistWithDetails>>{therapistOf(4, false, 0), therapistOf(5, false, 0)}));
  deliver();
  // The count alone would not prove the change of lists: for a role that manages absences the
  // first list gives 2 as well. The listener shows that the counter asked its source again.
  EXPECT_TRUE(nextTherapists.hasListener());
  // Therapists 4 and 5 both lack hours and have no requests, so this 2 does not depend on the
  // role.
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::therapists).count, 2);
}

}  // namespace
}  // namespace tolvane::records
