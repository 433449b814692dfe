// What an invoice has received, as the server counts it and as the client
// counts it from the same bookings: the server's paid status and the open
// amount of its payment reminder against the detail page's figures and the
// overview's received cents.
#include "../../data/tests/RepositoryFixture.h"

#include "billing/detail/InvoiceDetailRules.h"
#include "model/Invoice.h"
#include "model/InvoiceMoney.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class InvoiceMoneyAgreementTest : public testing::RepositoryTest {
 protected:
  // One booking: its amount, and the invoices its two links name.
  enum class Link { none, invoice, other };
  struct Booking {
    double euros;
    Link matched;
    Link listed;  // `invoice_id`
    const char* status = nullptr;
    bool deleted = false;
  };

  void SetUp() override {
    signIn();
    token = fx.signIn(fx.admin());
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Roth"}, {"email", "eva@example.org"}});
  }
  qint64 issuedInvoice(const QString& number) {
    return insertBackend("invoice", Json{{"patient_id", patient},
                                         {"status", "issued"},
                                         {"type", "prescription"},
                                         {"total_cents", 10000},
                                         {"public_invoice_number", toStd(number)},
                                         {"created_at", toStd(DateTime::now().addDays(-30).toUtc().toIso8601String())},
                                         {"deleted", false}});
  }
  // Stored as a member stores a booking, so that the server's matching runs.
  void book(const Booking& b, qint64 invoice, qint64 other, int n) {
    const auto id = [&](Link l) { return l == Link::invoice ? Json(invoice) : l == Link::other ? Json(other) : Json(); };
    Json row{{"office_id", office()},
             {"hash", "agree-" + std::to_string(n)},
             {"external_id", "agree-" + std::to_string(n)},
             {"amount", b.euros},
             {"matched_invoice_id", id(b.matched)},
             {"invoice_id", id(b.listed)},
             {"deleted", b.deleted}};
    if (b.status) row["matching_status"] = b.status;
    const backend::HttpResult r = fx.request("POST", QStringLiteral("/rest/v1/bank_transaction"), jsonText(row).toUtf8(), token);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
  }
  // The open cents the server's reminder names, or none when the server
  // refuses it for an invoice that is paid (or no longer open).
  std::optional<qint64> serverOpenCents(qint64 invoice) {
    const backend::HttpResult r = fx.request("POST", QStringLiteral("/functions/v1/send_payment_reminder"),
                                             jsonText(Json{{"invoice_id", invoice}}).toUtf8(), token);
    const Json error = r.json().is_object() ? r.json().value("error", Json()) : Json();
    if (r.status == 409 && (error == Json("invoice_paid") || error == Json("invoice_not_open"))) return std::nullopt;
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    for (const Json& mail : openedBackendRows(QStringLiteral("sent_email"))) {
      const Json meta = mail.value("metadata", Json::object());
      if (meta.value("invoice_id", Json()) == Json(invoice)) return meta.value("open_cents", Json(-1)).get<qint64>();
    }
    ADD_FAILURE() << "no reminder of invoice " << invoice;
    return -1;
  }

  QString token;
  qint64 patient = 0;
};

TEST_F(InvoiceMoneyAgreementTest, TheSameBookingsGiveTheSamePaidAndOpenAmountsOnBothSides) {
  using L = Link;
  struct Case {
    const char* what;
    QList<Booking> bookings;
    bool paid;
    qint64 openCents;
  };
  const Case cases[] = {
      {"the whole amount, matched", {{100.0, L::invoice, L::none}}, true, 0},
      {"linked only through invoice_id", {{100.0, L::none, L::invoice}}, false, 10000},
      {"matched and listed alike", {{100.0, L::invoice, L::invoice}}, true, 0},
      {"listed here, matched to another invoice", {{100.0, L::other, L::invoice}}, false, 10000},
      {"two part payments and a refund",
       {{60.0, L::invoice, L::none}, {50.0, L::invoice, L::none}, {-10.0, L::invoice, L::none}},
       true,
       0},
      {"a part payment", {{40.0, L::invoice, L::none}}, false, 6000},
      {"other income and a deleted booking",
       {{100.0, L::none, L::invoice, "other_output"}, {100.0, L::invoice, L::none, nullptr, true}},
       false,
       10000},
  };
  int n = 0;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 invoice = issuedInvoice(QStringLiteral("R2612-%1").arg(++number));
    const qint64 other = issuedInvoice(QStringLiteral("R2612-%1").arg(++number));
    for (const Booking& b : c.bookings) book(b, invoice, other, ++n);

    // The client's count of the rows the server holds.
    QList<BankTransaction> all;
    QList<BankTransaction> linked;
    for (const Json& row : backendRows(QStringLiteral("bank_transaction"))) {
      all << BankTransaction::fromJson(row);
      if (bookingInvoiceId(all.last()) == invoice) linked << all.last();
    }
    const Invoice stored = Invoice::fromJson(backendRow(QStringLiteral("invoice"), invoice));
    const InvoicePaymentFigures figures = invoicePaymentFigures(&stored, linked);
    EXPECT_EQ(figures.fullyPaid, c.paid);
    EXPECT_EQ(figures.dueCents() - figures.linkedCents, c.openCents);
    EXPECT_EQ(receivedCentsByInvoice(all).value(invoice), figures.linkedCents);

    // The server's.
    EXPECT_EQ(stored.status, c.paid ? QStringLiteral("paid") : QStringLiteral("issued"));
    const std::optional<qint64> open = serverOpenCents(invoice);
    EXPECT_EQ(open.has_value(), !c.paid);
    if (open) EXPECT_EQ(*open, c.openCents);
  }
}

}  // namespace
}  // namespace tolvane
