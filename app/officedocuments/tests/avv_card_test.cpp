// The data processing agreement against the local backend: the card's
// states as the practice row holds them, an admin's confirmation with the
// version, the time and the admin's address, one write for two quick
// presses, "Bestätigen" locked for everyone else, and the backend refusing
// the confirmation of anyone but an admin.
#include "officedocuments/AvvAgreementCard.h"
#include "RecordedKindToasts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/feedback/Toast.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/buttons/Buttons.h"
#include "ui/tests/support/TextContrast.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;
using Toasts = RecordedKindToasts;

class AvvCardTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }
  void store(const Json& fields) { fx.backend().updateRow(QStringLiteral("office"), office(), fields); }
  Json stored(const char* column) { return backendRow(QStringLiteral("office"), office()).value(column, Json()); }

  AvvCardPorts ports(bool admin) {
    AvvCardPorts p = AvvCardPorts::from(locator);
    p.isAdmin = [admin] { return admin; };
    p.toasts = [this]() -> ui::ToastService* { return &toasts; };
    p.print = {};
    return p;
  }
  QString stateText(AvvAgreementCard& card) {
    return card.findChild<ui::ThemedText*>(QStringLiteral("avv-state"))->text();
  }
  Toasts toasts;
};

double luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The agreement's state and its text stand on the page's teal: each reads
// in light ink there, not dark teal on dark teal.
TEST_F(AvvCardTest, TheTextsReadOnThePagesTeal) {
  AvvAgreementCard card(ports(true), avvText());
  await(card.reload());
  const QColor page = ui::themeOf(&card).colors.surface;
  auto* body = card.findChild<QWidget*>(QStringLiteral("avv-text"));
  ASSERT_NE(body, nullptr);
  QList<ui::ThemedText*> texts = body->findChildren<ui::ThemedText*>();
  texts << card.findChild<ui::ThemedText*>(QStringLiteral("avv-state"));
  ASSERT_GT(texts.size(), 2);
  for (const ui::ThemedText* t : texts)
    EXPECT_GE(contrast(t->effectiveStyle().color, page), 4.5) << t->text().left(40).toStdString();
}

// Every text of the card as drawn, the sections' overlines and titles too.
TEST_F(AvvCardTest, NoTextOfTheCardIsLostInThePagesTeal) {
  QWidget page;
  const tolvane::testing::ProgramPalette programPalette(page);
  auto* column = new QVBoxLayout(&page);
  auto* card = new AvvAgreementCard(ports(true), avvText(), &page);
  column->addWidget(card);
  await(card->reload());
  page.resize(900, 1600);
  page.show();
  const QList<tolvane::testing::UnreadableText> unreadable = tolvane::testing::unreadableTexts(page);
  EXPECT_TRUE(unreadable.isEmpty()) << tolvane::testing::describe(unreadable).toStdString();
}

TEST_F(AvvCardTest, TheStatesAsTheRowHoldsThem) {
  AvvAgreementCard card(ports(true), avvText());
  EXPECT_EQ(stateText(card), QStringLiteral("Stand wird geladen …"));
  EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("avv-chip")), nullptr);
  await(card.reload());
  EXPECT_EQ(card.view().chip, QStringLiteral("Offen"));
  EXPECT_TRUE(stateText(card).startsWith(QStringLiteral("Noch nicht bestätigt.")));
  EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("avv-confirm")), nullptr);
  store(Json{{"avv_accepted_version", "2026-09-01"}});
  await(card.reload());
  EXPECT_EQ(stateText(card), QStringLiteral("Neue Fassung (November 2026) — bitte lesen und bestätigen. Bestätigt ist "
                                            "die Fassung vom 2026-09-01."));
  store(Json{{"avv_accepted_version", "2026-11-05"}, {"avv_accepted_at", "2026-11-20T08:00:00Z"}});
  await(card.reload());
  EXPECT_EQ(stateText(card), QStringLiteral("Fassung November 2026 bestätigt am 20.11.2026."));
  EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("avv-chip"))->text(), QStringLiteral("Bestätigt"));
  EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("avv-confirm")), nullptr);
}

