// The capture dialog of a patient's media: a photo goes to the photo
// callback, a scanned page to the scan callback as a one-page PDF (read
// back by pdfinfo), and without a camera or a scanner each tab says so and
// offers the file pick; every way out closes the dialog first.

#include "CaptureTestSupport.h"
#include "capture/ScannerService.h"
#include "capture/dialog/MediaCaptureDialog.h"
#include "capture/tabs/CameraTab.h"
#include "capture/tabs/ScanPdf.h"
#include "capture/tabs/ScannerTab.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"
#include "ui/buttons/Buttons.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using namespace testsupport;
using tolvane::testing::await;

// Runs the media dialog against a scripted camera and a scanner service without channels, and
// records where each result ends up. A test creates an Outcome, paramsFor binds the dialog's
// callbacks to it, and partsWith supplies the devices. The test itself must connect finished to
// out.closed before it triggers anything, because the photo and scan callbacks expect closed to be
// 1 already when they run. until pumps events up to a condition, while settle runs a fixed twenty
// passes for follow-up work after a click.
void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The tabs load and open their device on the event loop.
bool until(const std::function<bool()>& done) {
  // The cap on the rounds turns a condition that never comes true into a false result instead of a
  // hanging test.
  for (int i = 0; i < 2000 && !done(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  // Asks once more, so a condition met during the last round still counts.
  return done();
}

// The callbacks and the finished connection hold references to this record, so it has to be
// declared before the dialog and outlive it.
struct Outcome {
  QList<QByteArray> photos;
  QList<QByteArray> scans;
  int picturePicks = 0;
  int documentPicks = 0;
  int closed = 0;
};

MediaCaptureParams paramsFor(CaptureSource source, Outcome& out) {
  MediaCaptureParams p;
  p.source = source;
  p.onPhoto = [&out](QByteArray b) {
    // The dialog is closed before the photo is handed on.
    EXPECT_EQ(out.closed, 1);
    out.photos << b;
  };
  p.onScan = [&out](QByteArray b) {
    EXPECT_EQ(out.closed, 1);
    out.scans << b;
  };
  // The two picks only count. That the dialog closed as well is checked by the test after the
  // click has settled.
  p.pickPictureInstead = [&out] { ++out.picturePicks; };
  p.pickDocumentInstead = [&out] { ++out.documentPicks; };
  return p;
}

CaptureParts partsWith(CameraScript& script, ScannerService& scanner) {
  CaptureParts parts;
  parts.cameras = std::make_shared<FakeCameraFacility>(&script);
  // The deleter does nothing because the service lives on the test's stack. The caller must keep
  // it alive longer than the returned parts and the dialog that uses them.
  parts.scanner = std::shared_ptr<ScannerService>(&scanner, [](ScannerService*) {});
  return parts;
}

QString pdfPages(const QByteArray& pdf) {
  // Picks the value out of pdfinfo's text: "Pages:" is six characters, so "Pages:   1" becomes
  // "1". Without such a line the result is a null string, which fails the comparison with "1".
  for (const QString& line : pdfInfo(pdf).split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed();
  return {};
}

TEST(MediaCapture, APhotoAndAScannedPageGoWhereTheyBelong) {
  CameraScript script;
  // No channel is registered here. The scan half still works because it hands its page straight to
  // the dialog instead of asking a scanner.
  NativeChannels none;
  ScannerService scanner(none, nullptr);
  {
    Outcome out;
    MediaCaptureDialog dialog(paramsFor(CaptureSource::camera, out), partsWith(script, scanner));
    QObject::connect(&dialog, &MediaCaptureDialog::finished, [&out] { ++out.closed; });
    dialog.show();
    // The camera tab is created late, so its pointer is tested before hasCamera is asked.
    ASSERT_TRUE(until([&] { return dialog.tabs()->cameraTab() && dialog.tabs()->cameraTab()->hasCamera(); }));
    ASSERT_EQ(dialog.tabs()->currentSource(), CaptureSource::camera);
    await(dialog.tabs()->cameraTab()->takePhoto());
    ASSERT_EQ(out.photos.size(), 1);
    EXPECT_TRUE(out.photos[0] == script.photo);
    EXPECT_TRUE(out.scans.isEmpty());
  }
  {
    Outcome out;
    MediaCaptureDialog dialog(paramsFor(CaptureSource::scanner, out), partsWith(script, scanner));
    QObject::connect(&dialog, &MediaCaptureDialog::finished, [&out] { ++out.closed; });
    dialog.show();
    // Waits for the scanner to be the current source, so that the image below is treated as a
    // scanned page and not as a photo.
    ASSERT_TRUE(until([&] { return dialog.tabs()->currentSource() == CaptureSource::scanner; }));
    // The scanner tab's single page.
    dialog.takeImage(pictureBytes(200, 280));
    ASSERT_EQ(out.scans.size(), 1);
    EXPECT_TRUE(out.scans[0].startsWith("%PDF-"));
    EXPECT_EQ(pdfPages(out.scans[0]), QStringLiteral("1"));
    EXPECT_TRUE(out.photos.isEmpty());
  }
}

TEST(MediaCapture, WithoutCameraOrScannerTheTabSaysSoAndOffersTheFilePick) {
  struct Case {
    const char* name;
    CaptureSource source;
    const char* buttonName;
    // A pointer to the member that has to go up, so one loop body can check either counter.
    int Outcome::*picks;
  };
  const Case cases[] = {
      {"camera", CaptureSource::camera, "capture_camera_pick_instead", &Outcome::picturePicks},
      {"scanner", CaptureSource::scanner, "capture_scanner_pick_instead", &Outcome::documentPicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraScript script;
    // Both cases run without cameras and without a scanner channel; the source alone decides which
    // message and which button are expected.
    script.cameras.clear();
    NativeChannels none;
    ScannerService scanner(none, nullptr);
    Outcome out;
    MediaCaptureDialog dialog(paramsFor(c.source, out), partsWith(script, scanner));
    QObject::connect(&dialog, &MediaCaptureDialog::finished, [&out] { ++out.closed; });
    dialog.show();
    // The button turns up only once the tab has found no device, so waiting for its object name
    // also waits for that search.
    ASSERT_TRUE(until([&] { return dialog.findChild<QWidget*>(QString::fromLatin1(c.buttonName)); }));
    if (c.source == CaptureSource::camera) {
      EXPECT_EQ(dialog.tabs()->cameraTab()->cameraError(), QString::fromUtf8(kNoCameraText));
    } else {
      EXPECT_EQ(dialog.tabs()->scannerTab()->shownView(), QStringLiteral("none"));
    }
    auto* button = qobject_cast<ui::AppButton*>(dialog.findChild<QWidget*>(QString::fromLatin1(c.buttonName)));
    ASSERT_NE(button, nullptr);
    tolvane::testing::keepScreenshot(dialog, c.source == CaptureSource::camera ? "media_capture_no_camera" : "media_capture_no_scanner");
    button->click();
    // The click may finish its work through posted events, so they run before the counters are
    // read.
    settle();
    EXPECT_EQ(out.closed, 1);
    EXPECT_EQ(out.*c.picks, 1);
    // Together with the check above, a sum of 1 shows that the other tab's pick was not called as
    // well.
    EXPECT_EQ(out.picturePicks + out.documentPicks, 1);
  }
}

}  // namespace
}  // namespace tolvane::capture
