// The update notices: which addresses open, the update-required page's
// download and retry, the banner, the gate over the application, and the
// once-a-day offer of the check host; against the local backend's record.

#include "shell/PreferenceStore.h"
#include "shell/version/AppVersionService.h"
#include "shell/version/UpdateNotices.h"
#include "ui/buttons/ActionBanner.h"
#include "ui/buttons/Buttons.h"
#include "ui/text/ThemedText.h"

#include "ShellTestSupport.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

TEST(UpdateNotices, OnlyWebAddressesOpen) {
  struct Case {
    const char* text;
    const char* opened;  // null: not opened
  };
  const Case cases[] = {
      {"https://tolvane.example/download", "https://tolvane.example/download"},
      {" http://tolvane.example:8080/a?b=c#d ", "http://tolvane.example:8080/a?b=c#d"},
      {"HTTPS://Tolvane.example/x", "https://tolvane.example/x"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://tolvane.example/setup.exe", nullptr},
      {"https://", nullptr},
      {"tolvane.example/download", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QList<QUrl> opened;
    // The opener accepts whatever it gets, so a false result can only come from the check of the
    // address. The list shows in addition that a refused address never reached the opener.
    const bool ok = openWebAddress(QString::fromUtf8(c.text), [&](const QUrl& u) {
      opened << u;
      return true;
    });
    EXPECT_EQ(ok, c.opened != nullptr);
    if (c.opened) {
      ASSERT_EQ(opened.size(), 1);
      EXPECT_EQ(opened.first().toString(), QString::fromUtf8(c.opened));
    } else {
      EXPECT_TRUE(opened.isEmpty());
    }
  }
}

// Browser and timer stand-ins: launches are recorded, delayed calls wait
// until the test runs them.
struct Seams {
  QList<QUrl> opened;
  bool browserOpens = true;
  // The context is held weakly. A delayed call whose widget or model has been destroyed in the
  // meantime is dropped in runWaiting and not run on a dead object.
  QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
  QList<std::chrono::milliseconds> delays;

  // The returned callbacks point to this object, so it has to outlive the page, banner, gate or
  // host that receives them. The tests declare their Seams first for that reason.
  DownloadSeams make(QString page = QStringLiteral("https://tolvane.example/download")) {
    DownloadSeams s;
    s.openUrl = [this](const QUrl& u) {
      opened << u;
      return browserOpens;
    };
    s.later = [this](std::chrono::milliseconds d, QObject* context, std::function<void()> call) {
      delays << d;
      waiting.append({QPointer<QObject>(context), std::move(call)});
    };
    s.downloadPage = std::move(page);
    return s;
  }
  void runWaiting() {
    // The list is moved out before the calls run, so a call that schedules a new one leaves it for
    // the next round. The delays list is not emptied and stays a full log.
    auto calls = std::move(waiting);
    waiting.clear();
    for (auto& [context, call] : calls)
      if (context) call();
  }
};

void click(QWidget* button) {
  auto* b = qobject_cast<ui::AppButton*>(button);
  // The assertion ends just this helper, not the calling test. It turns a missing button or one of
  // another class into a test failure instead of a call through a null pointer.
  ASSERT_TRUE(b);
  b->click();
}

TEST(UpdateNotices, TheRequiredPageLaunchesOnceAndOffersARetryLater) {
  Seams seams;
  seams.browserOpens = false;  // a failed launch offers the retry all the same
  // A message of blanks counts as no message, so the page falls back to its built-in text.
  UpdateRequiredPage page(QStringLiteral("   "), seams.make());
  page.resize(800, 600);
  EXPECT_EQ(page.bodyText(), QStringLiteral("Diese Version von Tolvane wird nicht mehr unterstützt. Bitte aktualisiere "
                                            "die App, um weiterzuarbeiten."));
  UpdateRequiredViewModel* model = page.model();
  model->startDownload(QStringLiteral("https://tolvane.example/download"));
  // The second start meets a download already under way and is ignored. It neither opens the
  // address again nor schedules a second delay, which the count below and the one-entry delay list
  // confirm.
  model->startDownload(QStringLiteral("https://tolvane.example/download"));
  EXPECT_EQ(seams.opened.size(), 1);
  EXPECT_TRUE(model->downloadStarted());
  EXPECT_FALSE(model->retryOffered());
  // Lets the page's pending events run, so that its button is read after the page has followed the
  // model.
  testing::drainEvents();
  EXPECT_FALSE(page.downloadButton());
  ASSERT_EQ(seams.delays, QList<std::chrono::milliseconds>{std::chrono::seconds(30)});
  seams.runWaiting();
  EXPECT_TRUE(model->retryOffered());
  testing::drainEvents();
  click(page.downloadButton());  // "Erneut herunterladen"
  // The retry opens the address a second time and puts the model back into the started state, with
  // the offer withdrawn again.
  EXPECT_EQ(seams.opened.size(), 2);
  EXPECT_TRUE(model->downloadStarted());
  EXPECT_FALSE(model->retryOffered());
}

// Checks the layout at a real window size: no text is wider than 520 pixels, and each is at least
// as high as its wrapped lines need, so none is cut off.
TEST(UpdateNotices, TheRequiredPagesTextWrapsInsideItsColumnWithoutLosingALine) {
  Seams seams;
  UpdateRequiredPage page(std::nullopt, seams.make());
  page.resize(1280, 720);
  page.show();
  testing::drainEvents();
  const QList<ui::ThemedText*> texts = page.findChildren<ui::ThemedText*>();
  ASSERT_EQ(texts.size(), 2);
  for (const ui::ThemedText* text : texts) {
    EXPECT_LE(text->width(), 520);
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
  }
  // Picks the body by its text, so the test doesn't depend on the order in which the two texts are
  // found.
  const ui::ThemedText* body = texts[0]->text() == page.bodyText() ? texts[0] : texts[1];
  // At a width of 4000 the text needs fewer lines. Being higher at the actual width proves that it
  // wraps there; for a text on one line the height check above would say little.
  EXPECT_GT(body->heightForWidth(body->width()), body->heightForWidth(4000)) << "the body wraps at this width";
}

// Gives each test one version row in a local backend and a service that reads it. The members
// depend on each other in the order written: the client needs the backend's address and key, the
// service needs the client. Reordering them would use a member before it is built.
class RecordTest : public ::testing::Test {
 protected:
  RecordTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), {}}) {
    id = fx.backend().insertRow("app_version", Json{{"platform", "linux"}})["id"].get<qint64>();
  }
  // Puts the record and lets the service read it.
  void setRecord(const Json& fields) {
    // Fields not named by the caller are set to null, so a record never inherits values from the
    // step before. Setting just min_version to 1.2.0, for instance, also takes away an earlier
    // latest_version of 1.3.0.
    Json all{{"min_version", nullptr}, {"latest_version", nullptr}, {"message", nullptr}};
    all.update(fields);
    fx.backend().updateRow("app_version", id, all);
    testing::await(service.check());
  }

  backend::LocalBackendFixture fx;
  BackendClient client;
  qint64 id = 0;
  // The running version is fixed at 1.2.9. In these tests 1.3.0 is therefore newer, 1.2.9 is up to
  // date, and a minimum of 1.2.0 is already met.
  AppVersionService service{&client, QStringLiteral("linux"), QStringLiteral("1.2.9")};
};

