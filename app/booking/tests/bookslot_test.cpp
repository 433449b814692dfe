// bookSlot against the local backend: the real encrypted database, the real
// repositories and a signed-in practice with one therapist and one patient.

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"

#include "access/PermissionService.h"
#include "mails/AppointmentMails.h"
#include "booking/BookSlot.h"
#include "booking/BookingTexts.h"
#include "prescriptionviews/PrescriptionChoice.h"
#include "core/Log.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "ui/guide/TolHint.h"

#include <QWidget>

namespace tolvane {
namespace {

using testing::await;

// The toasts with their kind ("info", "warning", "error", "denied", "action").
class KindedToasts : public tolvane::testing::RecordingToasts {
 public:
  // Each override notes its kind before it forwards to the recorder, so the entries of kinds stand
  // in the order of the toasts shown, and kinds.size() is the number of toasts.
  void showInfo(QPointer<QWidget> c, const QString& t, std::optional<QColor> colour) override {
    kinds.append(QStringLiteral("info"));
    RecordingToasts::showInfo(c, t, colour);
  }
  void showWarning(QPointer<QWidget> c, const QString& t) override {
    kinds.append(QStringLiteral("warning"));
    RecordingToasts::showWarning(c, t);
  }
  void showError(QPointer<QWidget> c, const QString& t, std::exception_ptr e) override {
    kinds.append(QStringLiteral("error"));
    RecordingToasts::showError(c, t, e);
  }
  void showPermissionDenied(QPointer<QWidget> c, const QString& t) override {
    kinds.append(QStringLiteral("denied"));
    RecordingToasts::showPermissionDenied(c, t);
  }
  // The action, its label and the second button go on to the recorder. Tests read them back as
  // actionLabels and lastAction, and can run the action without a real button.
  void showInfoWithAction(QPointer<QWidget> c, const QString& t, const QString& label, std::function<void()> action,
                          std::optional<QString> second, std::function<void()> onSecond) override {
    kinds.append(QStringLiteral("action"));
    RecordingToasts::showInfoWithAction(c, t, label, std::move(action), std::move(second), std::move(onSecond));
  }
  // A list of its own beside the recorder's shown: clearing one leaves the other full. A test that
  // looks at kinds and texts after a second booking has to clear both.
  QStringList kinds;
};

// The feature uses the guide is told of.
class CountedHints : public ui::TolHintService {
 public:
  // No hint is ever put on screen here. Of the whole interface only recordFeatureUse leaves
  // something that a test looks at.
  bool show(const ui::TolHint&) override { return false; }
  void countWarning() override {}
  // The first of the two wordings is returned, so a text that goes through this service comes out
  // in its informal form.
  QString addressed(const QString& informal, const QString&) const override { return informal; }
  QList<ui::LockedTap>& recentLockedTaps() override { return taps; }
  QList<ui::RecentSearch>& recentSearches() override { return searches; }
  void recordFeatureUse(const QString& feature) override { uses.append(feature); }
  // The interface hands out references to these lists, so they must be members that live as long
  // as the service.
  QList<ui::LockedTap> taps;
  QList<ui::RecentSearch> searches;
  QStringList uses;
};

// Fixture for bookings by one patient with one therapist on one dated prescription. SetUp stores
// the three rows, context() supplies the window, the locator and a fixed clock, and book() and
// bookOn() run bookSlot to its end. The tests then compare the toasts with what the local table
// and the backend hold. A test may change now, patient or prescription before it books, since all
// three are read at the time of the call.
class BookSlotTest : public testing::RepositoryTest {
 protected:
  // The practice is opened first, because office() and entities() are needed for every row below.
  // The toast service is registered before any booking can show something.
  void SetUp() override {
    ASSERT_TRUE(openWithPrescriptions(combiner));
    locator.registerSingleton<ui::ToastService>(toasts);
    Therapist t;
    t.firstName = QStringLiteral("Tina");
    t.lastName = QStringLiteral("Muster");
    t.active = true;
    t.officeId = office();
    // The stored copy is kept, not the one built here, because its id is what the bookings refer
    // to. value() throws if the row could not be added, so a broken setup does not pass for a
    // booking error.
    therapist = await(entities().add(t)).value();
    patient.patient = storePatient(QStringLiteral("Eva"), QStringLiteral("Roth"));
    Prescription rx;
    rx.patientId = *patient.patient.id;
    rx.officeId = office();
    // This day comes back in the confirmation as "vom 20.02.2026".
    rx.date = DateTime::local(2026, 2, 20);
    rx.therapyType = QStringLiteral("physiotherapie");
    prescription.prescription = await(entities().add(rx)).value();
  }

