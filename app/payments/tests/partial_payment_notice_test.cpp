// The notice after a short payment: the backend's answers and what the
// user is told, and the notice held by the real local backend opening for
// review.
#include "../../data/tests/RepositoryFixture.h"
#include "payments/screens/PartialPaymentNotice.h"

#include <QWidget>

namespace tolvane::payments {
namespace {

using tolvane::testing::await;

TEST(PartialPaymentNoticeAnswer, HeldOpensOtherwiseTheReasonIsTold) {
  // An expected value holds the id of the held mail, then the kind and text of the toast. Either
  // the id is set and both texts are empty, or there is no id and the user gets a reason. The id
  // may come alone or as a list, and a missing answer is told like one that is not ok.
  const struct {
    const char* name;
    std::optional<Json> answer;
    PartialNoticeAnswer expected;
  } cases[] = {
      {"held", Json{{"ok", true}, {"sent", 0}, {"sent_email_id", 12}}, {12, {}, {}}},
      {"held in the list", Json{{"ok", true}, {"held_sent_email_ids", Json::array({13})}}, {13, {}, {}}},
      {"sent directly", Json{{"ok", true}, {"sent", 1}},
       {std::nullopt, "info", "Patient wurde über offenen Betrag benachrichtigt."}},
      {"by post", Json{{"ok", true}, {"sent", 0}, {"reason", "postal_dispatch"}},
       {std::nullopt, "denied", "Der Patient bekommt Post statt E-Mail — keine E-Mail vorbereitet."}},
      {"no e-mail", Json{{"ok", true}, {"sent", 0}, {"reason", "patient_has_no_email"}},
       {std::nullopt, "denied", "Der Patient hat keine E-Mail-Adresse."}},
      {"another reason", Json{{"ok", true}, {"sent", 0}}, {std::nullopt, "denied", "Keine Benachrichtigung vorbereitet."}},
      {"not ok", Json{{"ok", false}}, {std::nullopt, "error", "Benachrichtigung konnte nicht vorbereitet werden."}},
      {"a failed call", std::nullopt, {std::nullopt, "error", "Benachrichtigung konnte nicht vorbereitet werden."}},
  };
  for (const auto& c : cases) EXPECT_EQ(partialNoticeAnswer(c.answer), c.expected) << c.name;
  // Euros are rounded to the nearest cent, not cut off: 12.345 gives 1235 and not 1234. The sum
  // 0.1 + 0.2 lies slightly above 0.3 as a double and still gives 30.
  EXPECT_EQ(missingCentsOf(12.345), 1235);
  EXPECT_EQ(missingCentsOf(0.1 + 0.2), 30);
}

class PartialPaymentNoticeFlow : public tolvane::testing::RepositoryTest {};

TEST_F(PartialPaymentNoticeFlow, TheHeldNoticeOpensForReview) {
  signIn();
  wire();
  const qint64 patient = insertBackend(QStringLiteral("patient"), Json{{"last_name", "Roth"}, {"email", "eva@example.org"}});
  const qint64 invoice = insertBackend(QStringLiteral("invoice"), Json{{"patient_id", patient}, {"status", "issued"},
                                                                       {"total_cents", 5000},
                                                                       {"public_invoice_number", "R2612-4"}});
  // The ports come from the locator, so the notice is really prepared by the local backend. Only
  // the two ends the user would see, opening the mail and the toast, are replaced by recorders.
  PartialNoticePorts ports = PartialNoticePorts::from(locator);
  std::optional<qint64> opened;
  QStringList told;
  ports.openHeldMail = [&opened](QPointer<QWidget>, qint64 id) {
    opened = id;
    return true;
  };
  ports.toast = [&told](QPointer<QWidget>, QString, QString text) { told << text; };
  QWidget page;
  await(notifyPartialPayment(ports, &page, invoice, 1250));
  ASSERT_TRUE(opened);
  // The id handed to the opener must be that of the stored mail, so its row is read back through
  // it. "pending" shows that the mail still waits for the review.
  const Json held = openedBackendRow(QStringLiteral("sent_email"), *opened);
  EXPECT_EQ(held.at("status"), Json("pending"));
  EXPECT_EQ(held.at("template_identifier"), Json("invoice_wrong_amount"));
  // A notice that opens is its own answer, so no toast comes with it.
  EXPECT_TRUE(told.isEmpty());

  // A patient without e-mail: nothing is held, the user hears why.
  const qint64 noMail = insertBackend(QStringLiteral("patient"), Json{{"last_name", "Berg"}});
  const qint64 other = insertBackend(QStringLiteral("invoice"), Json{{"patient_id", noMail}, {"status", "issued"},
                                                                     {"total_cents", 5000}});
  // Without the reset the id of the first notice would still be there and the check below would
  // fail. `told` needs none, as it was just found empty.
  opened.reset();
  await(notifyPartialPayment(ports, &page, other, 1250));
  EXPECT_FALSE(opened);
  EXPECT_EQ(told, QStringList{QStringLiteral("Der Patient hat keine E-Mail-Adresse.")});
}

}  // namespace
}  // namespace tolvane::payments
