/*
 * Checks the domain rules with tables of cases: each test runs one or two functions over rows of
 * input and expected output. SCOPED_TRACE names the row in many of the loops, so a failure points
 * at the data rather than at the loop. The rows cover status and form texts, payer scope, default
 * invoice lines, co-payment matching, patient names, PDF page counts and file signatures. The
 * small builders between the tests fill in only the fields a rule needs and leave the rest at
 * their defaults. The fixture's cipher is installed before the first of its tests, because the
 * patient name test encrypts a value.
 */
#include "model/DomainRules.h"
#include "model/FieldCipher.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

class DomainRulesTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, not before each test, so the
  // tests share one installed cipher.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
};

Appointment appointmentWithStatus(const QString& status) {
  Appointment a;
  a.status = status;
  return a;
}

// Names are matched exactly: another case, a trailing space or an empty text reads as planned. The
// two flags are not opposites, since didNotShowUp is not cancelled and still does not count
// towards invoice lines.
TEST_F(DomainRulesTest, AppointmentStatusAndCancellation) {
  struct Case {
    const char* status;
    AppointmentStatus expected;
    bool cancelled;
    bool counts;
  };
  const std::vector<Case> cases = {
      {"completed", AppointmentStatus::completed, false, true},
      {"Completed", AppointmentStatus::planned, false, true},
      {"completed ", AppointmentStatus::planned, false, true},
      {"canceledByOffice", AppointmentStatus::canceledByOffice, true, false},
      {"canceledByPatient", AppointmentStatus::canceledByPatient, true, false},
      {"canceledLate", AppointmentStatus::canceledLate, true, false},
      {"didNotShowUp", AppointmentStatus::didNotShowUp, false, false},
      {"requested", AppointmentStatus::requested, false, true},
      {"", AppointmentStatus::planned, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const Appointment a = appointmentWithStatus(QString::fromLatin1(c.status));
    EXPECT_EQ(appointmentStatusFromName(a), c.expected);
    EXPECT_EQ(isCanceledStatus(a), c.cancelled);
    EXPECT_EQ(countsTowardsInvoiceLines(a), c.counts);
  }
}

TEST_F(DomainRulesTest, TreatmentsOfTheAppointmentsStillAhead) {
  // The clock is fixed at ten hours after the epoch, so the result does not depend on when the
  // test runs.
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(10 * 3600 * 1000);
  const qint64 hour = 3600 * 1000;
  struct Case {
    const char* name;
    QString status;
    qint64 endOffsetMs;
    bool blocker;
    bool deleted;
    bool counts;
  };
  // An offset of 0 means the appointment ends exactly at now, and it still counts, so the boundary
  // is inclusive. From the third row on, each row expects an empty result. The last five keep the
  // end two hours ahead, which leaves the status or the flag as the reason for the exclusion.
  const std::vector<Case> cases = {
      {"planned, ahead", QStringLiteral("planned"), 2 * hour, false, false, true},
      {"running now", QStringLiteral("planned"), 0, false, false, true},
      {"ended an hour ago", QStringLiteral("completed"), -hour, false, false, false},
      {"missed", QStringLiteral("didNotShowUp"), 2 * hour, false, false, false},
      {"cancelled late", QStringLiteral("canceledLate"), 2 * hour, false, false, false},
      {"cancelled by the practice", QStringLiteral("canceledByOffice"), 2 * hour, false, false, false},
      {"a blocker", QStringLiteral("planned"), 2 * hour, true, false, false},
      {"deleted", QStringLiteral("planned"), 2 * hour, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new item for each row keeps the blocker and deleted flags of one row from leaking into the
    // next.
    AppointmentWithDetails item;
    item.appointment.edit().status = c.status;
    item.appointment.edit().end = DateTime::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() + c.endOffsetMs);
    item.appointment.edit().blocker = c.blocker;
    item.appointment.edit().deleted = c.deleted;
    Treatment t;
    t.id = 7;
    item.treatments = {t, Treatment{}};  // a treatment without id adds nothing
    EXPECT_EQ(relatedIdsOfActiveAppointments({item}, now), c.counts ? QSet<qint64>{7} : QSet<qint64>{});
  }
}

TEST_F(DomainRulesTest, PrescriptionFormTypes) {
  using F = PrescriptionFormType;
  struct Case {
    std::optional<QString> text;
    std::optional<F> formType;
  };
  // Case, spaces, hyphens and underscores do not matter, so the three spellings of statutoryBlanko
  // meet in one value. What remains must match as a whole: "statutory extra" is not read as
  // statutory. A text made of separators only gives no value, just like an empty or absent one.
  const std::vector<Case> cases = {
      {QStringLiteral("Statutory Blanko"), F::statutoryBlanko},
      {QStringLiteral("statutory-blanko"), F::statutoryBlanko},
      {QStringLiteral("statutoryBlanko"), F::statutoryBlanko},
      {QStringLiteral("Discharge-Management"), F::dischargeManagement},
      {QStringLiteral(" PRIVATE "), F::private_},
      {QStringLiteral("professional_association"), F::professionalAssociation},
      {QStringLiteral("bundeswehr"), F::bundeswehr},
      {QStringLiteral(""), std::nullopt},
      {QStringLiteral(" _- "), std::nullopt},
      {QStringLiteral("statutory extra"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace needs a text even where the row has none, hence the placeholder for an absent
    // value.
    SCOPED_TRACE(c.text.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_EQ(prescriptionFormTypeFromText(c.text), c.formType);
  }

  struct Kind {
    std::optional<F> formType;
    bool statutory;
    bool gkv;
  };
  // The dentist form separates the two predicates: it is statutory but not GKV. In the other rows
  // both answers agree, and a missing form type is neither.
  const std::vector<Kind> kinds = {
      {F::statutory, true, true},        {F::statutoryBlanko, true, true},
      {F::dentist, true, false},         {F::dischargeManagement, true, true},
      {F::private_, false, false},       {F::professionalAssociation, false, false},
      {F::other, false, false},          {F::bundeswehr, false, false},
      {std::nullopt, false, false},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.formType ? enumName(*k.formType).toStdString() : "(none)");
    EXPECT_EQ(isStatutoryFormType(k.formType), k.statutory);
    EXPECT_EQ(isGkvFormType(k.formType), k.gkv);
  }

  Prescription p;
  // Surrounding spaces and case are ignored for the orphan type, and an absent type counts as not
  // orphan.
  for (const auto& [type, orphan] : std::vector<std::pair<std::optional<QString>, bool>>{
           {QStringLiteral(" Orphan "), true}, {QStringLiteral("regular"), false}, {std::nullopt, false}}) {
    p.type = type;
    EXPECT_EQ(isOrphanPrescription(p), orphan);
  }
}

TEST_F(DomainRulesTest, PayerKindsAndScope) {
  EXPECT_EQ(insuranceTypeFromText(QStringLiteral("private")), InsuranceType::private_);
  EXPECT_EQ(insuranceTypeFromText(QStringLiteral("professionalAssociation")), InsuranceType::professionalAssociation);
  // Unlike the form types above, payer kinds are matched exactly. A capital letter, an underscore
  // spelling or a leading space is enough to get no value.
  for (const char* text : {"Private", "self_payer", " law", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(insuranceTypeFromText(QString::fromLatin1(text)).has_value());
  }

  struct Case {
    std::optional<QString> text;
    std::optional<bool> statutoryEnabled;
    InsuranceScope scope;
  };
  // A recognised text wins over the flag, whatever its case or surrounding spaces: "
  // Statutory_Only " with the flag off still gives statutoryOnly. Without a usable text the flag
  // decides, where false means privateOnly and true or absent means both. "statutory" is not a
  // scope name, so that row falls through to the flag and ends at privateOnly.
  const std::vector<Case> cases = {
      {std::nullopt, false, InsuranceScope::privateOnly},
      {std::nullopt, true, InsuranceScope::both},
      {std::nullopt, std::nullopt, InsuranceScope::both},
      {QStringLiteral(" Statutory_Only "), false, InsuranceScope::statutoryOnly},
      {QStringLiteral("private_only"), true, InsuranceScope::privateOnly},
      {QStringLiteral("BOTH"), false, InsuranceScope::both},
      {QStringLiteral("statutory"), false, InsuranceScope::privateOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_EQ(insuranceScopeFromText(c.text, c.statutoryEnabled), c.scope);
  }
}

TEST_F(DomainRulesTest, DunningFeeItems) {
  struct Case {
    const char* description;
    bool fee;
  };
  // The whole description must be the fee word, apart from outer spaces and case, and the case
  // rule has to cover Ü as well as ü. Longer texts and the spelling with "ue" are ordinary items.
  const std::vector<Case> cases = {
      {"Mahngebühr", true}, {"mahngebühr ", true}, {" MAHNGEBÜHR", true},
      {"Mahngebühr der Praxis", false}, {"Mahngebuehr", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // The literals hold umlauts of two bytes each in UTF-8; reading them as Latin-1 would turn
    // each one into two characters and no row would match.
    EXPECT_EQ(isDunningFeeItem(QString::fromUtf8(c.description)), c.fee);
  }
}

TEST_F(DomainRulesTest, DefaultInvoiceItems) {
  struct Case {
    int appointments;
    qint64 total;
    bool withPrescription;
    const char* description;
    qint64 quantity;
    qint64 unitPrice;
  };
  // A total that divides evenly is split per appointment: 45000 over 10 gives 10 times 4500. 10000
  // over 3 leaves a remainder, so it becomes one line of 10000 with the count in the text. A zero
  // total over 4 still splits, to 4 times 0. The negative total -400 over 2 stays one line
  // although it would divide. Without appointments the wording depends on whether a prescription
  // is given.
  const std::vector<Case> cases = {
      {10, 45000, true, "Physiotherapeutische Behandlung", 10, 4500},
      {3, 10000, true, "Physiotherapeutische Behandlung (3 Termine)", 1, 10000},
      {0, 10000, true, "Behandlung laut Rezept", 1, 10000},
      {0, 10000, false, "Rechnungsposten", 1, 10000},
      {4, 0, false, "Physiotherapeutische Behandlung", 4, 0},
      {2, -400, true, "Physiotherapeutische Behandlung (2 Termine)", 1, -400},
  };
  Invoice invoice;
  invoice.id = 77;
  invoice.officeId = 3;
  invoice.createdAt = DateTime::local(2024, 3, 1, 9, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    invoice.totalCents = c.total;
    // This QList constructor repeats the one appointment the given number of times; a count of 0
    // gives the empty list.
    const QList<Appointment> appointments(c.appointments, appointmentWithStatus(QStringLiteral("completed")));
    const auto prescription = c.withPrescription ? std::optional<Prescription>(Prescription{}) : std::nullopt;
    const auto lines = defaultInvoiceItems(appointments, invoice, prescription);
    // ASSERT leaves the test at once, so the access to the first line below cannot run on an empty
    // list.
    ASSERT_EQ(lines.size(), 1);
    const InvoiceItem& l = lines[0];
    EXPECT_EQ(l.description, QString::fromUtf8(c.description));
    EXPECT_EQ(l.quantity, c.quantity);
    EXPECT_EQ(l.unitPriceCents, c.unitPrice);
    EXPECT_EQ(l.totalCents, c.total);
    EXPECT_EQ(l.invoiceId, 77);
    EXPECT_EQ(l.officeId, 3);
    EXPECT_EQ(l.createdAt, invoice.createdAt);
    // The line has no id of its own and points to no single appointment, even where it stands for
    // several.
    EXPECT_FALSE(l.id.has_value());
    EXPECT_FALSE(l.appointmentId.has_value());
  }
  // An invoice without an id still yields a line, with invoice id 0 in place of a missing value.
  invoice.id.reset();
  EXPECT_EQ(defaultInvoiceItems({}, invoice, std::nullopt)[0].invoiceId, 0);
}

// Builds a co-payment invoice whose only link to a prescription is the JSON in its notes. The
// status defaults to paid, so a caller names it only when the status itself is under test.
Invoice paidCoPayment(qint64 id, const QString& notes, const QString& status = QStringLiteral("paid")) {
  Invoice i;
  i.id = id;
  i.type = QStringLiteral("co_payment");
  i.status = status;
  i.notes = notes;
  i.totalCents = 1000;
  return i;
}

TEST_F(DomainRulesTest, PaidCoPaymentsToRecord) {
  Prescription open;
  open.id = 1;
  Prescription recorded;
  recorded.id = 2;
  recorded.coPaymentCollectedAt = DateTime::local(2024, 2, 1);
  Prescription removed;
  removed.id = 3;
  removed.deleted = true;
  Prescription other;
  other.id = 4;

  Invoice deletedInvoice = paidCoPayment(15, QStringLiteral(R"({"co_payment_prescription_id": 1})"));
  deletedInvoice.deleted = true;
  // Only two rows survive. Invoice 10 passes because the status ignores case and spaces. Invoice
  // 13 passes because 1.9 is cut to 1; rounding would lead to prescription 2, which is already
  // recorded. The others drop out through the status, a deleted invoice, notes that are not JSON,
  // a missing key or an id that no prescription has.
  const QList<Invoice> invoices = {
      paidCoPayment(10, QStringLiteral(R"({"co_payment_prescription_id": 4})"), QStringLiteral(" PAID ")),
      paidCoPayment(11, QStringLiteral(R"({"co_payment_prescription_id": 2})")),  // already recorded
      paidCoPayment(12, QStringLiteral(R"({"co_payment_prescription_id": "3"})")),  // deleted prescription
      paidCoPayment(13, QStringLiteral(R"({"co_payment_prescription_id": 1.9})")),
      paidCoPayment(14, QStringLiteral(R"({"co_payment_prescription_id": 1})"), QStringLiteral("issued")),
      deletedInvoice,
      paidCoPayment(16, QStringLiteral("keine Verknüpfung")),
      paidCoPayment(17, QStringLiteral(R"({"appointment_ids": [1, 2]})")),
      paidCoPayment(18, QStringLiteral(R"({"co_payment_prescription_id": 99})")),
  };
  const auto pairs = paidCoPaymentsToRecord(invoices, {open, recorded, removed, other});
  QList<qint64> ids;
  // Flattening each pair into two numbers lets one comparison check both the pairing and the
  // order. The order follows the invoices: prescription 4 comes first although it is last in its
  // own list.
  for (const auto& p : pairs) ids << *p.invoice.id << *p.prescription.id;
  EXPECT_EQ(ids, (QList<qint64>{10, 4, 13, 1}));
}

TEST_F(DomainRulesTest, CollectedCoPaymentAmount) {
  Invoice invoice;
  // 1850 equals none of the line sums below, so the result shows whether the lines or the invoice
  // total were used.
  invoice.totalCents = 1850;
  auto line = [](const char* description, qint64 cents, bool deleted = false) {
    InvoiceItem i;
    i.description = QString::fromUtf8(description);
    i.totalCents = cents;
    i.deleted = deleted;
    return i;
  };
  // The two live lines add up to 2000. The dunning fee of 500 and the deleted line of 700 are left
  // out.
  EXPECT_EQ(collectedCoPaymentCents(invoice, {line("Zuzahlung", 1000), line("Rezeptgebühr", 1000),
                                              line("Mahngebühr", 500), line("alt", 700, true)}),
            2000);
  // With only a fee line, or no line at all, nothing is left to add up and the invoice total is
  // returned instead of 0.
  EXPECT_EQ(collectedCoPaymentCents(invoice, {line("Mahngebühr", 500)}), 1850);
  EXPECT_EQ(collectedCoPaymentCents(invoice, {}), 1850);
}

TEST_F(DomainRulesTest, PatientNames) {
  // A missing part leaves no stray space behind, and each part is trimmed before joining.
  EXPECT_EQ(patientFullName(QString(), QStringLiteral("Muster")), "Muster");
  EXPECT_EQ(patientFullName(QStringLiteral(" Erika"), QStringLiteral("Muster ")), "Erika Muster");
  Patient p;
  p.firstName = QStringLiteral("Erika");
  p.lastName = QString();
  EXPECT_EQ(patientFullName(p), "Erika");

  // The stored list takes a freshly encrypted last name, so the reader has to decrypt it with the
  // same installed cipher to get "Schmidt" back.
  const QString encrypted = FieldCipher::instance().encryptValue(QStringLiteral("Schmidt"));
  const QString list = QStringLiteral(R"([
      {"first_name": "Erika", "last_name": "%1", "changed_at": "2023-05-01T10:00:00Z"},
      {"first_name": "", "last_name": " "},
      "kein Eintrag",
      {"first_name": "Eri", "last_name": "enc1:kaputt", "changed_at": "irgendwann"}
  ])").arg(encrypted);
  p.previousNames = list;
  const auto entries = previousNameEntries(p);
  // Four elements shrink to two: the entry with blank names and the plain string are skipped
  // without spoilING the rest.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].lastName, "Schmidt");
  ASSERT_TRUE(entries[0].changedAt.has_value());
  EXPECT_TRUE(entries[0].changedAt->isUtc());  // kept as parsed
  // A value that cannot be decrypted is kept as stored, and an unreadable date is left empty;
  // neither drops the entry.
  EXPECT_EQ(entries[1].lastName, "enc1:kaputt");
  EXPECT_FALSE(entries[1].changedAt.has_value());

  // Each of these gives an empty list instead of an error: no text, an object in place of a list,
  // JSON that breaks off, and an entry whose first name is a number. In the last case the valid
  // last name does not save the entry.
  const std::vector<std::optional<QString>> empty = {
      std::nullopt, QString(), QStringLiteral(R"({"first_name": "Erika"})"), QStringLiteral("[1"),
      QStringLiteral(R"([{"first_name": 5, "last_name": "Muster"}])"),
  };
  for (const auto& text : empty) {
    SCOPED_TRACE(text.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_TRUE(previousNameEntries(text).isEmpty());
  }
}

// Produces a real PDF in memory with the given number of pages, for at least one page.
QByteArray writePdf(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block ends the painter first and then the writer, so the document is finished
    // before the bytes are returned.
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
      // A new writer already stands on its first page; calling newPage for index 0 too would add
      // one page too many.
      if (i > 0) writer.newPage();
      painter.fillRect(QRect(100 * i, 100, 500, 500), Qt::black);
    }
  }
  return bytes;
}

TEST_F(DomainRulesTest, CountPdfPages) {
  EXPECT_EQ(countPdfPages(writePdf(1)), 1);
  EXPECT_EQ(countPdfPages(writePdf(3)), 3);

  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<int> pages;
  };
  // Empty input gives no value, while bytes without a page object give 0. "/Type /Pages" is the
  // tree and is not counted, and the gap between the two names may be missing, a space, a line
  // break or the byte A0. A character must follow "/Page", so the name at the very end counts as
  // 0.
  const std::vector<Case> cases = {
      {"empty", QByteArray(), std::nullopt},
      {"three pages and a page tree",
       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >> << /Type /Page >> << /Type/Page/Parent 2 0 R >>"
       " << /Type\n/Page >>",
       3},
      {"no page objects", "%PDF-1.4 << /Type /Catalog /Pages 2 0 R >>", 0},
      {"page name at the very end", "<< /Type /Page", 0},
      {"no-break space counts as white space", "/Type\xA0/Page ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(countPdfPages(c.bytes), c.pages);
  }
}

TEST(FileSignatures, JpegAndPngByTheirFirstBytes) {
  struct Case {
    QByteArray bytes;
    bool jpeg;
    bool png;
  };
  // The lengths are passed explicitly because a constructor that looks for the terminating zero
  // would cut the third row after four bytes. JPEG needs all three bytes FF D8 FF. PNG compares
  // the first four bytes but also asks for a length of at least eight.
  const std::vector<Case> cases = {
      {QByteArray("\xFF\xD8\xFF", 3), true, false},
      {QByteArray("\xFF\xD8", 2), false, false},
      {QByteArray("\x89PNG\x00\x00\x00\x00", 8), false, true},  // the last four bytes are not looked at
      {QByteArray("\x89PNG\r\n\x1A", 7), false, false},          // seven bytes never count
      {QByteArray("\x89PNX\r\n\x1A\n", 8), false, false},
      {QByteArray("%PDF-"), false, false},
      {QByteArray(), false, false},
  };
  for (const Case& c : cases) {
    // The bytes are not printable, so a failure shows them as hex.
    EXPECT_EQ(isJpegBytes(c.bytes), c.jpeg) << c.bytes.toHex().toStdString();
    EXPECT_EQ(isPngBytes(c.bytes), c.png) << c.bytes.toHex().toStdString();
  }
}

}  // namespace
}  // namespace tolvane
