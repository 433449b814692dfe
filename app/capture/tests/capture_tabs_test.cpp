// The capture source tabs: which sources are offered and which opens first,
// the per-user memory of the last source, the camera tab over a camera
// whose steps fail, the busy card button, the built-in upload of pictures
// and PDFs, and the scanner tab over a scripted scanner channel with the
// PDF of several pages read back by pdfinfo.

#include "CaptureTestSupport.h"
#include "capture/ScannerService.h"
#include "capture/tabs/CameraTab.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "capture/tabs/ScanPdf.h"
#include "capture/tabs/ScannerTab.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"
#include "shell/PreferenceStore.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/FilePickArea.h"
#include "ui/images/PickedImage.h"
#include "ui/motion/Illustrations.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QAction>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using namespace testsupport;
using tolvane::testing::await;
using S = CaptureSource;

// Runs the event loop five times, so that work queued by one round can still run in the next. It
// returns at once when nothing is pending and does not wait for timers or worker threads; those
// need await or a loop with a time limit.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Camera and scanner are offered in all three combinations and the order of the tabs stays the
// same. The second flag alone brings the upload tab, as the third line shows.
TEST(CaptureSourceRules, OfferedSourcesAndTheFirstTab) {
  EXPECT_EQ(captureSourcesFor(false, false, false), (QList<S>{S::camera, S::scanner}));
  EXPECT_EQ(captureSourcesFor(true, false, true), (QList<S>{S::camera, S::scanner, S::card, S::upload}));
  EXPECT_EQ(captureSourcesFor(false, true, false), (QList<S>{S::camera, S::scanner, S::upload}));

  const QList<S> all{S::camera, S::scanner, S::card, S::upload};
  const QList<S> two{S::camera, S::scanner};
  // The stored source is plain text from the preferences, so it may name something that is not
  // offered or does not exist. The expected result is an index into this case's own list, not a
  // source: card is 2 in the long list and missing from the short one.
  struct Case {
    const char* name;
    QList<S> sources;
    bool camera;
    std::optional<S> preferred;
    std::optional<QString> last;
    int first;
  };
  // The cases spell out the precedence. A preferred source wins if it is offered; then a missing
  // camera leads to the scanner; then comes the last used source if it is offered; otherwise the
  // first tab opens. With no camera, card preferred and upload stored, the answer is 2.
  const QList<Case> cases = {
      {"no camera beats the last used camera", all, false, std::nullopt, QStringLiteral("camera"), 1},
      {"no camera beats the last used upload", all, false, std::nullopt, QStringLiteral("upload"), 1},
      {"with a camera the last used tab", all, true, std::nullopt, QStringLiteral("upload"), 3},
      {"last used upload not offered", two, true, std::nullopt, QStringLiteral("upload"), 0},
      {"an unknown name", all, true, std::nullopt, QStringLiteral("fax"), 0},
      {"the preferred source wins", all, false, S::card, QStringLiteral("upload"), 2},
      {"a preferred source not offered is ignored", two, true, S::card, QStringLiteral("scanner"), 1},
      {"nothing stored", all, true, std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(initialCaptureTab(c.sources, c.camera, c.preferred, c.last), c.first) << c.name;
}

// The ids are tried in order and the first one present makes the key: {7, 3, 9} gives t7, without
// the 7 it is u3, and with the 9 alone it is u9. The last two share the prefix u. No ids at all
// and an empty set of ids both give the plain key.
TEST(CaptureSourceRules, TheLastSourceKeyFollowsWhoIsAtTheDevice) {
  EXPECT_EQ(captureTabsLastSourceKey(std::nullopt), "capture_tabs_last_source");
  EXPECT_EQ(captureTabsLastSourceKey(CaptureAccessIds{}), "capture_tabs_last_source");
  EXPECT_EQ(captureTabsLastSourceKey(CaptureAccessIds{7, 3, 9}), "capture_tabs_last_source_t7");
  EXPECT_EQ(captureTabsLastSourceKey(CaptureAccessIds{std::nullopt, 3, 9}), "capture_tabs_last_source_u3");
  EXPECT_EQ(captureTabsLastSourceKey(CaptureAccessIds{std::nullopt, std::nullopt, 9}), "capture_tabs_last_source_u9");
}

// Holds the camera script, the preferences and the person at the device for several tabs in one
// test. The functions it hands out capture this, so it has to outlive the tabs made from it.
struct TabsFixture {
  QTemporaryDir dir;
  // Depends on dir being declared before it: members are initialised in that order, and the path
  // is taken from the directory.
  std::shared_ptr<shell::PreferenceStore> prefs =
      std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
  CameraScript camera;
  std::optional<CaptureAccessIds> who;
  QList<QByteArray> images;

  CaptureParts parts() {
    CaptureParts p;
    p.cameras = std::make_shared<FakeCameraFacility>(&camera);
    p.preferences = prefs;
    // Reads the ids when it is called, so a test can change who is at the device between two sets
    // of tabs.
    p.access = [this] { return who; };
    return p;
  }
  CaptureSourceTabsParams params() {
    CaptureSourceTabsParams p;
    // Collects what the tabs hand on, so a test can count the pictures and look at them.
    p.onImage = [this](QByteArray b) { images << b; };
    p.allowUpload = true;
    return p;
  }
};

TEST(CaptureSourceTabs, OpensOnTheScannerWithoutCameraAndRemembersPerUser) {
  TabsFixture f;
  f.camera.cameras.clear();
  // The stored upload must not win here: without a camera the scanner opens, whatever was used
  // last.
  f.prefs->setText(QStringLiteral("capture_tabs_last_source"), QStringLiteral("upload"));
  {
    CaptureSourceTabs tabs(f.params(), f.parts());
    EXPECT_FALSE(tabs.loaded());  // nothing before the first show
    tabs.show();
    settle();
    ASSERT_TRUE(tabs.loaded());
    EXPECT_EQ(tabs.currentSource(), S::scanner);
    // Compares the last 13 characters, the length of "Fotografieren", so anything the tab text
    // carries in front of the word does not matter.
    EXPECT_EQ(tabs.tabBar()->tabText(0).right(13), QStringLiteral("Fotografieren"));
    EXPECT_EQ(tabs.privacyNotice(), nullptr);
  }

  // With a camera: the plain key is read when the user has none yet, and a
  // switch is written under the user's own key only.
  f.camera.cameras = {QStringLiteral("cam0")};
  // Leads to the key ending in u4, which holds nothing yet. The plain key's "upload" is taken over
  // for the first visit.
  f.who = CaptureAccessIds{std::nullopt, 4, std::nullopt};
  CaptureSourceTabs tabs(f.params(), f.parts());
  tabs.show();
  settle();
  EXPECT_EQ(tabs.currentSource(), S::upload);
  tabs.selectSource(S::scanner);
  EXPECT_EQ(f.prefs->text(QStringLiteral("capture_tabs_last_source_u4")), QStringLiteral("scanner"));
  // The plain key still says "upload" after the switch, so another person without a memory of
  // their own is not affected by it.
  EXPECT_EQ(f.prefs->text(QStringLiteral("capture_tabs_last_source")), QStringLiteral("upload"));

  // A therapist at the same device has a memory of their own.
  f.who = CaptureAccessIds{12, 4, std::nullopt};
  // The user id is still 4, whose memory says "scanner" by now. That the camera opens shows that
  // the therapist's key is read first.
  f.prefs->setText(QStringLiteral("capture_tabs_last_source_t12"), QStringLiteral("camera"));
  CaptureSourceTabsParams withNotice = f.params();
  // Off unless asked for: the first tabs in this test were opened without it and had no notice.
  withNotice.showPrivacyNotice = true;
  CaptureSourceTabs therapist(withNotice, f.parts());
  therapist.show();
  settle();
  EXPECT_EQ(therapist.currentSource(), S::camera);
  ASSERT_NE(therapist.privacyNotice(), nullptr);
  EXPECT_TRUE(therapist.privacyNotice()->findChild<QLabel*>()->text().startsWith(
      QStringLiteral("Es dürfen nur Rezepte oder Dokumente von Patienten gescannt werden")));
}

TEST(CaptureSourceTabs, AFailedCameraListingCountsAsACamera) {
  TabsFixture f;
  f.camera.listingFails = true;
  CaptureSourceTabs tabs(f.params(), f.parts());
  // Called directly on tabs that were never shown. The results are checked without running the
  // event loop, so the listing has to be finished when the call returns.
  tabs.loadLastCaptureSource();
  // A listing that throws does not prove that there is no camera. The camera tab opens and can say
  // itself what is wrong, as the CameraTab test shows for the same failure.
  EXPECT_EQ(tabs.hasCamera(), true);
  EXPECT_EQ(tabs.currentSource(), S::camera);
}

TEST(CameraTab, ShowsWhyThereIsNoPictureAndCatchesAFailedCapture) {
  struct Case {
    const char* name;
    // Changes the script before the tab is built; the fake camera keeps a pointer to it, and so
    // the script has to outlive the tab.
    std::function<void(CameraScript&)> setup;
    const char* shown;
  };
  const QList<Case> cases = {
      {"no camera", [](CameraScript& s) { s.cameras.clear(); }, "Keine Kamera gefunden."},
      {"listing fails", [](CameraScript& s) { s.listingFails = true; }, "Kamera nicht verfügbar."},
      {"camera in use elsewhere", [](CameraScript& s) { s.openFails = true; }, "Kamera nicht verfügbar."},
  };
  for (const Case& c : cases) {
    CameraScript script;
    c.setup(script);
    CameraTab tab(std::make_shared<FakeCameraFacility>(&script), [](QByteArray) {});
    tab.show();
    settle();
    EXPECT_EQ(tab.cameraError(), QString::fromUtf8(c.shown)) << c.name;
    EXPECT_EQ(tab.errorLabel()->text(), QString::fromUtf8(c.shown)) << c.name;
    // No camera object may be left over after a failed start, or the device would stay in use.
    EXPECT_EQ(script.alive, 0) << c.name;
  }

  CameraScript script;
  QList<QByteArray> photos;
  {
    CameraTab tab(std::make_shared<FakeCameraFacility>(&script), [&](QByteArray b) { photos << b; });
    tab.show();
    settle();
    ASSERT_TRUE(tab.hasCamera());
    ASSERT_NE(tab.shutterButton(), nullptr);
    await(tab.takePhoto());
    ASSERT_EQ(photos.size(), 1);
    // Compared inside EXPECT_TRUE, so a failure does not print the bytes of both pictures.
    EXPECT_TRUE(photos[0] == script.photo);
    // A capture that fails stays in the tab, the camera is let go.
    script.captureFails = true;
    // The second capture fails without an exception reaching the caller. The photo count stays at
    // one, the tab shows its error text and the camera is gone although the tab still lives.
    await(tab.takePhoto());
    EXPECT_EQ(tab.cameraError(), QStringLiteral("Kamera nicht verfügbar."));
    EXPECT_EQ(photos.size(), 1);
    EXPECT_EQ(script.alive, 0);
  }
  // The camera is released with the tab.
  CameraScript held;
  {
    // The inner block ends the tab's life while the script lives on, so the count can be read
    // before and after: 1 while the tab is shown, 0 once it is destroyed.
    CameraTab tab(std::make_shared<FakeCameraFacility>(&held), [](QByteArray) {});
    tab.show();
    settle();
    EXPECT_EQ(held.alive, 1);
  }
  EXPECT_EQ(held.alive, 0);
}

// A read that waits until the test lets it finish.
struct HeldRead {
  int started = 0;
  // The action serves as the gate: triggering it emits the signal on which waitForGate is
  // suspended.
  std::shared_ptr<QAction> gate = std::make_shared<QAction>();
};

// Takes the action as an argument, so the pointer lives in the coroutine's own frame and the
// button's function can stay a plain lambda.
QCoro::Task<void> waitForGate(QAction* gate) {
  co_await qCoro(gate, &QAction::triggered);
}

TEST(CaptureActionTab, TwoQuickPressesStartOneRead) {
  HeldRead held;
  QAction* gate = held.gate.get();
  CaptureActionTab tab(ui::IconGlyph{0xE870}, QStringLiteral("Versichertenkarte"), QStringLiteral("Karte einlesen"),
                       QStringLiteral("Karte wird gelesen…"), [&held, gate]() -> QCoro::Task<void> {
                         // Counts when the read is asked for, not when it ends, so a second start
                         // would show while the first is still held.
                         ++held.started;
                         return waitForGate(gate);
                       });
  EXPECT_EQ(tab.buttonLabel(), QStringLiteral("Karte einlesen"));
  QCoro::Task<void> first = tab.press();
  // Pressed while the first read waits at the gate. The second press still returns a task that can
  // be awaited, but starts nothing.
  QCoro::Task<void> second = tab.press();
  EXPECT_EQ(held.started, 1);
  EXPECT_TRUE(tab.busy());
  EXPECT_EQ(tab.buttonLabel(), QStringLiteral("Karte wird gelesen…"));
  // One trigger has to be enough to end both tasks, since a single read is waiting. If the second
  // press had started its own read, the started count above would be 2.
  gate->trigger();
  await(std::move(first));
  await(std::move(second));
  EXPECT_FALSE(tab.busy());
  EXPECT_EQ(tab.buttonLabel(), QStringLiteral("Karte einlesen"));
}

// The upload tab's big icon picks a file as its button does, and the button
// stands out from the dialog's primary ground.
TEST(CaptureActionTab, TheIconPressesAsTheButtonAndTheButtonIsNoPlainText) {
  int started = 0;
  CaptureActionTab tab(ui::IconGlyph{0xE2C6}, QStringLiteral("Datei vom Gerät auswählen — PDF oder Bild."),
                       QStringLiteral("Datei auswählen"), QStringLiteral("Datei wird geöffnet…"),
                       [&started]() -> QCoro::Task<void> {
                         ++started;
                         // The co_return makes this a coroutine. It never suspends, so the
                         // reference to the counter is used during the call itself.
                         co_return;
                       });
  tab.setName(QStringLiteral("capture_upload_tab"));
  // The tab needs a size and has to be laid out before the centre of its icon means anything.
  tab.resize(600, 400);
  tab.show();
  QCoreApplication::processEvents();
  QWidget* icon = tab.findChild<QWidget*>(QStringLiteral("capture_action_icon"));
  ASSERT_NE(icon, nullptr);
  const QPoint centre = icon->rect().center();
  // The two button arguments differ between the events: the first is the button that changed, the
  // second the buttons held afterwards. That is the left one on the press and none on the release.
  QMouseEvent press(QEvent::MouseButtonPress, centre, icon->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(icon, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, icon->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(icon, &release);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Exactly one: the click on the icon has to start the action, and must not start it twice.
  EXPECT_EQ(started, 1);
  auto* button = tab.findChild<ui::AppButton*>();
  ASSERT_NE(button, nullptr);
  // Equal colours would make the button vanish on the dialog's ground, which is painted in the
  // primary colour.
  EXPECT_NE(button->look().background, ui::primaryColor(&tab)) << "a filled button in the dialog's own colour";
}

// Draws a PDF in memory whose first page can be told from the others. At 72 dpi one unit is one
// point, and without margins the origin is the corner of the sheet, so the black square covers the
// first 100 by 100 points.
QByteArray threePagePdf() {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&writer);
  for (int i = 0; i < 3; ++i) {
    // The writer starts with a page already open, so two calls to newPage make three pages. One
    // before the first page would leave a blank sheet in front.
    if (i > 0) writer.newPage();
    // Page 1 black at its top left corner, the others white.
    if (i == 0) p.fillRect(QRect(0, 0, 100, 100), Qt::black);
  }
  // Ending the painter makes the writer finish the file; until then the bytes in the buffer are
  // not a complete PDF.
  p.end();
  return pdf;
}

TEST(CaptureUpload, APdfGivesItsFirstPageAndAnUnusableFileAToast) {
  struct Case {
    const char* name;
    std::optional<ui::PickedFile> picked;
    bool gives;
    const char* toast;
  };
  const QByteArray png = pictureBytes(40, 30);
  // A cancelled choice is no error and stays silent, while an empty file is reported. The broken
  // PDF has the right header but no usable content, so it fails when it is opened and not because
  // of its name.
  const QList<Case> cases = {
      {"cancelled", std::nullopt, false, nullptr},
      {"a picture as it is", ui::PickedFile{"a.png", png}, true, nullptr},
      {"an empty file", ui::PickedFile{"a.png", {}}, false, "Datei konnte nicht gelesen werden."},
      {"a broken PDF", ui::PickedFile{"a.pdf", "%PDF-1.4 broken"}, false,
       "Das PDF konnte nicht gelesen werden. Bitte als Bild hochladen."},
  };
  QWidget host;
  for (const Case& c : cases) {
    // Replaces the file dialog for the whole process until it is set again. The function refers to
    // the current case, so it has to be replaced or cleared before that case is gone.
    ui::setFilePickerForTesting([&c](const QStringList&) { return c.picked; });
    auto toasts = std::make_shared<RecordingToasts>();
    const std::optional<QByteArray> got = await(ui::pickImageBytes(&host, toasts));
    EXPECT_EQ(got.has_value(), c.gives) << c.name;
    if (c.gives) EXPECT_EQ(*got, png) << c.name;
    // A null toast in the table stands for "nothing is said", which is checked as an empty list.
    if (c.toast) {
      EXPECT_EQ(toasts->shown, (std::vector<ShownToast>{{"error", QString::fromUtf8(c.toast)}})) << c.name;
    } else {
      EXPECT_TRUE(toasts->shown.empty()) << c.name;
    }
  }

  // Three pages: only the first arrives, as PNG at 200 dpi.
  ui::setFilePickerForTesting(
      [](const QStringList&) { return std::optional<ui::PickedFile>(ui::PickedFile{"r.pdf", threePagePdf()}); });
  const std::optional<QByteArray> page = await(ui::pickImageBytes(&host, nullptr));
  // Clears the scripted picker, so that a later test does not get this PDF.
  ui::setFilePickerForTesting({});
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->startsWith("\x89PNG"));
  const QImage image = QImage::fromData(*page);
  // A4 is 210 by 297 mm. At 200 dpi that is 210 / 25.4 * 200 = 1653.5 and 297 / 25.4 * 200 =
  // 2338.6 pixels; the tolerance of 2 covers the rounding.
  EXPECT_NEAR(image.width(), 1654, 2);
  EXPECT_NEAR(image.height(), 2339, 2);
  // The 100 point square reaches to about pixel 278 at 200 dpi, so (20, 20) lies inside it. (800,
  // 1200) is at 288 by 432 points, well outside. Together they show that it is the first page and
  // that it stands upright.
  EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(800, 1200)), QColor(Qt::white));
}