TEST_F(AvvCardTest, AnAdminConfirmsOnceWithTheirAddress) {
  AvvAgreementCard card(ports(true), avvText());
  await(card.reload());
  QCoro::Task<void> first = card.confirm();
  EXPECT_TRUE(card.saving());
  // A second press while the first is saved is ignored.
  QCoro::Task<void> second = card.confirm();
  await(std::move(second));
  await(std::move(first));
  EXPECT_FALSE(card.saving());
  EXPECT_EQ(stored("avv_accepted_version"), Json("2026-11-05"));
  EXPECT_EQ(stored("avv_accepted_by"), Json(fx.admin().email.toStdString()));
  ASSERT_TRUE(stored("avv_accepted_at").is_string());
  EXPECT_TRUE(DateTime::tryParse(QString::fromStdString(stored("avv_accepted_at").get<std::string>())));
  EXPECT_EQ(toasts.shown, QStringList{QStringLiteral("info: Auftragsverarbeitung bestätigt.")});
  EXPECT_EQ(card.view().chip, QStringLiteral("Bestätigt"));
}

TEST_F(AvvCardTest, OthersSeeItLockedAndTheBackendRefusesTheirWrite) {
  AvvAgreementCard card(ports(false), avvText());
  await(card.reload());
  auto* locked = qobject_cast<ui::LockedButton*>(card.findChild<QWidget*>(QStringLiteral("avv-confirm")));
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->reason(), QString::fromUtf8(kAvvAdminOnlyReason));
  // With TOLVANE_SCREEN_IMAGE_DIR set the card is kept there to be looked at.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    ui::loadApplicationFonts();
    card.resize(760, 2400);
    card.show();
    tolvane::testing::drainEvents();
    card.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/avv-card-locked.png"));
  }

  const auto reception =
      fx.backend().createUser(office(), QStringLiteral("empfang@praxis.test"), QStringLiteral("passwort-e-1"),
                              QStringLiteral("receptionist"));
  // Even with the right to change the practice's settings.
  store(Json{{"role_permissions", Json{{"receptionist", Json{{"office_settings", true}}}}}});
  await(client.auth().signInWithPassword(reception.email, QStringLiteral("passwort-e-1")));
  // Through the card's own path: the error toast, nothing stored.
  AvvAgreementCard asReception(ports(true), avvText());
  await(asReception.reload());
  await(asReception.confirm());
  EXPECT_EQ(toasts.shown.last(), QStringLiteral("error: Bestätigung konnte nicht gespeichert werden."));
  EXPECT_TRUE(stored("avv_accepted_version").is_null());
  EXPECT_TRUE(stored("avv_accepted_by").is_null());
  // The same person may write the practice's other settings; these three
  // columns are an admin's.
  await(client.from(QStringLiteral("office"))
            .update(Json{{"open_appointments_reminder_enabled", true}})
            .eq(QStringLiteral("id"), office())
            .select(QStringLiteral("id"))
            .execute());
  EXPECT_EQ(stored("open_appointments_reminder_enabled"), Json(true));
  // Each column on its own is refused as well.
  for (const char* column : {"avv_accepted_version", "avv_accepted_at", "avv_accepted_by"}) {
    EXPECT_THROW(await(client.from(QStringLiteral("office"))
                           .update(Json{{column, "2026-11-05"}})
                           .eq(QStringLiteral("id"), office())
                           .select(QStringLiteral("id"))
                           .execute()),
                 std::exception)
        << column;
    EXPECT_TRUE(stored(column).is_null()) << column;
  }
}

TEST_F(AvvCardTest, WithoutASignedInUserNothingIsWritten) {
  await(client.auth().signOut());
  EXPECT_THROW(await(offices().acceptAvv(QStringLiteral("2026-11-05"))), std::exception);
  EXPECT_TRUE(stored("avv_accepted_version").is_null());
}

}  // namespace
}  // namespace tolvane::officedocs