  // The clock reads the member at each call, so a test can set now after SetUp and the next
  // booking follows it. The window and the locator are passed as plain pointers to the fixture's
  // members and must outlive the booking.
  BookingContext context() {
    BookingContext c;
    c.ui = &host;
    c.locator = &locator;
    c.now = [this] { return now; };
    return c;
  }

  // Books on the fixture's current prescription. A test that assigns another one to that member,
  // or changes its treatments, changes what this books on.
  bool book(const DateTime& start, std::optional<qint64> therapistId, int minutes = 30) {
    return bookOn(prescription, start, therapistId, minutes);
  }
  // Waits for the whole coroutine. The result says whether an appointment was created: it is also
  // true when only a later step, such as linking the treatments, has failed.
  bool bookOn(const PrescriptionWithDetails& on, const DateTime& start, std::optional<qint64> therapistId,
              int minutes = 30) {
    SlotBooking b;
    b.prescription = on;
    b.patient = patient;
    b.therapistId = therapistId;
    b.start = start;
    b.minutes = minutes;
    return await(bookSlot(context(), b));
  }

  // Reads the local table, not the backend, and only for the year 2026. A booking in 2001 or 2099
  // does not appear here, so the tests with such dates look at the toasts and the held mails
  // instead.
  QList<Appointment> storedOfPatient() {
    return locator.get<db::AppointmentDao>()->activeOfPatientBetween(
        *patient.patient.id, DateTime::local(2026, 1, 1), DateTime::local(2027, 1, 1));
  }

  // A patient with an e-mail address and a prescription without date, for
  // bookings far in the future (the backend lists appointments after now).
  void withEmail() {
    // The address is stored as well as set on the member, because the backend prepares the
    // overview from its own row while the booking carries the member.
    patient.patient.email = QStringLiteral("eva@example.org");
    ASSERT_TRUE(await(entities().update(patient.patient)));
    // Only this copy in memory loses its date; the stored prescription and the fixture's member
    // keep theirs. The confirmation then reads "für das Rezept erstellt" with no day in it.
    undated = prescription;
    undated.prescription.edit().date.reset();
  }
  // The overview mails waiting on the backend, read there because the local table does not have
  // them until a sync. The check for an object comes first, since value() throws on JSON that is
  // not an object; a mail without hold_kind falls back to the empty text and is left out.
  QList<Json> heldOverviews() {
    QList<Json> out;
    for (const Json& r : openedBackendRows(QStringLiteral("sent_email")))
      if (r["metadata"].is_object() && r["metadata"].value("hold_kind", "") == std::string("new_appointments"))
        out << r;
    return out;
  }