// The upload tab's button picks through the file picker and hands the first
// page of a PDF, as PNG, to the dialog's image callback.
TEST(CaptureUpload, TheUploadTabHandsThePickedPdfsFirstPageOn) {
  TabsFixture f;
  f.camera.cameras.clear();
  CaptureSourceTabs tabs(f.params(), f.parts());
  tabs.show();
  settle();
  // Without a camera the tabs open on the scanner, so the upload tab has to be selected before its
  // button is looked for.
  tabs.selectSource(S::upload);
  settle();
  auto* tab = tabs.findChild<CaptureActionTab*>(QStringLiteral("capture_upload_tab"));
  ASSERT_NE(tab, nullptr);
  auto* button = tab->findChild<ui::AppButton*>();
  ASSERT_NE(button, nullptr);
  QStringList offered;
  // Also records the extensions the tab asks for. The function refers to a local list and is
  // therefore cleared before the test ends.
  ui::setFilePickerForTesting([&offered](const QStringList& extensions) {
    offered = extensions;
    return std::optional<ui::PickedFile>(ui::PickedFile{"r.pdf", threePagePdf()});
  });
  button->click();
  // The page is rendered on a worker: wait for it, bounded.
  QElapsedTimer waited;
  // The loop ends when a picture arrives or after 60 seconds. In the second case the size check
  // below fails instead of the test hanging.
  waited.start();
  while (f.images.isEmpty() && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ui::setFilePickerForTesting({});
  EXPECT_EQ(offered, (QStringList{"pdf", "jpg", "jpeg", "png"}));
  ASSERT_EQ(f.images.size(), 1);
  const QImage image = QImage::fromData(f.images[0]);
  EXPECT_NEAR(image.width(), 1654, 2);
  EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::black));
}