TEST_F(RecordTest, TheBannerOffersAnAvailableUpdateOnce) {
  Seams seams;
  UpdateBanner banner(&service, seams.make());
  EXPECT_FALSE(banner.offered());
  // Without an offer the banner takes up no height, so the layout around it is the same as without
  // a banner.
  EXPECT_EQ(banner.height(), 0);
  setRecord({{"latest_version", "1.3.0"}});
  ASSERT_TRUE(banner.offered());
  EXPECT_GT(banner.height(), 0);
  EXPECT_EQ(banner.bar()->params().text, QStringLiteral("Neue Version 1.3.0 verfügbar – jetzt herunterladen"));
  banner.bar()->tap();
  banner.bar()->tap();  // meets a bar without action
  EXPECT_EQ(seams.opened.size(), 1);
  EXPECT_TRUE(banner.bar()->params().busy);
  EXPECT_EQ(banner.bar()->params().text,
            QStringLiteral("Download gestartet – bitte im Browser abwarten und danach den Installer ausführen"));
  // Running the delayed call ends the launching state and gives the bar its action back, so the
  // user can start the download again.
  seams.runWaiting();  // 30 s later
  EXPECT_FALSE(banner.launching());
  EXPECT_TRUE(banner.bar()->params().onTap);
  // Required as well: the banner steps back; up to date: gone at once.
  setRecord({{"latest_version", "1.3.0"}, {"min_version", "1.3.0"}});
  EXPECT_FALSE(banner.offered());
  setRecord({{"latest_version", "1.2.9"}});
  EXPECT_FALSE(banner.offered());
  EXPECT_EQ(banner.height(), 0);
}

// The download page comes from the program's own settings and still passes the same address check
// as any other. The update itself is offered, so the tap does reach the bar.
TEST_F(RecordTest, ABannerWithAnotherSchemeOpensNothing) {
  Seams seams;
  UpdateBanner banner(&service, seams.make(QStringLiteral("file:///tmp/setup.sh")));
  setRecord({{"latest_version", "1.3.0"}});
  banner.bar()->tap();
  EXPECT_TRUE(seams.opened.isEmpty());
}