  // Shared with the locator, so the test can still read the recorder that the booking writes to.
  std::shared_ptr<KindedToasts> toasts = std::make_shared<KindedToasts>();
  // A morning before the bookings in March 2026, so they lie in the future whatever the real date
  // is. The backend does not follow this clock.
  DateTime now = DateTime::local(2026, 3, 1, 8, 0);
  PrescriptionWithDetails undated;
  // Used by SetUp for the prescriptions and again by the near-limit fixture for its appointment
  // repository.
  StreamCombiner combiner;
  QWidget host;
  Therapist therapist;
  PatientWithDetails patient;
  PrescriptionWithDetails prescription;
};

// The default length of 30 minutes gives the end: 10:00 becomes 10:30. The new row starts out as
// "planned" and carries the ids of both the prescription and the therapist.
TEST_F(BookSlotTest, StoresAPlannedAppointmentOnThePrescriptionAndConfirmsIt) {
  ASSERT_TRUE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  const QList<Appointment> stored = storedOfPatient();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().status, QStringLiteral("planned"));
  EXPECT_EQ(stored.first().prescriptionId, prescription.prescription->id);
  EXPECT_EQ(stored.first().therapistId, *therapist.id);
  EXPECT_TRUE(stored.first().end.isAtSameMomentAs(DateTime::local(2026, 3, 2, 10, 30)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin wurde für das Rezept vom 20.02.2026 erstellt.")});
}

// The stored appointment covers 10:00 up to, but not including, 10:30. A start at 10:15 falls
// inside and is refused, while a start at 10:30 only touches the end and is accepted, which makes
// two stored rows.
TEST_F(BookSlotTest, APatientOverlapIsRefusedHalfOpenNamingTheExistingStart) {
  auto hints = std::make_shared<CountedHints>();
  locator.registerSingleton<ui::TolHintService>(hints);
  ASSERT_TRUE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  toasts->shown.clear();
  // The real toast service takes part for the refusal only, as the log lines checked below depend
  // on it. The log keeps the gap where the name stood, hence the two spaces after the sign in the
  // expected line.
  toasts->also = std::make_shared<ui::AppToastService>();
  LogCapture log;
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 15), therapist.id));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Eva hat um 10:00 bereits einen Termin.")});
  // The first name stays on screen, out of the log.
  EXPECT_TRUE(log.lines().contains(QStringLiteral("🚫  hat um 10:00 bereits einen Termin."))) << log.lines().join('\n').toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Eva")));
  toasts->also.reset();
  EXPECT_EQ(hints->uses, QStringList{QStringLiteral("single_appointment")});  // the refusal counts nothing
  EXPECT_TRUE(book(DateTime::local(2026, 3, 2, 10, 30), therapist.id));
  EXPECT_EQ(storedOfPatient().size(), 2);
}

TEST_F(BookSlotTest, TheBackendsOverlapRefusalIsShownInGerman) {
  // Another patient holds the therapist at 10:00; only the backend knows.
  Patient other;
  other.firstName = QStringLiteral("Max");
  other.lastName = QStringLiteral("Bauer");
  other.officeId = office();
  other = await(entities().add(other)).value();
  Appointment held;
  held.patientId = *other.id;
  held.therapistId = *therapist.id;
  held.officeId = office();
  held.start = DateTime::local(2026, 3, 2, 10, 0);
  held.end = DateTime::local(2026, 3, 2, 10, 30);
  // The row belongs to Max, so the check for Eva's own appointments finds nothing and the booking
  // gets as far as the write. The therapist's overlap is then what stops it.
  ASSERT_TRUE(await(entities().add(held)));
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(toasts->texts(),
            QStringList{QStringLiteral("Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten.")});
  // A refused write leaves no row behind in the local table either.
  EXPECT_TRUE(storedOfPatient().isEmpty());
}

TEST_F(BookSlotTest, AFailedTreatmentLinkStillCountsAsCreatedAndSaysSo) {
  Treatment missing;  // not stored: the backend refuses the link
  missing.id = 987654;
  // The appointment is written before its treatments are linked. When the link fails the
  // appointment stays, the call returns true, and two toasts follow in this order: the failed
  // link, then the usual confirmation.
  prescription.treatments = {missing};
  EXPECT_TRUE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(storedOfPatient().size(), 1);
  EXPECT_EQ(toasts->texts(), (QStringList{QString::fromUtf8(kTreatmentLinksFailedText),
                                        QStringLiteral("Termin wurde für das Rezept vom 20.02.2026 erstellt.")}));
}