// Registers one handler that passes the calls on the scanner channel to a function of the test.
// The function is captured by value because the parameter is gone when the first call arrives.
NativeChannels scriptedScanner(std::function<ChannelReply(const ChannelCall&)> answer) {
  NativeChannels c;
  c.registerChannel(kScannerChannel, ownedCoroutine([answer](ChannelCall call) -> QCoro::Task<ChannelReply> {
                      co_return answer(call);
                    }));
  return c;
}

// Two devices in the form in which the channel lists them. The order matters: the first one is
// chosen when the remembered scanner is missing.
QVariantList twoDevices() {
  return {QVariantMap{{"id", "test:0"}, {"name", "Flachbett"}}, QVariantMap{{"id", "test:1"}, {"name", "Einzug"}}};
}

TEST(ScannerTab, PagesFromTheFeederBecomeOneA4Pdf) {
  QTemporaryDir dir;
  shell::PreferenceStore prefs(dir.filePath(QStringLiteral("p.ini")));
  prefs.setText(QString::fromLatin1(kLastScannerKey), QStringLiteral("gone:9"));
  // Upright, landscape and close to the A4 ratio, so the page size reported below cannot simply
  // come from the pictures.
  const QList<QByteArray> feeder{pictureBytes(200, 300), pictureBytes(300, 200), pictureBytes(210, 297)};
  NativeChannels channels = scriptedScanner([&](const ChannelCall& call) {
    // Any call other than the listing is taken for a scan and answered with the whole feeder.
    if (call.method == u"listDevices") return ChannelReply::success(twoDevices());
    QVariantList pages;
    for (const QByteArray& p : feeder) pages << p;
    return ChannelReply::success(pages);
  });
  ScannerService scanner(channels, &prefs);
  QList<QByteArray> pdfs;
  ScannerTab tab(&scanner, [](QByteArray) {}, [&](QByteArray pdf) { pdfs << pdf; });
  // The view before the first listing has ended; no device is known yet.
  EXPECT_EQ(tab.shownView(), QStringLiteral("searching"));
  await(tab.refreshScanners());
  // The remembered scanner is no longer attached: the first listed one.
  EXPECT_EQ(tab.selectedDeviceId(), QStringLiteral("test:0"));
  EXPECT_EQ(tab.shownView(), QStringLiteral("selection"));
  // Has to be set before the scan. The pages are then collected in the tab until the PDF is
  // finished, instead of a single picture being handed on.
  tab.setMultiPage(true);
  await(tab.scanWithSelected());
  EXPECT_EQ(tab.shownView(), QStringLiteral("pages"));
  EXPECT_EQ(tab.view()->findChild<QLabel*>(QStringLiteral("scanned_pages_count"))->text(),
            QStringLiteral("3 Seiten gescannt"));
  await(tab.finishPdf());
  ASSERT_EQ(pdfs.size(), 1);
  EXPECT_EQ(tab.scannedPages().size(), 3);  // kept after the PDF
  // The PDF is read back by another program, so the checks do not depend on the code that wrote
  // it. The patterns allow any spacing between label and value.
  const QString info = pdfInfo(pdfs.first());
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Scan\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
  // Qt's PDF writer keeps the page box in whole points (595.28 × 841.89 → 595 × 842).
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts \\(A4\\)"))))
      << info.toStdString();
  tab.discardPages();
  EXPECT_EQ(tab.shownView(), QStringLiteral("selection"));

  // Choosing a scanner by hand stores its id at once, in place of the stale "gone:9".
  tab.selectScanner(QStringLiteral("test:1"));
  EXPECT_EQ(prefs.text(QString::fromLatin1(kLastScannerKey)), QStringLiteral("test:1"));
}