TEST_F(RecordTest, TheGateCoversTheApplicationWhileRequired) {
  Seams seams;
  auto* content = new QLineEdit;
  // The gate is built around the application's content and creates its page when the service
  // reports that an update is required. Until then page() is null.
  UpdateRequiredGate gate(content, &service, seams.make());
  gate.resize(900, 700);
  gate.show();
  content->setFocus();
  testing::drainEvents();
  EXPECT_FALSE(gate.page());
  setRecord({{"min_version", "1.3.0"}, {"message", "Bitte jetzt aktualisieren."}});
  ASSERT_TRUE(gate.page());
  EXPECT_EQ(gate.page()->geometry(), gate.rect());
  EXPECT_TRUE(gate.page()->isVisible());
  EXPECT_EQ(gate.page()->bodyText(), QStringLiteral("Bitte jetzt aktualisieren."));
  // The point is the middle of the 900 by 700 gate. Finding something other than the content there
  // shows that the page lies on top and takes the mouse as well.
  EXPECT_EQ(gate.childAt(450, 350) == content, false);
  EXPECT_FALSE(content->isEnabled());
  EXPECT_NE(QApplication::focusWidget(), content);
  // A minimum of 1.2.0 is below the running 1.2.9, so the requirement ends. The gate removes its
  // page and enables the content again without a restart.
  setRecord({{"min_version", "1.2.0"}});
  EXPECT_FALSE(gate.page());
  EXPECT_TRUE(content->isEnabled());
}

// As a layer of the shell: the layers below it take no keys while it shows,
// the one above it (the caption buttons) still does.
TEST_F(RecordTest, TheGateAsALayerKeepsTheKeyboardFromTheLayersBelow) {
  Seams seams;
  QWidget shell;
  auto* below = new QLineEdit(&shell);
  // This field is disabled on its own account. When the gate lifts its block, the field must stay
  // disabled, so the gate may restore what it disabled itself but may not enable all widgets below
  // it.
  auto* ownDisabled = new QLineEdit(below);
  ownDisabled->setEnabled(false);
  // Built without content, the gate works on its siblings in the shell. Siblings created later lie
  // higher, so the order of these lines makes one field lie below the gate and the other above it.
  auto* gate = new UpdateRequiredGate(nullptr, &service, seams.make(), &shell);
  auto* above = new QLineEdit(&shell);
  shell.resize(900, 700);
  gate->resize(900, 700);
  shell.show();
  below->setFocus();
  testing::drainEvents();
  setRecord({{"min_version", "1.3.0"}});
  ASSERT_TRUE(gate->page());
  EXPECT_FALSE(below->isEnabled());
  EXPECT_TRUE(above->isEnabled());
  EXPECT_NE(QApplication::focusWidget(), below);
  setRecord({{"min_version", "1.2.0"}});
  EXPECT_TRUE(below->isEnabled());
  EXPECT_FALSE(ownDisabled->isEnabled());
}

TEST_F(RecordTest, TheNewVersionDialogShowsOncePerCalendarDay) {
  testing::TemporaryXdg xdg;
  PreferenceStore preferences(xdg.path(QStringLiteral("prefs.conf")));
  setRecord({{"latest_version", "1.3.0"}, {"message", "  "}});
  Seams seams;
  // The host asks for the date through a callback that reads this variable, so changing it moves
  // the calendar for a host that already exists.
  QDate today(2026, 12, 17);
  QStringList asked;
  bool confirm = false;
  // Builds a host on the same service and preferences each time. Calling it again stands for a
  // restart of the program: what the old object held is lost, what was written to the preferences
  // stays.
  const auto makeHost = [&] {
    UpdateCheckHost::Options o;
    o.service = &service;
    o.preferences = &preferences;
    o.today = [&] { return today; };
    o.askToDownload = [&](QWidget*, QString title, QString text) -> QCoro::Task<bool> {
      asked << title + QStringLiteral(": ") + text;
      co_return confirm;
    };
    o.seams = seams.make();
    return std::make_unique<UpdateCheckHost>(nullptr, std::move(o));
  };
  auto host = makeHost();
  testing::await(host->checkForUpdateAndNotify());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first(), QStringLiteral("Neue Version verfügbar: Version 1.3.0 von Tolvane ist verfügbar. "
                                          "Aktualisiere die App, um alle Neuerungen zu erhalten."));
  // The day is recorded although the user declined. The answer does not matter for the limit, only
  // that the question was asked on that day.
  EXPECT_EQ(preferences.text(QStringLiteral("update_notice_last_shown")), QStringLiteral("2026-12-17"));
  EXPECT_TRUE(seams.opened.isEmpty());  // "Später"
  // The 6-hour check of the same day, and a restart on the same day.
  testing::await(host->checkForUpdateAndNotify());
  host = makeHost();
  testing::await(host->checkForUpdateAndNotify());
  EXPECT_EQ(asked.size(), 1);
  // The next day's first check offers again; confirming opens the page.
  today = today.addDays(1);
  confirm = true;
  testing::await(host->checkForUpdateAndNotify());
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(seams.opened.size(), 1);
  // Required: no dialog, the gate takes over.
  today = today.addDays(1);
  setRecord({{"latest_version", "1.3.0"}, {"min_version", "1.3.0"}});
  testing::await(host->checkForUpdateAndNotify());
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(host->periodicTimer()->interval(), 6 * 3600 * 1000);
}

}  // namespace
}  // namespace tolvane::shell
