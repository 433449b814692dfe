/*
 * Checks the error surface from the inside out: the box's layout and pixels, the widget's answer
 * to mouse events, and the restart that runs through AppGeneration. The window for a failed start
 * is tested for its texts and its cut. The service locator and AppGeneration are shared by the
 * whole process, so tests reset the first and compare the second with a value read beforehand. A
 * restart finishes only after posted events have run, so each check of it depends on where the
 * events are drained.
 */
#include "shell/ErrorSurface.h"

#include "core/ServiceLocator.h"
#include "shell/AppGeneration.h"
#include "ui/ErrorReporter.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include "core/SecureKeyStore.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::shell;

namespace {

using tolvane::testing::drainPostedEvents;

// Keeps text, level and the "source" tag of each message at the same index. A scope without that
// tag adds an empty text, so the lists stay in step.
class SurfaceReporter : public ui::ErrorReporter {
 public:
  void captureMessage(const QString& message, ui::ReportLevel level, const ui::ReportScope& scope) override {
    messages.append(message);
    levels.append(level);
    sources.append(scope.tags.value(QStringLiteral("source")));
  }
  void captureException(const QString&, const QString&, const ui::ReportScope&) override {}
  QStringList messages;
  QList<ui::ReportLevel> levels;
  QStringList sources;
};

// The process-wide locator holds a recording reporter for one test.
struct RegisteredReporter {
  // Shared with the locator, so the test can read the recorded calls through this pointer.
  std::shared_ptr<SurfaceReporter> reporter = std::make_shared<SurfaceReporter>();
  RegisteredReporter() {
    // Drops what an earlier test may have registered before the new reporter goes in.
    ServiceLocator::instance().reset();
    ServiceLocator::instance().registerSingleton<ui::ErrorReporter>(reporter);
  }
  // Runs also when a fatal assertion leaves the test early, so the reporter does not reach the
  // next test.
  ~RegisteredReporter() { ServiceLocator::instance().reset(); }
};

// Tight constraints force the box to exactly the given size. The image starts out magenta, so a
// pixel the box failed to paint does not pass for background.
QImage paintBox(ErrorSurfaceBox& box, QSize size) {
  box.layout(BoxConstraints::tight(QSizeF(size)));
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  QPainter p(&image);
  box.paint(p);
  // The painter has to let go of the image before the image is returned.
  p.end();
  return image;
}

// Compares the exact colour, so a pixel blended with an edge or a letter is not background.
bool isBackground(const QImage& image, QPoint at) {
  return image.pixelColor(at) == ErrorSurfaceBox::kBackground;
}

// Sends a press and a release at the same point. sendEvent delivers at once, so direct effects are
// visible on return while posted ones still need a drain.
void releaseAt(QWidget& w, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  // No button is held any more at a release, so the button appears as the cause but not in the
  // state.
  QMouseEvent up(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &up);
}

}  // namespace

// The column is the width less 24 on each side, held between 0 and 420: 1000 gives 420, 300 gives
// 300 - 48 = 252, and 30 gives 0 instead of -18.
TEST(ErrorSurfaceBox, LaysOutTheColumnByTheAvailableWidth) {
  struct Case {
    qreal maxWidth;
    qreal contentWidth;
  };
  const Case cases[] = {{1000, 420}, {468, 420}, {300, 252}, {48, 0}, {30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxWidth);
    ErrorSurfaceBox box;
    const QSizeF size = box.layout(BoxConstraints::tight(QSizeF(c.maxWidth, 600)));
    EXPECT_EQ(box.contentWidth(), c.contentWidth);
    EXPECT_EQ(size, QSizeF(c.maxWidth, 600));
  }
  ErrorSurfaceBox unbounded;
  // Without limits the box takes its natural size, 420 + 48 = 468 wide and its content plus 48
  // high.
  const QSizeF natural = unbounded.layout(BoxConstraints{});
  EXPECT_EQ(natural.width(), 468);
  EXPECT_EQ(natural.height(), unbounded.contentHeight() + 48);
  // The fixed parts add up to 124, so a height above that shows that the texts take up room.
  EXPECT_GT(unbounded.contentHeight(), 56 + 8 + 16 + 44);  // plus the two texts
}