TEST_F(BookSlotTest, ARoleWithoutTheRightToChangeTimesIsRefused) {
  // Both streams replay their latest value, so the service gets the profile and the office whether
  // it listens before or after they are added.
  StreamController<access::ActiveAccess> accesses{Replay::Latest};
  StreamController<std::optional<Office>> officeRows{Replay::Latest};
  auto permissions = std::make_shared<access::PermissionService>(accesses.stream(), officeRows.stream());
  locator.registerSingleton<access::PermissionService>(permissions);
  UserProfile profile;
  profile.id = 1;
  profile.role = QStringLiteral("receptionist");
  access::ActiveAccess a;
  a.profile = profile;
  accesses.add(a);
  // A changed copy that travels through the stream only; the stored office row keeps its
  // permissions. The right is switched off for the role of the profile above, and both must name
  // the same role for the refusal to happen.
  Office o = *offices().currentOffice();
  o.rolePermissions = Json{{"receptionist", Json{{"change_appointment_times", false}}}};
  officeRows.add(o);
  // Lets the profile and the office reach the service. Without this the booking could be judged
  // before the role is known.
  testing::drainEvents();
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termine erstellen — dafür fehlt dieser Rolle das Recht.")});
  EXPECT_TRUE(storedOfPatient().isEmpty());
  // The locator still holds the service after this body ends, while the two stream controllers are
  // locals. It is disposed while they still exist.
  permissions->dispose();
}

// Tina is stored and active, yet neither the booking nor the prescription names a therapist. The
// booking does not pick her by itself: it refuses with its text and writes nothing.
TEST_F(BookSlotTest, WithoutAnyTherapistItRefusesAndStoresNothing) {
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 0), std::nullopt));
  EXPECT_EQ(toasts->texts(), QStringList{QString::fromUtf8(kNoActiveTherapistText)});
  EXPECT_TRUE(storedOfPatient().isEmpty());
}

// The first call finds no such prescription and stores one of type "orphan". The second call must
// find that row, which the equal ids show.
TEST_F(BookSlotTest, TheOrphanPrescriptionIsCreatedOnceAndReused) {
  const auto first = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(first && first->prescription->id);
  EXPECT_EQ(first->prescription->type, QStringLiteral("orphan"));
  // Gives the new prescription time to arrive in the local data that the second call searches.
  // Otherwise a second one could be created.
  testing::drainEvents();
  const auto second = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->prescription->id, first->prescription->id);
  // From here book() uses the orphan prescription. Its confirmation names "Termine ohne Rezept" in
  // place of a prescription with its day.
  prescription = *first;
  ASSERT_TRUE(book(DateTime::local(2026, 3, 3, 9, 0), therapist.id));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Termin wurde erstellt (Termine ohne Rezept)."));
}

TEST_F(BookSlotTest, AnOrphanPrescriptionWithAnIssuedInvoiceIsRenewed) {
  const auto first = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(first && first->prescription->id);
  Invoice issued;
  issued.officeId = office();
  issued.patientId = *patient.patient.id;
  // The invoice points to the prescription itself, and that is what ends its reuse: the next call
  // has to return a prescription with a different id. The rule alone is checked in the OrphanReuse
  // test further down.
  issued.prescriptionId = first->prescription->id;
  issued.status = QStringLiteral("issued");
  ASSERT_TRUE(await(entities().add(issued)));
  testing::drainEvents();
  const auto renewed = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(renewed && renewed->prescription->id);
  EXPECT_NE(renewed->prescription->id, first->prescription->id);
}

// The held overview is named with the place it waits at, and "Zur E-Mail"
// on the toast opens its review.
TEST_F(BookSlotTest, AHeldOverviewEmailIsAnnouncedAndZurEMailOpensItsReview) {
  withEmail();
  // This flag outlives a single test. It is lowered first, so that a raised flag can only come
  // from this booking, and lowered again so that the next test does not start with it raised.
  mailApprovalAttention().emit(false);
  ASSERT_TRUE(bookOn(undated, DateTime::local(2099, 3, 2, 10, 0), therapist.id));
  // One toast with a button takes the place of the plain confirmation; the booking does not show
  // both.
  EXPECT_EQ(toasts->kinds, QStringList{QStringLiteral("action")});
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin wurde für das Rezept erstellt.\n"
                                                      "E-Mail an den Patienten liegt unter Nachrichten › "
                                                      "Freigabe bereit.")});
  EXPECT_EQ(toasts->actionLabels, QStringList{QStringLiteral("Zur E-Mail")});
  EXPECT_TRUE(mailApprovalAttention().state());
  EXPECT_EQ(heldOverviews().size(), 1);
  mailApprovalAttention().emit(false);

  // The held row reaches the local table as the sync brings it.
  for (const Json& row : heldOverviews()) locator.get<db::SentEmailDao>()->insertOrReplace(SentEmail::fromJson(row));
  QList<std::pair<qint64, PendingMailMode>> opened;
  // The opener is a replaceable function shared by the whole process. The test puts a recorder in
  // its place and has to restore the former one, since the recorder refers to a local list.
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened.append({id, mode}); };
  // Running an empty std::function throws, so the test stops here if the toast came without an
  // action.
  ASSERT_TRUE(toasts->lastAction);
  toasts->lastAction();
  // The action goes on in the event loop after it returns. The former opener may only come back
  // once that work is done, or the recorder would miss the call.
  testing::drainEvents();
  shell::heldMailOpener() = before;
  ASSERT_EQ(opened.size(), 1);
  // From the toast of a booking the review opens in the mode for new appointments. The action for
  // change mails and the hint's release, tested below, use the approval mode.
  EXPECT_EQ(opened.first().second, PendingMailMode::newAppointments);
}

