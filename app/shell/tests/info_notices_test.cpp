// The small shell notices: the logout overlay and the data check prompt.

#include "shell/info/DataCheckPrompt.h"
#include "shell/info/InfoCards.h"
#include "shell/info/LegalPages.h"
#include "shell/info/LogoutOverlay.h"

#include "ShellTestSupport.h"
#include "core/tests/TaskWait.h"
#include "data/services/UsageEvents.h"
#include "shell/AppRoot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace tolvane::shell {
namespace {

TEST(LogoutOverlayNotice, TwoStartsShowOneOverlayThatTakesThePointerAndGoesAway) {
  ShellApp shellApp;
  shellApp.resize(800, 600);
  shellApp.show();
  // A QPointer turns null when the widget is destroyed, which the last check relies on.
  QPointer<QWidget> first = showLogoutOverlay(&shellApp);
  QWidget* second = showLogoutOverlay(&shellApp);
  ASSERT_TRUE(first);
  // The second start must hand back the overlay already shown. Two stacked overlays would leave
  // one behind after a single hide.
  EXPECT_EQ(second, first.data());
  EXPECT_EQ(shellApp.findChildren<LogoutOverlay*>().size(), 1);
  // childAt() answers with the deepest visible child that takes the mouse. At the middle of the
  // 800 × 600 shell that must be the overlay itself, so no page below it can be clicked.
  EXPECT_EQ(shellApp.childAt(400, 300), first.data());
  EXPECT_TRUE(first->findChild<QWidget*>() != nullptr);
  hideLogoutOverlay();
  // The overlay is forgotten at once, although the widget itself lives until its deferred delete
  // is handled.
  EXPECT_EQ(logoutOverlay(), nullptr);
  hideLogoutOverlay();  // nothing to remove
  // Deferred deletes are normally left to the event loop, which does not run here, so they are
  // delivered by name.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}

TEST(LogoutOverlayNotice, TheNextFrameComesAlsoWithoutAWindow) {
  // Without a window no paint will ever come. The wait has to end by itself, or the caller would
  // hang for good.
  EXPECT_NO_THROW(tolvane::testing::await(waitForNextFrame(nullptr)));
  QWidget window;
  window.resize(200, 100);
  window.show();
  EXPECT_NO_THROW(tolvane::testing::await(waitForNextFrame(&window)));
}

TEST(DataCheckPromptTexts, FollowThePracticesFormOfAddress) {
  struct Case {
    Salutation salutation;
    const char* title;
    const char* hint;
  };
  const Case cases[] = {
      {Salutation::informal, "Stimmen deine Daten noch?", "Bitte sieh kurz drüber und ändere, was nicht mehr passt."},
      {Salutation::formal, "Stimmen Ihre Daten noch?",
       "Bitte sehen Sie kurz drüber und ändern Sie, was nicht mehr passt."},
  };
  for (const Case& c : cases) {
    DataCheckPrompt prompt(std::make_shared<SalutationService>(c.salutation));
    // The expected texts are UTF-8 literals with umlauts, which fromLatin1 would garble.
    EXPECT_EQ(prompt.title(), QString::fromUtf8(c.title));
    EXPECT_EQ(prompt.hint(), QString::fromUtf8(c.hint));
  }
}

TEST(LegalPages, TheTitleRowGivesWayToAFloatingTitleInPortrait) {
  // The renderer is set for the whole process. A plain label is enough here, because only the
  // page's frame is under test.
  setLegalTextRenderer([](LegalText which) {
    return new QLabel(which == LegalText::privacy ? QStringLiteral("Datenschutz-Text") : QStringLiteral("AGB"));
  });
  QWidget window;
  window.resize(1200, 800);
  auto* page = new LegalTextPage(LegalText::privacy, &window);
  // The page is not in a layout, so the window's size has to be passed on by hand now and after
  // each resize below.
  page->resize(window.size());
  window.show();
  tolvane::testing::drainEvents();
  EXPECT_EQ(page->title(), QStringLiteral("Datenschutzerklärung"));
  EXPECT_TRUE(page->showsTitleRow());
  EXPECT_FALSE(page->showsFloatingTitle());
  ASSERT_NE(page->findChild<QLabel*>(), nullptr);
  // 700 × 1000 is taller than wide, so the page must change to its portrait form.
  window.resize(700, 1000);
  page->resize(window.size());
  tolvane::testing::drainEvents();
  // Exactly one of the two titles shows in each orientation. Both checks are needed, since a page
  // with no title or with two would pass one of them.
  EXPECT_FALSE(page->showsTitleRow());
  EXPECT_TRUE(page->showsFloatingTitle());
  // In portrait the text starts lower, leaving room for the title that floats over it.
  EXPECT_EQ(page->textTop(), 116);
  // Turning back proves that the title row is restored and not dropped for good on the first
  // change.
  window.resize(1200, 800);
  page->resize(window.size());
  tolvane::testing::drainEvents();
  EXPECT_TRUE(page->showsTitleRow());
  EXPECT_EQ(LegalTextPage(LegalText::terms).title(), QStringLiteral("Nutzungsbedingungen"));
  // An empty function removes the renderer, so later tests do not get these labels.
  setLegalTextRenderer({});
}

TEST(ImprintCardLines, ComeFromTheSettingsWithNeutralDefaults) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tolvane.ini"));
  // The file does not exist yet, and the card must still fill all three lines.
  EXPECT_EQ(ImprintCard(imprintSettings(file)).lines().size(), 3);
  {
    // QSettings writes to disk at the latest in its destructor. The block ends before the file is
    // read again, otherwise the card could see the old state.
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("imprint_publisher"), QStringLiteral("Beispiel GmbH"));
    settings.setValue(QStringLiteral("imprint_street"), QStringLiteral("Hauptstraße 5"));
    settings.setValue(QStringLiteral("imprint_city"), QStringLiteral("10115 Berlin"));
  }
  // Each key fills one line, in the order publisher, street, city.
  EXPECT_EQ(ImprintCard(imprintSettings(file)).lines(),
            (QStringList{"Beispiel GmbH", "Hauptstraße 5", "10115 Berlin"}));
}

TEST(StoreListing, OnlyAnHttpsAddressIsOpened) {
  struct Case {
    const char* listing;
    bool opens;
  };
  // The second case differs from an accepted address in its scheme, so a filter that only looks
  // for a web address would fail here.
  const Case cases[] = {{"https://store.example/app/tolvane", true},
                        {"http://store.example/app", false},
                        {"", false},
                        {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false}};
  for (const Case& c : cases) {
    bool opened = false;
    // The opener records its call and reports success in one expression. For a refused address it
    // must not be called at all, so opened stays false.
    openStoreListing(QString::fromLatin1(c.listing), [&](const QUrl&) { return opened = true; });
    EXPECT_EQ(opened, c.opens) << c.listing;
  }
}

}  // namespace
}  // namespace tolvane::shell