TEST(ErrorSurfaceBox, PaintsACentredColumnWithTheIconAndTheButton) {
  ErrorSurfaceBox box;
  const QImage image = paintBox(box, QSize(1000, 600));
  const QPointF origin = box.contentOrigin();
  // The column of 420 is centred in 1000: (1000 - 420) / 2 = 290, which puts its middle at x =
  // 500.
  EXPECT_EQ(origin.x(), 290);
  EXPECT_EQ(origin.y(), (600 - box.contentHeight()) / 2);

  const QPoint corner(3, 3), besideColumn(100, 300);
  // The icon's centre lies 20 below the top of the content and its ring 18 above that centre.
  const QPoint iconRingTop(500, int(origin.y() + 20 - 18));
  const QPoint iconCentre(500, int(origin.y() + 20 + 5));  // between bar and dot
  EXPECT_TRUE(isBackground(image, corner));
  EXPECT_TRUE(isBackground(image, besideColumn));
  // Asks for a clear rise in lightness rather than an exact colour, since the edge of the ring is
  // blended with the background.
  EXPECT_GT(image.pixelColor(iconRingTop).lightness(), ErrorSurfaceBox::kBackground.lightness() + 40);
  EXPECT_TRUE(isBackground(image, iconCentre));

  const QRectF button = box.buttonRect();
  EXPECT_EQ(button.height(), 44);
  EXPECT_DOUBLE_EQ(button.center().x(), 500);
  EXPECT_LE(button.width(), 420);
  const QPoint outlineTop(500, int(button.top()));
  // Lies 8 inside the left edge, before the label begins. Background here means that the button is
  // drawn as an outline without a fill.
  const QPoint insideButtonEnd(int(button.left() + 8), int(button.center().y()));
  EXPECT_GT(image.pixelColor(outlineTop).lightness(), ErrorSurfaceBox::kBackground.lightness() + 5);
  EXPECT_TRUE(isBackground(image, insideButtonEnd));
  // Label pixels lie inside the button.
  bool labelInk = false;
  // Walks along the middle row and stops at the first bright pixel, so the test does not depend on
  // where the font places its letters. The 18 left out at each end keep the outline from counting
  // as label.
  for (int x = int(button.left()) + 18; x < int(button.right()) - 18 && !labelInk; ++x) {
    labelInk = image.pixelColor(x, int(button.center().y())).lightness() > 150;
  }
  EXPECT_TRUE(labelInk);
  EXPECT_TRUE(box.hitsButton(button.center()));
  EXPECT_FALSE(box.hitsButton(QPointF(button.left() - 2, button.center().y())));
}

TEST(ErrorSurfaceBox, CentresVerticallyWhenHighAndStarts24BelowTheTopWhenLow) {
  ErrorSurfaceBox high;
  paintBox(high, QSize(1000, 2000));
  EXPECT_EQ(high.contentOrigin().y(), (2000 - high.contentHeight()) / 2);

  // At a height of 100 the content, which is over 124 high, does not fit. Centring would put its
  // top above the box, so the offset is held at 24.
  ErrorSurfaceBox low;
  const QImage image = paintBox(low, QSize(1000, 100));
  EXPECT_EQ(low.contentOrigin().y(), 24);
  EXPECT_TRUE(isBackground(image, QPoint(500, 10)));
  // The ring's top is at 24 + 20 - 18 = 26.
  EXPECT_FALSE(isBackground(image, QPoint(500, 24 + 2)));  // the ring's top
}

// A width of 40 leaves nothing after the 48 of margin. Every third row is checked across its full
// width, and the empty button rectangle must not be hit even in the middle of the box.
TEST(ErrorSurfaceBox, NarrowerThan48ShowsOnlyTheBackgroundAndNoButton) {
  ErrorSurfaceBox box;
  const QImage image = paintBox(box, QSize(40, 300));
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); ++x) ASSERT_TRUE(isBackground(image, QPoint(x, y))) << x << "," << y;
  }
  EXPECT_TRUE(box.buttonRect().isEmpty());
  EXPECT_FALSE(box.hitsButton(QPointF(20, 150)));
}

TEST(ErrorSurface, ReleasingOnTheButtonReportsAndRestartsOnceAndNowhereElse) {
  RegisteredReporter registered;
  AppGeneration& generation = AppGeneration::instance();
  ErrorSurface surface;
  surface.resize(1000, 600);
  QImage image(surface.size(), QImage::Format_ARGB32);
  surface.render(&image);  // the button's rectangle is known after a paint
  const QRectF button = surface.box().buttonRect();
  ASSERT_FALSE(button.isEmpty());

  // Earlier tests may already have raised the counter, so only the difference counts.
  const int before = generation.generation();
  // Just left of the button and near the corner: neither release may report or restart.
  releaseAt(surface, QPointF(button.left() - 5, button.center().y()));
  releaseAt(surface, QPointF(10, 10));
  drainPostedEvents();
  EXPECT_EQ(generation.generation(), before);
  EXPECT_TRUE(registered.reporter->messages.isEmpty());

  releaseAt(surface, button.center());
  // Checked before the drain, so the report has to go out during the release itself.
  EXPECT_EQ(registered.reporter->messages, QStringList{QStringLiteral("Fehlerfläche: Anwendung neu geladen")});
  EXPECT_EQ(registered.reporter->levels.value(0), ui::ReportLevel::Warning);
  EXPECT_EQ(registered.reporter->sources.value(0), QStringLiteral("error_surface"));
  drainPostedEvents();
  // One restart raises the generation twice, once at once and once when the posted events run.
  EXPECT_EQ(generation.generation(), before + 2);

  ErrorSurface narrow;
  narrow.resize(40, 300);
  QImage small(narrow.size(), QImage::Format_ARGB32);
  narrow.render(&small);
  // The middle of a surface too narrow for a button. The counter stays where the first restart
  // left it.
  releaseAt(narrow, QPointF(20, 150));
  drainPostedEvents();
  EXPECT_EQ(generation.generation(), before + 2);
}

