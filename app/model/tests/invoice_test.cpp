/*
 * Covers reading and writing of invoices, invoice items, bank transactions and billing runs as
 * JSON. Each test feeds a small row to fromJson, checks defaults, conversions and rejected input,
 * and in several cases writes the result back with toJson. The classes differ in strictness, so
 * the same odd value may be dropped in one and raise in another. Writing encrypts some text
 * fields, which is why the fixture installs a field key before any test runs.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/Invoice.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class InvoiceTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; the tests share this process-wide key and must not depend on
  // another one.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
};

// Holds just the two keys an invoice cannot be read without; tests merge further fields into it.
Json minimalInvoice() { return Json{{"office_id", 3}, {"patient_id", 7}}; }

// A total_cents that is not null wins over total. Otherwise a total with decimals is multiplied by
// 100, so 5.5 gives 550, while a whole number already counts as cents. Text may be padded and use
// a comma or a point. Unreadable text and booleans give 0 instead of raising.
TEST_F(InvoiceTest, MoneyRuleOverTotalCentsAndLegacyTotal) {
  struct Case {
    const char* fields;  // JSON object text merged into the row
    qint64 cents;
  };
  const std::vector<Case> cases = {
      {R"({"total_cents": 12345})", 12345},
      {R"({"total": 123.45})", 12345},
      {R"({"total": "123,45"})", 12345},
      {R"({"total": " 123.45 "})", 12345},
      {R"({"total": "120"})", 120},  // a whole number is taken as cents
      {R"({"total": 120})", 120},
      {R"({"total": 0.005})", 1},  // half away from zero
      {R"({"total": -0.005})", -1},
      {R"({"total": "abc"})", 0},
      {R"({"total": true})", 0},
      {R"({})", 0},
      {R"({"total_cents": null, "total": 5.5})", 550},
      {R"({"total_cents": 100, "total": 5.5})", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    Json row = minimalInvoice();
    row.update(Json::parse(c.fields));
    EXPECT_EQ(Invoice::fromJson(row).totalCents, c.cents);
  }
}

TEST_F(InvoiceTest, DefaultsAndRequiredKeys) {
  const Invoice i = Invoice::fromJson(minimalInvoice());
  EXPECT_EQ(i.payerType, "self_pay");
  EXPECT_EQ(i.type, "prescription");
  EXPECT_EQ(i.status, "open");
  EXPECT_EQ(i.currency, "EUR");
  EXPECT_FALSE(i.id.has_value());
  EXPECT_FALSE(i.deleted);

  // int~: text of a whole number is taken; a decimal counts as absent.
  Json textual = Json{{"id", "42"}, {"office_id", "3"}, {"patient_id", 7}, {"prescription_id", 12.5}};
  const Invoice t = Invoice::fromJson(textual);
  EXPECT_EQ(t.id, 42);
  EXPECT_EQ(t.officeId, 3);
  EXPECT_FALSE(t.prescriptionId.has_value());

  // The two required ids raise when missing or not numeric, and deleted must be a real boolean: 1
  // is refused here, though a bank transaction accepts it.
  EXPECT_THROW(Invoice::fromJson(Json{{"patient_id", 7}}), EntityReadError);
  EXPECT_THROW(Invoice::fromJson(Json{{"office_id", 3}, {"patient_id", "x"}}), EntityReadError);
  EXPECT_THROW(Invoice::fromJson(Json{{"office_id", 3}, {"patient_id", 7}, {"deleted", 1}}), EntityReadError);
}

// Key order is part of the contract, so the keys are compared as a sequence. pdf_exported_at is
// read into the object but must not appear in the output.
TEST_F(InvoiceTest, WritesKeysInOrderEncryptsAndLeavesOutPdfExport) {
  Json row = minimalInvoice();
  row.update(Json{{"id", 5},
                  {"created_at", "2024-03-01T09:15:00+00:00"},
                  {"notes", R"({"co_payment_prescription_id": 9})"},
                  {"recipient_override", "Frau Muster"},
                  {"pdf_exported_at", "2024-03-02T10:00:00Z"},
                  {"service_dates", Json::array({"2024-03-01", "2024-03-08"})},
                  {"prescription_dates", "  "}});
  const Invoice i = Invoice::fromJson(row);
  ASSERT_TRUE(i.pdfExportedAt.has_value());
  // Holds where local time is one hour ahead of UTC on 1 March: 09:15 UTC becomes 10:15.
  EXPECT_EQ(i.createdAt.hour(), 10);  // read in local (winter) time
  // The array is kept in memory as compact JSON text and becomes an array again on writing. Blank
  // text counts as absent and is written as null.
  EXPECT_EQ(i.serviceDates, QStringLiteral(R"(["2024-03-01","2024-03-08"])"));
  EXPECT_FALSE(i.prescriptionDates.has_value());

  const Json out = i.toJson();
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "id",          "office_id",         "patient_id",      "prescription_id",   "created_at",
      "public_invoice_number", "payer_type", "type",         "status",            "currency",
      "total_cents", "notes",             "datev_exported_at", "issued_at",       "service_dates",
      "prescription_dates", "service_count", "recipient_override", "deleted"};
  EXPECT_EQ(keys, expected);
  // Written back in UTC with milliseconds and a "Z", whatever offset notation came in.
  EXPECT_EQ(out["created_at"], "2024-03-01T09:15:00.000Z");
  EXPECT_EQ(out["service_dates"], Json::array({"2024-03-01", "2024-03-08"}));
  EXPECT_TRUE(out["prescription_dates"].is_null());
  EXPECT_TRUE(FieldCipher::isEncrypted(out["notes"]));
  EXPECT_TRUE(FieldCipher::isEncrypted(out["recipient_override"]));

  // The encrypted form reads back to the same plain values.
  const Invoice back = Invoice::fromJson(out);
  EXPECT_EQ(back.notes, i.notes);
  EXPECT_EQ(back.recipientOverride, QStringLiteral("Frau Muster"));
  EXPECT_EQ(back.serviceDates, i.serviceDates);
}

TEST_F(InvoiceTest, DatesTextThatIsNotJsonFailsTheWrite) {
  Json row = minimalInvoice();
  row["service_dates"] = "01.03.2024";
  const Invoice i = Invoice::fromJson(row);
  // Reading keeps the text unparsed, so bad dates do not stop an invoice from loading; the error
  // appears only when it is written.
  EXPECT_EQ(i.serviceDates, QStringLiteral("01.03.2024"));
  EXPECT_THROW(i.toJson(), FormatError);
}

// Status and type are compared trimmed and without regard to case. Deletion or type "storno" keeps
// a paid invoice from counting as issued or paid, but deletion does not affect isCoPayment. A
// storno with status "paid" is not cancelled either, since that depends on the status.
TEST_F(InvoiceTest, StatePredicates) {
  struct Case {
    const char* status;
    const char* type;
    bool deleted;
    bool cancelled, issuedOrPaid, coPayment;
  };
  const std::vector<Case> cases = {
      {" PAID ", "prescription", false, false, true, false},
      {"issued", "co_payment", false, false, true, true},
      {"paid", "storno", false, false, false, false},
      {" Cancelled", "prescription", false, true, false, false},
      {"paid", " CO_PAYMENT ", true, false, false, true},
      {"draft", "prescription", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.type);
    Invoice i;
    i.status = QString::fromLatin1(c.status);
    i.type = QString::fromLatin1(c.type);
    i.deleted = c.deleted;
    EXPECT_EQ(i.isCancelled(), c.cancelled);
    EXPECT_EQ(i.isIssuedOrPaid(), c.issuedOrPaid);
    EXPECT_EQ(i.isCoPayment(), c.coPayment);
  }
}

TEST_F(InvoiceTest, InvoiceItemNumericTextRules) {
  // Decimals are cut off here, so 3.9 gives 3 and "1999.99" gives 1999, whereas an invoice treats
  // a decimal id as absent. A missing quantity defaults to 1 and a missing total to 0; the total
  // is not computed from quantity and price.
  const InvoiceItem i = InvoiceItem::fromJson(
      Json{{"invoice_id", "11"}, {"office_id", 3.9}, {"unit_price_cents", "1999.99"}, {"description", "Massage"}});
  EXPECT_EQ(i.invoiceId, 11);
  EXPECT_EQ(i.officeId, 3);
  EXPECT_EQ(i.quantity, 1);
  EXPECT_EQ(i.unitPriceCents, 1999);
  EXPECT_EQ(i.totalCents, 0);
  EXPECT_THROW(InvoiceItem::fromJson(Json{{"office_id", 3}}), EntityReadError);
  EXPECT_THROW(InvoiceItem::fromJson(Json{{"office_id", 3}, {"invoice_id", "x"}}), EntityReadError);

  const Json out = i.toJson();
  EXPECT_TRUE(FieldCipher::isEncrypted(out["description"]));
  // The description is encrypted on writing, so reading has to decrypt it to get the plain text
  // back.
  EXPECT_EQ(InvoiceItem::fromJson(out).description, "Massage");
}

TEST_F(InvoiceTest, BankTransactionLegacyKeysAmountAndDeleted) {
  // The old key fills counterpartyIban when the current one is missing. A deleted value of 1 reads
  // as false without an error.
  const BankTransaction t = BankTransaction::fromJson(
      Json{{"office_id", 3}, {"gegenkontoIban", "DE02120300000000202051"}, {"amount", -12}, {"deleted", 1}});
  EXPECT_EQ(t.counterpartyIban, QStringLiteral("DE02120300000000202051"));
  EXPECT_FALSE(t.counterpartyName.has_value());
  EXPECT_EQ(t.matchingStatus, "unmatched");
  EXPECT_DOUBLE_EQ(t.amount, -12.0);
  EXPECT_FALSE(t.deleted);

  const Json out = t.toJson();
  // Absent fields are still written, so the key count stays fixed at 20 although the row had four
  // keys. The old key name is never written back.
  EXPECT_EQ(out.size(), 20u);
  EXPECT_EQ(out["counterparty_iban"], "DE02120300000000202051");
  EXPECT_FALSE(out.contains("gegenkontoIban"));
  // The amount came in as the integer -12 but must go out as a floating-point number.
  EXPECT_TRUE(out["amount"].is_number_float());

  // The current key wins over the legacy one.
  const BankTransaction both = BankTransaction::fromJson(
      Json{{"office_id", 3}, {"counterparty_name", "Neu"}, {"gegenkontoInhaber", "Alt"}, {"amount", 1.5}});
  EXPECT_EQ(both.counterpartyName, QStringLiteral("Neu"));

  // An amount given as text raises, unlike an invoice total, which may be text.
  EXPECT_THROW(BankTransaction::fromJson(Json{{"office_id", 3}, {"amount", "12.00"}}), EntityReadError);
  EXPECT_THROW(BankTransaction::fromJson(Json{{"amount", 1}}), EntityReadError);
}

TEST_F(InvoiceTest, BillingRunListsMapsAndStrictCreation) {
  // List entries become text, so 12 gives "12". An array where invoice_numbers expects a map
  // yields an empty map, 10.7 is cut to 10, and a missing office_id gives 0 instead of raising.
  const GkvBillingRun run = GkvBillingRun::fromJson(Json{{"prescription_ids", Json::array({12, "13"})},
                                                         {"invoice_numbers", Json::array({1})},
                                                         {"co_payment_percent", 10.7},
                                                         {"created_at", "2024-03-01T09:15:00Z"}});
  EXPECT_EQ(run.prescriptionIds, (QStringList{QStringLiteral("12"), QStringLiteral("13")}));
  EXPECT_TRUE(run.invoiceNumbers.isEmpty());
  EXPECT_EQ(run.coPaymentPercent, 10);
  EXPECT_EQ(run.status, "created");
  EXPECT_EQ(run.officeId, 0);

  // The opposite mismatch: a map is read with its values turned into text, while plain text in
  // place of the id list gives an empty list.
  const GkvBillingRun mapped =
      GkvBillingRun::fromJson(Json{{"invoice_numbers", Json{{"12", 4711}}}, {"prescription_ids", "12"}});
  EXPECT_EQ(mapped.invoiceNumbers.value(QStringLiteral("12")), QStringLiteral("4711"));
  EXPECT_TRUE(mapped.prescriptionIds.isEmpty());

  const Json out = run.toJson();
  EXPECT_EQ(out.size(), 22u);
  EXPECT_EQ(out["prescription_ids"], Json::array({"12", "13"}));
  // An empty map must still be written as an object, not as null or an array.
  EXPECT_TRUE(out["invoice_numbers"].is_object());

  // The leniency ends here: created_at must be text that parses as a date, and insurer_name must
  // be text.
  EXPECT_THROW(GkvBillingRun::fromJson(Json{{"created_at", 1700000000}}), EntityReadError);
  EXPECT_THROW(GkvBillingRun::fromJson(Json{{"created_at", "gestern"}}), EntityReadError);
  EXPECT_THROW(GkvBillingRun::fromJson(Json{{"insurer_name", 5}}), EntityReadError);
}

}  // namespace
}  // namespace tolvane