// While the scan runs the scanner emblem and the status text stand on the
// scanner field, here its still frame (reduce motion).
TEST(ScannerTab, TheRunningScanStandsOnTheScannerField) {
  // Applies to the whole process, so it is lifted again on the last line. With motion on, the
  // backdrop would move on and could not be compared with a painted frame.
  ui::setReduceMotionOverride(true);
  QTimer gate;
  gate.setSingleShot(true);
  NativeChannels channels;
  channels.registerChannel(kScannerChannel, ownedCoroutine([&gate](ChannelCall call) -> QCoro::Task<ChannelReply> {
                             if (call.method == u"listDevices") co_return ChannelReply::success(twoDevices());
                             // Holds the scan until the test starts the timer, while the listing
                             // above is answered at once. The empty picture that follows makes the
                             // scan end in an error.
                             co_await qCoro(&gate, &QTimer::timeout);
                             co_return ChannelReply::success(QByteArray());
                           }));
  ScannerService scanner(channels, nullptr);
  {
    ScannerTab tab(&scanner, [](QByteArray) {});
    tab.resize(480, 360);
    tab.show();
    await(tab.refreshScanners());
    // The task is kept and not awaited, so the tab stays in its scanning view for the checks.
    auto scanning = tab.scanWithSelected();
    settle();
    ASSERT_EQ(tab.shownView(), QStringLiteral("scanning"));
    QWidget* field = tab.view();
    ASSERT_EQ(field->objectName(), QStringLiteral("scanner_view_scanning"));
    ASSERT_TRUE(field->isVisible());
    ASSERT_FALSE(field->size().isEmpty());
    auto* emblem = field->findChild<QLabel*>(QStringLiteral("scanner_emblem"));
    ASSERT_NE(emblem, nullptr);
    EXPECT_TRUE(emblem->isVisible());
    bool status = false;
    for (QLabel* label : field->findChildren<QLabel*>())
      status = status || (label->text() == QStringLiteral("Scan läuft … bitte warten.") && label->isVisible());
    EXPECT_TRUE(status);

    // The field itself, without what stands on it, is the scanner's backdrop.
    QImage shown(field->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Both images start transparent, so places that neither
    // paints compare as equal.
    shown.fill(Qt::transparent);
    // The empty flags leave out the child widgets and the window background. With the default
    // flags the emblem and the status text would be in the picture too.
    field->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage expected(field->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      // The block ends the painter before the image is compared.
      QPainter p(&expected);
      ui::ScannerBackdropPainter{0, std::make_shared<const QList<ui::ScanPulse>>(), ui::primaryColor(&tab),
                                 ui::secondaryColor(&tab), false}
          .paint(p, QSizeF(field->size()));
    }
    EXPECT_EQ(shown, expected);

    // A timeout of 0 fires on the next pass of the event loop, which runs inside the await below.
    gate.start(0);
    await(std::move(scanning));
    // After a failed scan the choice of scanners comes back with the reason, so the user can try
    // again.
    EXPECT_EQ(tab.shownView(), QStringLiteral("selection"));
    EXPECT_EQ(tab.scanError(), QStringLiteral("Es wurde kein Bild gescannt."));
  }
  ui::setReduceMotionOverride(std::nullopt);
}

// The flag chooses between a single picture and the feeder, and the scripted reply has the
// matching form: bytes for one, a list for the other. The two empty results have texts of their
// own.
TEST(ScannerTab, ErrorsStayInPlace) {
  struct Case {
    const char* name;
    bool multi;
    ChannelReply scan;
    const char* error;
  };
  const QList<Case> cases = {
      {"single scan without a picture", false, ChannelReply::success(QByteArray()), "Es wurde kein Bild gescannt."},
      {"feeder without pages", true, ChannelReply::success(QVariantList()), "Es wurde keine Seite gescannt."},
      {"the scanner's message", false, ChannelReply::error("scan_failed", "Papierstau im Einzug."),
       "Papierstau im Einzug."},
  };
  for (const Case& c : cases) {
    NativeChannels channels = scriptedScanner([&](const ChannelCall& call) {
      if (call.method == u"listDevices") return ChannelReply::success(twoDevices());
      return c.scan;
    });
    ScannerService scanner(channels, nullptr);
    QList<QByteArray> images;
    // The PDF function does nothing, but it has to be passed: without one the tab offers no
    // multi-page scan.
    ScannerTab tab(&scanner, [&](QByteArray b) { images << b; }, [](QByteArray) {});
    await(tab.refreshScanners());
    tab.setMultiPage(c.multi);
    // The error reply does not come out of the await as an exception. Its message is shown word
    // for word, and its code, "scan_failed", is not.
    await(tab.scanWithSelected());
    EXPECT_EQ(tab.scanError(), QString::fromUtf8(c.error)) << c.name;
    EXPECT_FALSE(tab.scanning()) << c.name;
    EXPECT_TRUE(images.isEmpty()) << c.name;
  }

  // Without a PDF callback there is no multi-page choice; one page goes on.
  const QByteArray page = pictureBytes();
  NativeChannels channels = scriptedScanner([&](const ChannelCall& call) {
    if (call.method == u"listDevices") return ChannelReply::success(twoDevices());
    return ChannelReply::success(page);
  });
  ScannerService scanner(channels, nullptr);
  QList<QByteArray> images;
  // Leaves out the PDF function, which removes the multi-page choice checked below.
  ScannerTab tab(&scanner, [&](QByteArray b) { images << b; });
  await(tab.refreshScanners());
  EXPECT_EQ(tab.view()->findChild<QWidget*>(QStringLiteral("scanner_multi_page")), nullptr);
  await(tab.scanWithSelected());
  // The scanned bytes reach the callback unchanged, and once.
  EXPECT_EQ(images, QList<QByteArray>{page});

  // No scanner at all.
  NativeChannels none;
  // No scanner channel is registered here. The listing has to end in the "none" view instead of an
  // exception or an endless search.
  ScannerService missing(none, nullptr);
  ScannerTab empty(&missing, [](QByteArray) {});
  await(empty.refreshScanners());
  EXPECT_EQ(empty.shownView(), QStringLiteral("none"));
}

TEST(ScanPdf, NoPagesIsRefused) {
  // Written out instead of using EXPECT_THROW because the message is checked too. An exception of
  // another type passes the catch and fails the test.
  try {
    buildScanPdf({});
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "pages: Keine Seite gescannt.");
  }
  // Bytes that are no picture give a runtime_error, while the empty list gives an
  // invalid_argument. Neither type derives from the other, so a caller can tell them apart.
  EXPECT_THROW(buildScanPdf({QByteArray("not a picture")}), std::runtime_error);
}

}  // namespace
}  // namespace tolvane::capture