TEST(RestartApplication, RaisesTheGenerationTwiceAndRebuildsOnceAfterTheFrame) {
  ServiceLocator::instance().reset();
  struct Session {
    QString user = QStringLiteral("u-1");
  };
  ServiceLocator::instance().registerSingleton<Session>(std::make_shared<Session>());
  const auto session = ServiceLocator::instance().get<Session>();

  AppGeneration& generation = AppGeneration::instance();
  // Set so that the restart can be seen to clear it.
  generation.setCrashScreenShown(true);
  QList<int> raises;
  QList<int> rebuilds;
  // Context of both connections. It is declared after the lists and so destroyed before them,
  // which ends the connections while the lists still exist.
  QObject watcher;
  QObject::connect(&generation, &AppGeneration::generationChanged, &watcher, [&](int g) { raises.append(g); });
  QObject::connect(&generation, &AppGeneration::rebuildRequested, &watcher, [&](int g) { rebuilds.append(g); });
  const int before = generation.generation();

  restartApplication();
  EXPECT_FALSE(generation.crashScreenShown());
  // The first raise happens inside the call, while the rebuild waits for the event loop;
  // restartPending covers the time between.
  EXPECT_EQ(raises, QList<int>{before + 1});
  EXPECT_TRUE(rebuilds.isEmpty());
  EXPECT_TRUE(generation.restartPending());
  drainPostedEvents();
  EXPECT_EQ(raises, (QList<int>{before + 1, before + 2}));
  EXPECT_EQ(rebuilds, QList<int>{before + 2});
  EXPECT_FALSE(generation.restartPending());
  // Services and session stay as they were.
  EXPECT_EQ(ServiceLocator::instance().get<Session>(), session);
  ServiceLocator::instance().reset();
}

TEST(StartupFailureApp, CutsALongMessageTo12LinesWithAnEllipsis) {
  QString longMessage;
  // Eighty sentences fill far more than 12 lines at this width, so the cut is sure to happen.
  for (int i = 0; i < 80; ++i) longMessage += QStringLiteral("Registrierung fehlgeschlagen Schritt %1. ").arg(i);
  StartupFailureApp app(longMessage, QStringLiteral("https://downloads.example.org/tolvane"));
  // The line breaks depend on the width, so the size is set before the lines are read.
  app.resize(800, 600);
  const QStringList lines = app.messageLines();
  ASSERT_EQ(lines.size(), StartupFailureApp::kMaxMessageLines);
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
  EXPECT_TRUE(app.adviceText().contains(QStringLiteral("Version von https://downloads.example.org/tolvane und melde")));
  EXPECT_EQ(app.windowTitle(), QStringLiteral("Tolvane"));

  StartupFailureApp brief(QStringLiteral("Datenbank gesperrt"));
  brief.resize(800, 600);
  // A text that fits stays whole and gets no ellipsis.
  EXPECT_EQ(brief.messageLines(), QStringList{QStringLiteral("Datenbank gesperrt")});
  QImage image(brief.size(), QImage::Format_ARGB32);
  brief.render(&image);
  EXPECT_EQ(image.pixelColor(3, 3), StartupFailureApp::kBackground);
}

// A start that failed on a setting names it in the headline and sends the
// user to the settings, not to a restart; other failures keep the advice.
TEST(StartupFailureApp, ASettingsFailureNamesTheSettingInItsHeadline) {
  // The setting's name is found in the message text itself and moves into the headline. The advice
  // then names the configuration file in place of the restart.
  StartupFailureApp setting(QStringLiteral("Die Einstellung backend_key fehlt, und der Server http://10.0.0.5:54321 gab "
                                           "seinen öffentlichen Schlüssel nicht heraus (Verbindung abgelehnt)."),
                            QStringLiteral("https://downloads.example.org/tolvane"));
  EXPECT_EQ(setting.titleText(), QStringLiteral("Einstellung backend_key prüfen"));
  EXPECT_FALSE(setting.adviceText().contains(QStringLiteral("Rechner neu")));
  EXPECT_TRUE(setting.adviceText().contains(SecureKeyStore::defaultConfigFile()));
  StartupFailureApp other(QStringLiteral("Datenbank gesperrt"), QStringLiteral("https://downloads.example.org/tolvane"));
  EXPECT_EQ(other.titleText(), StartupFailureApp::kTitle);
  EXPECT_TRUE(other.adviceText().contains(QStringLiteral("Bitte starte den Rechner neu")));
}

TEST(StartupFailureApp, TheDownloadPageIsASetting) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tolvane.conf"));
  // The file does not exist yet, so this is the built-in address. Only its scheme is checked.
  const QString fallback = downloadPageUrl(file);
  EXPECT_TRUE(fallback.startsWith(QStringLiteral("https://")));
  {
    // Destroyed at the end of the block, which writes the setting before it is read.
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("download_page_url"), QStringLiteral("https://praxis.example/neu"));
  }
  EXPECT_EQ(downloadPageUrl(file), QStringLiteral("https://praxis.example/neu"));
}
