// The application frame: the caption bar's layout, glyphs and window
// operations, and AppRoot's rebuilds.

#include "shell/AppRoot.h"
#include "shell/ErrorReporting.h"
#include "shell/WindowCaptionBar.h"

#include "ShellTestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

using Part = WindowCaptionBar::Part;

// DrawChildren is the only flag, so Qt leaves out the widget's own window background. Wherever the
// widget and its children paint nothing, the teal fill stays visible and can be compared exactly.
// The image takes the widget's current size, so callers resize first.
QImage render(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(QColor(0x06, 0x67, 0x5F));
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Searches a square of (2 * radius + 1) pixels a side, 9 pixels for radius 1, so a thin or
// antialiased line still counts when it lands a pixel off. The threshold is far from the fill used
// by render(), whose HSL lightness is about 54 of 255.
bool hasWhiteNear(const QImage& image, QPoint centre, int radius = 2) {
  for (int dx = -radius; dx <= radius; ++dx)
    for (int dy = -radius; dy <= radius; ++dy)
      if (image.pixelColor(centre + QPoint(dx, dy)).lightness() > 230) return true;
  return false;
}

TEST(WindowCaptionBar, LaysOutTheDragAreaAndThreeButtons) {
  WindowCaptionBar bar;
  // 160 + 3 * 46 = 298, the same width the AppRoot test expects for the caption layer.
  EXPECT_EQ(bar.sizeHint(), QSize(160 + 3 * 46, 32));
  EXPECT_EQ(bar.partAt(QPoint(10, 10)), Part::DragArea);
  EXPECT_EQ(bar.partAt(QPoint(160 + 20, 10)), Part::Minimize);
  EXPECT_EQ(bar.partAt(QPoint(160 + 46 + 20, 10)), Part::MaximizeOrRestore);
  // The point (297, 31) is the last pixel of the 298 × 32 bar, so the close button must reach
  // right into the window's corner.
  EXPECT_EQ(bar.partAt(QPoint(160 + 92 + 45, 31)), Part::Close);
  // y = 40 lies below the 32 high bar. The x alone would fall in the drag area, so the height must
  // be checked as well.
  EXPECT_EQ(bar.partAt(QPoint(10, 40)), Part::None);
}

TEST(WindowCaptionBar, DrawsWhiteGlyphsOnATransparentGround) {
  WindowCaptionBar bar;
  // render() and partRect() both work from the bar's size, so it gets its real size before either
  // is used.
  bar.resize(bar.sizeHint());
  const QImage image = render(bar);
  // The variable holds the path of the picture to write. Saving comes before the checks, so a
  // failing run leaves its picture too.
  if (qEnvironmentVariableIsSet("TOLVANE_DUMP")) image.save(qEnvironmentVariable("TOLVANE_DUMP"));
  const QColor ground(0x06, 0x67, 0x5F);
  EXPECT_EQ(image.pixelColor(80, 16), ground);                                // drag area: nothing drawn
  // Two pixels in from the corner there is no glyph, so this catches a button that fills its
  // ground while it is not hovered.
  EXPECT_EQ(image.pixelColor(bar.partRect(Part::Close).topLeft() + QPoint(2, 2)), ground);
  EXPECT_TRUE(hasWhiteNear(image, bar.partRect(Part::Close).center(), 1));    // the close cross
  EXPECT_TRUE(hasWhiteNear(image, bar.partRect(Part::Minimize).center(), 1));
  const QRect max = bar.partRect(Part::MaximizeOrRestore);
  // The side is expected 5 pixels left of the centre; radius 1 accepts it at 4 to 6.
  EXPECT_TRUE(hasWhiteNear(image, QPoint(max.center().x() - 5, max.center().y()), 1));  // the square's side
  // The nine pixels round the centre must all stay dark, which tells an outlined square from a
  // filled one.
  EXPECT_FALSE(hasWhiteNear(image, max.center(), 1));                                  // hollow
}

TEST(WindowCaptionBar, TheGlyphFollowsTheWindowAndTheDragAreaTogglesMaximised) {
  QWidget window;
  window.resize(800, 600);
  // The window owns the bar as its child and deletes it at the end of the test.
  auto* bar = new WindowCaptionBar(&window);
  window.show();
  // windowHandle() is null until the native window exists. The test stops here if it never
  // appears, because the state changes below need one.
  ASSERT_TRUE(testing::runUntil([&] { return window.windowHandle() != nullptr; }));
  bar->show();
  testing::drainEvents();
  EXPECT_FALSE(bar->showsRestoreGlyph());

  // Maximised by any means: the restore glyph shows.
  window.setWindowState(Qt::WindowMaximized);
  // The bar is not told about the change by the test; it has to notice the window's state itself.
  // That may take several turns of the event loop, hence the polling.
  ASSERT_TRUE(testing::runUntil([&] { return bar->showsRestoreGlyph(); }));

  // A double click on the drag area of a maximised window restores it.
  const QPointF drag(40, 16);
  // The event goes straight to the bar, past the platform's own title bar handling. The point (40,
  // 16) is inside the 160 wide drag area, and the same event object is sent again below.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, drag, bar->mapToGlobal(drag), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &dbl);
  ASSERT_TRUE(testing::runUntil([&] { return !window.isMaximized(); }));
  // Waited for separately from the window state, since the glyph may follow a few events later.
  EXPECT_TRUE(testing::runUntil([&] { return !bar->showsRestoreGlyph(); }));

  // … and of a normal one maximises it.
  QCoreApplication::sendEvent(bar, &dbl);
  ASSERT_TRUE(testing::runUntil([&] { return window.isMaximized(); }));
}

TEST(WindowCaptionBar, ClickingCloseClosesTheWindow) {
  QWidget window;
  window.resize(800, 600);
  auto* bar = new WindowCaptionBar(&window);
  window.show();
  bar->show();
  testing::drainEvents();
  // The centre of the part's rectangle keeps the click valid if the button widths change.
  const QPointF at = bar->partRect(Part::Close).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // On release, button() still names the left button while buttons() is already empty, as in a
  // real click.
  QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &press);
  // A press alone must not close, so that a person can still move off the button before letting
  // go.
  EXPECT_TRUE(window.isVisible());
  QCoreApplication::sendEvent(bar, &release);
  // Checked without draining events: the release handler has to close the window before it
  // returns.
  EXPECT_FALSE(window.isVisible());
}