// A start before now is no reason for bookSlot to refuse: the booking succeeds and only the mail
// is left out. The toast is then the plain confirmation without a button, and the attention flag
// stays down.
TEST_F(BookSlotTest, AnOverviewThatWentToTheLetterQueueOrWasSkippedIsNoHeldEmail) {
  withEmail();
  mailApprovalAttention().emit(false);
  // The backend lists only appointments after now: one in the past is skipped.
  ASSERT_TRUE(bookOn(undated, DateTime::local(2001, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(toasts->kinds, QStringList{QStringLiteral("info")});
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin wurde für das Rezept erstellt.")});
  EXPECT_FALSE(mailApprovalAttention().state());
  EXPECT_TRUE(heldOverviews().isEmpty());
}

// The switch is changed on the backend's row directly, and no sync follows in the test. The
// booking itself still succeeds and is confirmed; only the mail and its button are missing.
TEST_F(BookSlotTest, WithMessagingSwitchedOffNoEmailIsAskedFor) {
  withEmail();
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"messaging_enabled", false}});
  ASSERT_TRUE(bookOn(undated, DateTime::local(2099, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(toasts->kinds, QStringList{QStringLiteral("info")});
  EXPECT_TRUE(toasts->actionLabels.isEmpty());
  EXPECT_TRUE(heldOverviews().isEmpty());
  // The switch is read at every call: switching it back on is seen at the next one.
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"messaging_enabled", true}});
  EXPECT_TRUE(await(offices().isMessagingEnabled()));
}

// The orphan prescription with one treatment of 50,00 € and, in `year`, an
// invoiced appointment without prescription of 24.600,00 €: one more
// booking comes within the small-business limit's last 500,00 €.
struct NearTheLimit {
  // The treatment is attached to this copy in memory, so a test has to book on this value and not
  // fetch the prescription again.
  PrescriptionWithDetails orphan;
  // Kept so that a test can change the total and store it again under the same id.
  InvoiceItem item;
};

