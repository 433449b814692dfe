// The revenue of a year from appointments without prescription.

#include "appointments/YearRevenue.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Common rows for the revenue tests. Googletest builds a new fixture for each test, so a test may
// change the patient or the prescriptions without affecting the others. Only appointments on the
// orphan prescription count towards the total; the regular one is there to be left out.
class YearRevenueTest : public ::testing::Test {
 protected:
  YearRevenueTest() {
    orphan.id = 1;
    // Blanks and a capital letter, so the type has to be recognised after trimming and without
    // regard to case.
    orphan.type = QStringLiteral(" Orphan ");
    regular.id = 2;
    kg.id = 10;
    // An appointment carries both treatments, so the plain list prices give 3000 + 2000 = 5000,
    // the amount most cases expect.
    kg.priceCents = 3000;
    kg.selfPayPriceCents = 4000;
    kg.bgPriceCents = 3500;
    mt.id = 11;
    mt.priceCents = 2000;  // no other prices
    patient = std::make_shared<Patient>();
    patient->insuranceType = QStringLiteral("law");
  }

  // Every appointment points to the fixture's one patient, so a change to that patient also
  // reaches appointments already built. Start and end are equal, as the tests vary only the date.
  Shared<AppointmentWithDetails> appointment(qint64 id, qint64 prescriptionId, const DateTime& start,
                                             const char* status = "planned") {
    auto a = std::make_shared<AppointmentWithDetails>();
    a->appointment.edit().id = id;
    a->appointment.edit().prescriptionId = prescriptionId;
    a->appointment.edit().start = start;
    a->appointment.edit().end = start;
    a->appointment.edit().status = QString::fromLatin1(status);
    a->patient = patient;
    a->treatments = {kg, mt};
    return a;
  }
  // The year is fixed to 2026 and both prescriptions are passed, so an appointment's prescription
  // id alone decides which kind it is on.
  qint64 total(const QList<Shared<AppointmentWithDetails>>& appointments, const QList<InvoiceItem>& items = {},
               const QList<Invoice>& invoices = {}) {
    return yearRevenueWithoutPrescription(SharedList<AppointmentWithDetails>(appointments), items, invoices, {orphan, regular}, 2026)
        .totalCents;
  }
  static Invoice invoice(qint64 id, const char* status, const char* type = "prescription") {
    Invoice i;
    i.id = id;
    i.status = QString::fromLatin1(status);
    i.type = QString::fromLatin1(type);
    return i;
  }
  static InvoiceItem item(qint64 invoiceId, qint64 appointmentId, qint64 cents) {
    InvoiceItem i;
    i.invoiceId = invoiceId;
    i.appointmentId = appointmentId;
    i.totalCents = cents;
    return i;
  }

  Prescription orphan;
  Prescription regular;
  Treatment kg;
  Treatment mt;
  std::shared_ptr<Patient> patient;
  const DateTime march = DateTime::local(2026, 3, 2, 10, 0);
};

TEST_F(YearRevenueTest, UninvoicedAppointmentsCountTheirListPricesUnlessMissedOrForeign) {
  const struct {
    const char* name;
    Shared<AppointmentWithDetails> a;
    qint64 cents;
  } cases[] = {
      {"planned, statutory", appointment(1, 1, march), 5000},
      {"completed", appointment(1, 1, march, "completed"), 5000},
      {"no-show", appointment(1, 1, march, "didNotShowUp"), 0},
      {"cancelled late", appointment(1, 1, march, "canceledLate"), 0},
      {"on a real prescription", appointment(1, 2, march), 0},
      {"last year", appointment(1, 1, DateTime::local(2025, 12, 31, 23, 0)), 0},
  };
  // Each appointment is counted by itself, so a wrong amount cannot be hidden by another row.
  for (const auto& c : cases) EXPECT_EQ(total({c.a}), c.cents) << c.name;

  // Both copies would be worth 5000 each if their flag were ignored.
  auto blocker = std::make_shared<AppointmentWithDetails>(*appointment(1, 1, march));
  blocker->appointment.edit().blocker = true;
  auto deleted = std::make_shared<AppointmentWithDetails>(*appointment(2, 1, march));
  deleted->appointment.edit().deleted = true;
  EXPECT_EQ(total({blocker, deleted}), 0);
}

TEST_F(YearRevenueTest, TheInsuranceDecidesWhichListPriceCounts) {
  // The prescription's insurance goes before the patient's, and with neither the plain list price
  // applies. A treatment without a price for the insurance falls back to its list price, so a
  // self-payer pays 4000 for KG and 2000 for MT.
  const struct {
    std::optional<QString> patientInsurance;
    std::optional<QString> prescriptionInsurance;
    qint64 cents;
  } cases[] = {
      {QStringLiteral("selfPayer"), std::nullopt, 4000 + 2000},  // MT has no self-pay price
      {QStringLiteral("professionalAssociation"), std::nullopt, 3500 + 2000},
      {QStringLiteral("law"), QStringLiteral("selfPayer"), 4000 + 2000},  // the prescription's comes first
      {std::nullopt, std::nullopt, 5000},
  };
  for (const auto& c : cases) {
    // Both insurances are set anew for each case, so nothing carries over from the row before.
    patient->insuranceType = c.patientInsurance;
    orphan.insuredType = c.prescriptionInsurance;
    EXPECT_EQ(total({appointment(1, 1, march)}), c.cents)
        << c.patientInsurance.value_or("-").toStdString() << " " << c.prescriptionInsurance.value_or("-").toStdString();
  }
}

TEST_F(YearRevenueTest, AnIssuedOrPaidInvoiceCountsItsItemsEvenForACancelledAppointment) {
  // The first is cancelled and worth nothing by list price, the second is worth 5000, and the
  // third is on the regular prescription.
  const QList<Shared<AppointmentWithDetails>> appointments{appointment(1, 1, march, "canceledByPatient"),
                                                           appointment(2, 1, march), appointment(3, 2, march)};
  const struct {
    const char* name;
    Invoice invoice;
    qint64 cents;
  } cases[] = {
      // Counted items replace the list prices; otherwise appointment 2 counts
      // its list prices and the cancelled one nothing.
      {"issued", invoice(9, "issued"), 1200 + 800},
      {"paid", invoice(9, " PAID "), 1200 + 800},
      {"draft", invoice(9, "draft"), 5000},
      {"cancelled", invoice(9, "cancelled"), 5000},
      {"storno", invoice(9, "issued", "storno"), 5000},
  };
  // Appointment 2 has two items, which are summed: 1200 + 500 + 300 = 2000. The 9999 belongs to
  // appointment 3 and must not count even when the invoice does.
  const QList<InvoiceItem> items{item(9, 1, 1200), item(9, 2, 500), item(9, 2, 300), item(9, 3, 9999)};
  for (const auto& c : cases) EXPECT_EQ(total(appointments, items, {c.invoice}), c.cents) << c.name;

  // A deleted invoice or deleted items count as not invoiced, so appointment 2 goes back to its
  // list prices of 5000.
  Invoice gone = invoice(9, "issued");
  gone.deleted = true;
  EXPECT_EQ(total(appointments, items, {gone}), 5000);
  QList<InvoiceItem> deletedItems = items;
  for (InvoiceItem& i : deletedItems) i.deleted = true;
  EXPECT_EQ(total(appointments, deletedItems, {invoice(9, "issued")}), 5000);
}

}  // namespace
}  // namespace tolvane