TEST(AppRoot, BuildsOnceForSeveralRaisesAndShowsTheCrashScreenWhileItIsSet) {
  AppRoot root;
  root.resize(1280, 720);
  root.show();
  // An ASSERT, because the counts below build on exactly one tree after show().
  ASSERT_EQ(root.buildCount(), 1);
  auto* shell = qobject_cast<ShellApp*>(root.current());
  ASSERT_NE(shell, nullptr);
  ASSERT_NE(shell->layer(ShellLayer::CaptionButtons), nullptr);
  // The caption layer sits flush with the top right corner: x = 1280 - 298 = 982.
  EXPECT_EQ(shell->layer(ShellLayer::CaptionButtons)->geometry(), QRect(1280 - 298, 0, 298, 32));
  // The content gets the full frame and runs beneath the caption buttons instead of starting below
  // them.
  EXPECT_EQ(shell->layer(ShellLayer::RoutedContent)->geometry(), QRect(0, 0, 1280, 720));

  // A restart raises the generation twice: one new tree.
  appGeneration().emit(appGeneration().state() + 1);
  // Raised again before the event loop runs. AppRoot must put the rebuild off to the loop and
  // merge both raises, or the count would be 3.
  appGeneration().emit(appGeneration().state() + 1);
  testing::drainEvents();
  EXPECT_EQ(root.buildCount(), 2);
  // The old shell may be deleted by now, so its pointer serves only as an address here and must
  // not be dereferenced.
  EXPECT_NE(root.current(), shell);

  crashScreenShown().emit(true);
  testing::drainEvents();
  // Changing to the crash screen is a rebuild like any other, so the count goes from 2 to 3.
  EXPECT_EQ(root.buildCount(), 3);
  EXPECT_EQ(qobject_cast<ShellApp*>(root.current()), nullptr);
  EXPECT_EQ(root.current()->objectName(), QStringLiteral("ErrorSurface"));
  // The flag does not belong to this root and outlives the test. Lowering it checks the way back
  // and also leaves the normal state for later tests.
  crashScreenShown().emit(false);
  testing::drainEvents();
  EXPECT_NE(qobject_cast<ShellApp*>(root.current()), nullptr);
}