// Adds what the check of the yearly turnover needs: a registered appointment repository and one
// invoiced appointment in the chosen year. Everything else, including the clock, comes from the
// base fixture.
class BookSlotNearLimitTest : public BookSlotTest {
 protected:
  // Builds the invoiced turnover step by step, as each row needs the id of the one before:
  // prescription, appointment, invoice, item. In cents that is 2460000 already invoiced, and a new
  // booking adds the treatment's 5000, together 24.650,00 €. The year has to match that of the
  // booking under test.
  NearTheLimit nearTheLimit(int year) {
    auto appointments = std::make_shared<AppointmentRepository>(
        entities(), joins(), combiner, *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>());
    locator.registerSingleton<AppointmentRepository>(appointments);
    const auto orphan = await(orphanPrescriptionForPatient(context(), patient));
    EXPECT_TRUE(orphan && orphan->prescription->id);
    // ASSERT macros cannot be used in a function that returns a value, so it leaves here by hand
    // before the empty result would be read.
    if (!orphan) return {};
    Appointment billed;
    billed.patientId = *patient.patient.id;
    billed.therapistId = *therapist.id;
    billed.officeId = office();
    billed.prescriptionId = orphan->prescription->id;
    billed.start = DateTime::local(year, 2, 10, 9, 0);
    billed.end = DateTime::local(year, 2, 10, 9, 30);
    billed = await(entities().add(billed)).value();
    Invoice invoice;
    invoice.officeId = office();
    invoice.patientId = *patient.patient.id;
    invoice.status = QStringLiteral("issued");
    invoice = await(entities().add(invoice)).value();
    InvoiceItem item;
    item.id = 1;
    item.invoiceId = *invoice.id;
    item.officeId = office();
    // The item ties the invoice to the appointment. The invoice itself names no prescription.
    item.appointmentId = billed.id;
    item.totalCents = 2460000;
    // Written straight into the local table with a fixed id, so the backend has no such item.
    locator.get<db::InvoiceItemDao>()->insertOrReplace(item);
    Treatment t;
    t.officeId = office();
    t.name = QStringLiteral("KG");
    t.priceCents = 5000;
    PrescriptionWithDetails on = *orphan;
    on.treatments = {await(entities().add(t)).value()};
    // The repository fills its list in the background. Without waiting for the invoiced
    // appointment, the booking could be judged with no turnover and the warning would not come.
    EXPECT_TRUE(testing::runUntil([&] { return appointments->calendarAppointments().size() == 1; }));
    return {on, item};
  }
};

// The warning takes the place of the info toast, so exactly one toast is expected. Its first line
// is the same confirmation as otherwise, and the text about the limit follows after the line
// break.
TEST_F(BookSlotNearLimitTest, ABookingWithoutPrescriptionNearTheSmallBusinessLimitWarns) {
  NearTheLimit near = nearTheLimit(2026);
  ASSERT_TRUE(bookOn(near.orphan, DateTime::local(2026, 3, 3, 9, 0), therapist.id));
  ASSERT_EQ(toasts->kinds.size(), 1) << toasts->texts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(toasts->kinds.first(), QStringLiteral("warning"));
  EXPECT_TRUE(toasts->texts().first().startsWith(QStringLiteral("Termin wurde erstellt (Termine ohne Rezept).\n")));
  EXPECT_TRUE(toasts->texts().first().contains(QStringLiteral("Kleinunternehmergrenze")));

  // Far from the limit the same booking is a plain confirmation.
  near.item.totalCents = 100000;
  // The id is unchanged, so this replaces the 24.600,00 € with 1.000,00 € and does not add a
  // second item.
  locator.get<db::InvoiceItemDao>()->insertOrReplace(near.item);
  toasts->kinds.clear();
  toasts->shown.clear();
  // A day later than the first booking, so the two do not overlap.
  ASSERT_TRUE(bookOn(near.orphan, DateTime::local(2026, 3, 4, 9, 0), therapist.id));
  EXPECT_EQ(toasts->kinds, QStringList{QStringLiteral("info")});
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin wurde erstellt (Termine ohne Rezept).")});
}

// With an e-mail held the toast offers it, and the warning travels in its
// text: the review is what the user goes on to.
TEST_F(BookSlotNearLimitTest, AHeldEmailIsOfferedAlsoWhenTheBookingNearsTheSmallBusinessLimit) {
  // The backend prepares overviews of appointments after the real now only.
  now = DateTime::local(2099, 1, 5, 8, 0);
  withEmail();
  const NearTheLimit near = nearTheLimit(2099);
  ASSERT_TRUE(bookOn(near.orphan, DateTime::local(2099, 3, 3, 9, 0), therapist.id));
  // Only one toast may appear, and the offer of the mail wins over the warning kind. The text
  // holds all three parts in order: confirmation, limit, mail.
  ASSERT_EQ(toasts->kinds, QStringList{QStringLiteral("action")}) << toasts->texts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(toasts->actionLabels, QStringList{QStringLiteral("Zur E-Mail")});
  const QString text = toasts->texts().first();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Termin wurde erstellt (Termine ohne Rezept).\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Kleinunternehmergrenze")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\nE-Mail an den Patienten liegt unter Nachrichten › Freigabe bereit.")));
}

