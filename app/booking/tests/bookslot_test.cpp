// bookSlot against the local backend: the real encrypted database, the real
// repositories and a signed-in practice with one therapist and one patient.

#include "../../data/tests/RepositoryFixture.h"
#include "../../calendar/tests/RecordedToasts.h"

#include "access/PermissionService.h"
#include "booking/BookSlot.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"

#include <QWidget>

namespace tolvane {
namespace {

using testing::await;

class BookSlotTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
    ASSERT_TRUE(await(offices().loadOffice()));
    Therapist t;
    t.firstName = QStringLiteral("Tina");
    t.lastName = QStringLiteral("Muster");
    t.active = true;
    t.officeId = office();
    therapist = await(entities().add(t)).value();
    Patient p;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    p.officeId = office();
    patient.patient = await(entities().add(p)).value();
    Prescription rx;
    rx.patientId = *patient.patient.id;
    rx.officeId = office();
    rx.date = DateTime::local(2026, 2, 20);
    rx.therapyType = QStringLiteral("physiotherapie");
    prescription.prescription = await(entities().add(rx)).value();
  }

  BookingContext context() {
    BookingContext c;
    c.ui = &host;
    c.locator = &locator;
    c.now = [] { return DateTime::local(2026, 3, 1, 8, 0); };
    return c;
  }

  bool book(const DateTime& start, std::optional<qint64> therapistId, int minutes = 30) {
    SlotBooking b;
    b.prescription = prescription;
    b.patient = patient;
    b.therapistId = therapistId;
    b.start = start;
    b.minutes = minutes;
    return await(bookSlot(context(), b));
  }

  QList<Appointment> storedOfPatient() {
    return locator.get<db::AppointmentDao>()->activeOfPatientBetween(
        *patient.patient.id, DateTime::local(2026, 1, 1), DateTime::local(2027, 1, 1));
  }

  std::shared_ptr<calendartest::RecordedToasts> toasts = std::make_shared<calendartest::RecordedToasts>();
  StreamCombiner combiner;
  QWidget host;
  Therapist therapist;
  PatientWithDetails patient;
  PrescriptionWithDetails prescription;
};

TEST_F(BookSlotTest, StoresAPlannedAppointmentOnThePrescriptionAndConfirmsIt) {
  ASSERT_TRUE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  const QList<Appointment> stored = storedOfPatient();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().status, QStringLiteral("planned"));
  EXPECT_EQ(stored.first().prescriptionId, prescription.prescription.id);
  EXPECT_EQ(stored.first().therapistId, *therapist.id);
  EXPECT_TRUE(stored.first().end.isAtSameMomentAs(DateTime::local(2026, 3, 2, 10, 30)));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Termin wurde für das Rezept vom 20.02.2026 erstellt.")});
}

TEST_F(BookSlotTest, APatientOverlapIsRefusedHalfOpenNamingTheExistingStart) {
  ASSERT_TRUE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  toasts->shown.clear();
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 15), therapist.id));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Eva hat um 10:00 bereits einen Termin.")});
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
  ASSERT_TRUE(await(entities().add(held)));
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(toasts->shown,
            QStringList{QStringLiteral("Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten.")});
  EXPECT_TRUE(storedOfPatient().isEmpty());
}

TEST_F(BookSlotTest, AFailedTreatmentLinkStillCountsAsCreatedAndSaysSo) {
  Treatment missing;  // not stored: the backend refuses the link
  missing.id = 987654;
  prescription.treatments = {missing};
  EXPECT_TRUE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(storedOfPatient().size(), 1);
  EXPECT_EQ(toasts->shown, (QStringList{QString::fromUtf8(kTreatmentLinksFailedText),
                                        QStringLiteral("Termin wurde für das Rezept vom 20.02.2026 erstellt.")}));
}

TEST_F(BookSlotTest, ARoleWithoutTheRightToChangeTimesIsRefused) {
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
  Office o = *offices().currentOffice();
  o.rolePermissions = Json{{"receptionist", Json{{"change_appointment_times", false}}}};
  officeRows.add(o);
  testing::drainEvents();
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 0), therapist.id));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Termine erstellen — dafür fehlt dieser Rolle das Recht.")});
  EXPECT_TRUE(storedOfPatient().isEmpty());
  permissions->dispose();
}

TEST_F(BookSlotTest, WithoutAnyTherapistItRefusesAndStoresNothing) {
  EXPECT_FALSE(book(DateTime::local(2026, 3, 2, 10, 0), std::nullopt));
  EXPECT_EQ(toasts->shown, QStringList{QString::fromUtf8(kNoActiveTherapistText)});
  EXPECT_TRUE(storedOfPatient().isEmpty());
}

TEST_F(BookSlotTest, TheOrphanPrescriptionIsCreatedOnceAndReused) {
  const auto first = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(first && first->prescription.id);
  EXPECT_EQ(first->prescription.type, QStringLiteral("orphan"));
  testing::drainEvents();
  const auto second = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->prescription.id, first->prescription.id);
  prescription = *first;
  ASSERT_TRUE(book(DateTime::local(2026, 3, 3, 9, 0), therapist.id));
  EXPECT_EQ(toasts->shown.last(), QStringLiteral("Termin wurde erstellt (Termine ohne Rezept)."));
}

TEST_F(BookSlotTest, AnOrphanPrescriptionWithAnIssuedInvoiceIsRenewed) {
  const auto first = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(first && first->prescription.id);
  Invoice issued;
  issued.officeId = office();
  issued.patientId = *patient.patient.id;
  issued.prescriptionId = first->prescription.id;
  issued.status = QStringLiteral("issued");
  ASSERT_TRUE(await(entities().add(issued)));
  testing::drainEvents();
  const auto renewed = await(orphanPrescriptionForPatient(context(), patient));
  ASSERT_TRUE(renewed && renewed->prescription.id);
  EXPECT_NE(renewed->prescription.id, first->prescription.id);
}

TEST(OrphanReuse, ABilledOrForeignOrDeletedOrphanIsNotReused) {
  PrescriptionWithDetails orphan;
  orphan.prescription.id = 5;
  orphan.prescription.patientId = 7;
  orphan.prescription.type = QStringLiteral("orphan");
  Invoice issued;
  issued.prescriptionId = 5;
  issued.status = QStringLiteral("issued");
  EXPECT_TRUE(isReusableOrphanPrescription(orphan, 7, {}));
  EXPECT_FALSE(isReusableOrphanPrescription(orphan, 8, {}));
  EXPECT_FALSE(isReusableOrphanPrescription(orphan, 7, {issued}));
  PrescriptionWithDetails deleted = orphan;
  deleted.prescription.deleted = true;
  EXPECT_FALSE(isReusableOrphanPrescription(deleted, 7, {}));
  PrescriptionWithDetails regular = orphan;
  regular.prescription.type.reset();
  EXPECT_FALSE(isReusableOrphanPrescription(regular, 7, {}));
}

}  // namespace
}  // namespace tolvane