TEST(ShellApp, LayersAreStackedInTheirFixedOrder) {
  // Toasts are registered before the sync card on purpose: the expected order below is the
  // reverse, so the order of registration must not decide the stacking.
  setShellLayer(ShellLayer::Toasts, [](QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("Toasts"));
    return w;
  });
  setShellLayer(ShellLayer::SyncCard, [](QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("SyncCard"));
    return w;
  });
  // Built after both layers are registered, because the children are read straight after
  // construction.
  ShellApp app;
  // Qt paints child widgets in the order of this list, so a later entry lies on top. The caption
  // bar comes last and stays reachable above the toasts.
  const QObjectList& children = app.children();
  QStringList order;
  for (QObject* c : children)
    if (auto* w = qobject_cast<QWidget*>(c)) order << w->objectName();
  EXPECT_EQ(order, (QStringList{QStringLiteral("RoutedContent"), QStringLiteral("SyncCard"), QStringLiteral("Toasts"),
                                QStringLiteral("WindowCaptionBar")}));
  // The registry is shared by the whole process; an empty builder takes each layer out again for
  // the tests that follow.
  setShellLayer(ShellLayer::Toasts, {});
  setShellLayer(ShellLayer::SyncCard, {});
}

}  // namespace
}  // namespace tolvane::shell

#include "shell/PageTransition.h"

namespace tolvane::shell {
namespace {

TEST(PageTransition, ZoomsInWhileFadingInAndJumpsUnderReducedMotion) {
  using std::chrono::milliseconds;
  const auto start = pageTransitionFrame(milliseconds(0), false);
  EXPECT_DOUBLE_EQ(start.scale, 0.85);
  EXPECT_DOUBLE_EQ(start.opacity, 0.0);
  EXPECT_FALSE(start.finished);
  // Halfway through the 300 ms the scale is still on its way while the opacity is nearly full.
  // Even a linear fade over 180 ms gives 150 / 180 = 0.83 here.
  const auto middle = pageTransitionFrame(milliseconds(150), false);
  EXPECT_GT(middle.scale, 0.85);
  EXPECT_LT(middle.scale, 1.0);
  EXPECT_GT(middle.opacity, 0.8);
  // The fade ends at 180 ms, well before the zoom does.
  EXPECT_DOUBLE_EQ(pageTransitionFrame(milliseconds(180), false).opacity, 1.0);
  // A default constructed frame is the end state, so comparing with it checks scale, opacity and
  // the finished flag together.
  EXPECT_EQ(pageTransitionFrame(milliseconds(300), false), PageTransitionFrame{});
  // With reduced motion even time zero gives the end state.
  EXPECT_EQ(pageTransitionFrame(milliseconds(0), true), PageTransitionFrame{});

  QList<PageTransitionFrame> frames;
  PageTransition jump([&](const PageTransitionFrame& f) { frames << f; }, /*reduceMotion=*/true);
  jump.start();
  // No events are processed after start(), so the single frame must be delivered inside that call
  // and not by a timer.
  ASSERT_EQ(frames.size(), 1);
  EXPECT_TRUE(frames.first().finished);
  EXPECT_FALSE(jump.isRunning());
}

}  // namespace
}  // namespace tolvane::shell

#include "shell/ShellApplication.h"
#include "shell/StartupSequence.h"

namespace tolvane::shell {
namespace {

TEST(ShellApplication, AnExceptionFromAnEventHandlerReachesTheToolkitHandlerInsideTheCatch) {
  QString seenType;
  QObject* seenReceiver = nullptr;
  ShellApplication::setToolkitErrorHandler([&](QObject* receiver, QEvent*, std::exception_ptr error) {
    seenReceiver = receiver;
    // The function takes no argument and looks at the exception being handled, so it can name the
    // type only while the catch block is active.
    seenType = currentExceptionTypeName();  // still inside the catch block
    EXPECT_TRUE(error);
  });
  QObject target;
  QEvent event(QEvent::User);
  // The lambda stands in for the delivery of the event, so the target never handles anything. The
  // throw must come back as false and not leave notifyGuarded().
  const bool delivered = notifyGuarded([]() -> bool { throw std::out_of_range("row 7"); }, &target, &event);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(seenReceiver, &target);
  EXPECT_EQ(seenType, QStringLiteral("std::out_of_range"));
  // The handler is static and captures this test's locals by reference, so it has to go before
  // they do.
  ShellApplication::setToolkitErrorHandler({});
  // Without a handler the error is only logged.
  EXPECT_FALSE(notifyGuarded([]() -> bool { throw std::runtime_error("x"); }, &target, &event));
}

}  // namespace
}  // namespace tolvane::shell