TEST_F(BookSlotTest, TheWizardBooksOnTheSavedPrescriptionOfThePreselectedTherapistsKind) {
  Therapist sport;
  sport.firstName = QStringLiteral("Sam");
  sport.lastName = QStringLiteral("Lauf");
  sport.officeId = office();
  sport.active = true;
  // Tina was stored without roles and still counts as physiotherapy below; only a role such as
  // this one leads to another kind.
  sport.roles = storedTherapistRoles({TherapistRole::sportTherapist});
  sport = await(entities().add(sport)).value();
  testing::drainEvents();
  EXPECT_EQ(await(therapyTypeOfTherapist(locator, sport.id)), AppointmentType::sporttherapie);
  EXPECT_EQ(await(therapyTypeOfTherapist(locator, therapist.id)), AppointmentType::physiotherapie);
  // No therapist and an unknown id both give no kind at all, not the physiotherapy that a
  // therapist without roles gets.
  EXPECT_FALSE(await(therapyTypeOfTherapist(locator, std::nullopt)));
  EXPECT_FALSE(await(therapyTypeOfTherapist(locator, 987654)));

  PrescriptionWithDetails physio;
  physio.prescription.edit().id = 1;
  physio.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  PrescriptionWithDetails training;
  training.prescription.edit().id = 2;
  // Written with a capital letter and spaces around it on purpose: the match with the therapist's
  // kind has to ignore both.
  training.prescription.edit().therapyType = QStringLiteral(" Sporttherapie ");
  const QList<PrescriptionWithDetails> saved{physio, training};
  // Gives the id of the chosen prescription, or none when the list offers nothing. The ids 1 and 2
  // exist in memory only.
  const auto chosen = [&](std::optional<qint64> t, const QList<PrescriptionWithDetails>& list) {
    const auto p = await(prescriptionForPreselectedTherapist(locator, t, list));
    return p ? p->prescription->id : std::nullopt;
  };
  EXPECT_EQ(chosen(sport.id, saved), 2);
  EXPECT_EQ(chosen(therapist.id, saved), 1);
  EXPECT_EQ(chosen(sport.id, {physio}), 1);  // none of its kind: the first
  // Without a therapist there is no kind to look for, so the first of the list is taken, as when
  // none matches.
  EXPECT_EQ(chosen(std::nullopt, saved), 1);
  EXPECT_EQ(chosen(sport.id, {}), std::nullopt);
}

// The trigger starts the call and returns at once, so it is not done on the next line. Opening the
// mails waits for that call first, and afterwards it counts as done.
TEST_F(BookSlotTest, TheChangeMailsActionWaitsForTheLatestCall) {
  triggerAppointmentChangeEmails(locator);
  EXPECT_FALSE(latestAppointmentChangeMailsDone());
  await(openAppointmentChangeMails(nullptr));
  EXPECT_TRUE(latestAppointmentChangeMailsDone());
}

TEST_F(BookSlotTest, TheChangeMailsActionOpensTheHeldMailThatNamesTheAppointment) {
  // Only on the server yet: the call just wrote it.
  const qint64 held = insertBackend(QStringLiteral("sent_email"),
                                    Json{{"status", "pending"},
                                         {"provider", "resend"},
                                         {"template_identifier", "appointment_changes"},
                                         {"recipient_email", "eva@example.org"},
                                         {"subject", "Terminänderung"},
                                         {"body", "<p>x</p>"},
                                         {"metadata", {{"hold_kind", "appointment_changes"}, {"cancelled_appointment_ids", {77}}}}});
  QList<std::pair<qint64, PendingMailMode>> opened;
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened.append({id, mode}); };
  QWidget root;
  // The local table does not have this mail, so finding it means asking the server. Number 77
  // stands in the mail's list of cancelled appointments, 78 in none, and so the opener runs once
  // for the two calls.
  await(openAppointmentChangeMails(locator, &root, {77}));
  await(openAppointmentChangeMails(locator, &root, {78}));  // none names it: the communication page
  shell::heldMailOpener() = before;
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first, held);
  EXPECT_EQ(opened.first().second, PendingMailMode::approval);
}

