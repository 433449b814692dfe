/*
 * Exercises a page that closes on Escape, the builders for contact links, and the phone and email
 * menus. Counting routes, a captured URL opener and a recording toast service stand in for the
 * surroundings, so each effect can be read back from plain lists and counters. Menu entries are
 * built from a ContactField and run by calling their action directly, without a click. The opener
 * and the clipboard are shared by the whole process, and the copy toast comes from a timer, so
 * that test has to run the event loop before it looks.
 */
#include "UiTestSupport.h"
#include "ui/KitServices.h"
#include "ui/feedback/ContactMenus.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QClipboard>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// maybePopTopRoute answers true but removes nothing, so the page under test stays alive and can
// take several key events in a row.
class OneRoute : public QWidget, public RouteContainer {
 public:
  void closeTopRoute() override { ++closed; }
  bool maybePopTopRoute() override {
    ++popped;
    return true;
  }
  int closed = 0, popped = 0;
};

// Counts the presses that reach it through the page (the other handlers).
class Sink : public OneRoute {
 public:
  int keys = 0;

 protected:
  // Qt passes an ignored key press on to the parent widget, so a key arrives here only if the page
  // left it unhandled.
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(EscapeClosablePageTest, EscapeAsksTheHookThenPops) {
  Sink route;
  route.resize(400, 300);
  auto* page = new EscapeClosablePage(nullptr, &route);
  route.show();
  QApplication::setActiveWindow(&route);
  EXPECT_EQ(QApplication::focusWidget(), page);  // takes the focus when shown
  bool handled = true;
  // The hook captures the flag by reference, so changing the flag later changes its answer: true
  // keeps the page, false lets Escape pop it.
  page->escapeHook = [&] { return handled; };
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(page, &esc);
  EXPECT_EQ(route.popped, 0);  // the hook kept the page
  handled = false;
  QKeyEvent esc2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(page, &esc2);
  EXPECT_EQ(route.popped, 1);
  // The release that belongs to the same key stroke must not pop a second time, so the count stays
  // at 1.
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(page, &up);
  EXPECT_EQ(route.popped, 1);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(page, &other);
  EXPECT_EQ(route.keys, 1);
}

TEST(ContactMenusTest, Links) {
  const QString shown = QStringLiteral("+49 (0)30 123-45 67");
  // The tel link keeps the number as it is displayed, blanks and brackets included. The chat link
  // keeps just the plus sign and the digits, and the zero in brackets counts as a digit: +49 (0)30
  // becomes +49030.
  EXPECT_EQ(phoneCallUrl(shown).toString(), QStringLiteral("tel:+49 (0)30 123-45 67"));
  EXPECT_EQ(phoneCallUrl(shown).scheme(), QStringLiteral("tel"));
  EXPECT_EQ(clickToChatUrl(shown).toString(), chatBaseUrl() + QStringLiteral("/+490301234567"));
  EXPECT_EQ(mailtoUrl(QStringLiteral("anna@example.org")).toString(), QStringLiteral("mailto:anna@example.org"));
  EXPECT_EQ(mailtoUrl(QStringLiteral("anna@example.org")).path(), QStringLiteral("anna@example.org"));
  EXPECT_TRUE(mapSearchUrl(QStringLiteral("Hauptstraße 5, Berlin")).toString(QUrl::FullyEncoded).contains("query="));
}

TEST(ContactMenusTest, EntriesRunTheirActions) {
  QList<QUrl> opened;
  setUrlOpener([&](const QUrl& u) { opened << u; });
  QWidget window;
  ContactField f;
  f.field = &window;
  QList<ContactMenuEntry> phone = phoneMenuEntries(f, QStringLiteral("030 / 12 34"));
  // The ASSERT protects the indexing below: entry 0 copies, entry 1 calls and entry 2 opens the
  // chat.
  ASSERT_EQ(phone.size(), 3);
  EXPECT_EQ(phone[1].label, QStringLiteral("Anrufen"));
  phone[1].action();
  phone[2].action();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].path(), QStringLiteral("030 / 12 34"));
  EXPECT_TRUE(opened[1].toString().endsWith(QStringLiteral("/0301234")));
  QList<ContactMenuEntry> mail = emailMenuEntries(f, QStringLiteral("a@b.de"));
  ASSERT_EQ(mail.size(), 2);  // no write callback
  EXPECT_EQ(mail[1].label, QStringLiteral("Externes E-Mail-Programm"));
  int written = 0;
  f.onWriteEmail = [&] { ++written; };
  // The entries are built again after the callback is set. The write entry then takes index 1,
  // where the external program stood before.
  mail = emailMenuEntries(f, QStringLiteral("a@b.de"));
  ASSERT_EQ(mail.size(), 3);
  EXPECT_EQ(mail[1].label, QStringLiteral("E-Mail schreiben"));
  mail[1].action();
  EXPECT_EQ(written, 1);
  // The opener refers to the local list, so it has to be replaced before that list goes out of
  // scope.
  setUrlOpener({});
}

TEST(ContactMenusTest, WithoutAPointerPressTheMenuIsCentred) {
  // Without a press position the anchor is the middle of the field, 800 / 2 and 600 / 2. A known
  // position is used unchanged.
  EXPECT_EQ(contactMenuAnchor(std::nullopt, QSize(800, 600)), QPoint(400, 300));
  EXPECT_EQ(contactMenuAnchor(QPoint(10, 20), QSize(800, 600)), QPoint(10, 20));
  QWidget window;
  window.resize(800, 600);
  window.show();
  ContactField f;
  f.field = &window;
  QMenu* menu = showEmailContextMenu(f, QStringLiteral("a@b.de"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->geometry().topLeft(), window.mapToGlobal(QPoint(400, 300)));
  menu->close();
  drainEvents();
}


// Records the info toasts; the other kinds are not used by the menus.
class InfoToasts : public ToastService {
 public:
  struct Shown {
    QPointer<QWidget> context;
    QString text;
    std::optional<QColor> color;
  };
  QList<Shown> shown;
  void showInfo(QPointer<QWidget> context, const QString& text, std::optional<QColor> color) override {
    shown.append({context, text, color});
  }
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

// Runs the event loop until a timer started now with the given delay fires;
// timers due earlier have fired by then.
void runTimersDueWithin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(ContactMenusTest, TheCopyToastFollowsOnlyWhileTheFieldExists) {
  auto toasts = std::make_shared<InfoToasts>();
  KitServicesScope kit({.toasts = toasts});
  QWidget window;
  // Made on the heap as the window's child, because the second half deletes it while the window
  // lives on.
  auto* field = new QWidget(&window);
  ContactField f;
  f.field = field;
  f.accent = QColor(0x12, 0x34, 0x56);
  phoneMenuEntries(f, QStringLiteral("030 1234"))[0].action();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("030 1234"));
  EXPECT_TRUE(toasts->shown.isEmpty());  // not at once: 100 ms later
  runTimersDueWithin(150);
  ASSERT_EQ(toasts->shown.size(), 1);
  EXPECT_EQ(toasts->shown[0].text, QStringLiteral("Telefonnummer in die Zwischenablage kopiert."));
  EXPECT_EQ(toasts->shown[0].context, field);
  EXPECT_EQ(toasts->shown[0].color, f.accent);

  // The field goes away before the toast is due: no toast.
  emailMenuEntries(f, QStringLiteral("a@b.de"))[0].action();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.de"));
  delete field;
  runTimersDueWithin(150);
  // Still the one toast from the first half; a toast for the deleted field would make it 2.
  EXPECT_EQ(toasts->shown.size(), 1);
}

}  // namespace