// Without a held mail to open, the communication page is asked for its
// tab of the held appointment mails, also when it stands open on another.
TEST_F(BookSlotTest, TheChangeMailsActionWithoutAHeldMailAsksForTheReleaseTab) {
  QWidget root;
  // The first pass has no locator and cannot search for a mail at all; the second searches for 78
  // and finds none. Both must end at the same tab.
  for (int withLocator = 0; withLocator < 2; ++withLocator) {
    // Another tab is requested beforehand, so the expectation only holds if the action really
    // replaces the pending link.
    shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("nachrichten:feedback"));
    if (withLocator)
      await(openAppointmentChangeMails(locator, &root, {78}));
    else
      await(openAppointmentChangeMails(&root));
    EXPECT_EQ(shell::pendingAreaLink().link(),
              std::optional<shell::AreaLink>(shell::AreaLink{QStringLiteral("nachrichten"), QStringLiteral("terminaenderungen")}))
        << withLocator;
  }
  // The pending link is shared by the whole process and would otherwise carry over into later
  // tests.
  shell::pendingAreaLink().clearPendingAreaLink();
}

// "Freigeben" of an appointment's hint opens the release dialog of the
// held message that names the appointment, and the communication page
// when none does.
TEST_F(BookSlotTest, TheHintsReleaseOpensTheHeldMailThatNamesTheAppointment) {
  SentEmail mail;
  mail.officeId = office();
  mail.status = QStringLiteral("pending");
  mail.provider = QStringLiteral("resend");
  mail.templateIdentifier = QStringLiteral("new_appointments");
  mail.recipientEmail = QStringLiteral("eva@example.org");
  mail.subject = QStringLiteral("Ihre Termine");
  mail.body = QStringLiteral("<p>x</p>");
  // The mail names two appointments and the test asks for 42, the second, so a search that looked
  // at the first entry only would fail.
  mail.metadata = Json{{"hold_kind", "new_appointments"}, {"appointment_ids", {41, 42}}};
  const std::optional<SentEmail> stored = await(entities().add(mail));
  ASSERT_TRUE(stored && stored->id);
  QList<std::pair<qint64, PendingMailMode>> opened;
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened.append({id, mode}); };
  QWidget root;
  // Nothing is awaited and no events are drained: the opener has to have run by the time this
  // returns, unlike the action for change mails.
  openHeldAppointmentEmail(locator, &root, 42);
  openHeldAppointmentEmail(locator, &root, 43);            // none names it: the communication page
  openHeldAppointmentEmail(locator, &root, std::nullopt);  // an unsaved appointment: the same
  shell::heldMailOpener() = before;
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first, *stored->id);
  EXPECT_EQ(opened.first().second, PendingMailMode::approval);
}

// Checks the rule without a database. Prescription 5 of patient 7 can be reused, and then each
// case changes one condition: another patient, an issued invoice for prescription 5, the deleted
// mark, or a missing type.
TEST(OrphanReuse, ABilledOrForeignOrDeletedOrphanIsNotReused) {
  PrescriptionWithDetails orphan;
  orphan.prescription.edit().id = 5;
  orphan.prescription.edit().patientId = 7;
  orphan.prescription.edit().type = QStringLiteral("orphan");
  Invoice issued;
  issued.prescriptionId = 5;
  issued.status = QStringLiteral("issued");
  EXPECT_TRUE(isReusableOrphanPrescription(orphan, 7, {}));
  EXPECT_FALSE(isReusableOrphanPrescription(orphan, 8, {}));
  EXPECT_FALSE(isReusableOrphanPrescription(orphan, 7, {issued}));
  PrescriptionWithDetails deleted = orphan;
  deleted.prescription.edit().deleted = true;
  EXPECT_FALSE(isReusableOrphanPrescription(deleted, 7, {}));
  PrescriptionWithDetails regular = orphan;
  regular.prescription.edit().type.reset();
  EXPECT_FALSE(isReusableOrphanPrescription(regular, 7, {}));
}

}  // namespace
}  // namespace tolvane
