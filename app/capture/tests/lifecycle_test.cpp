// Building the capture screens without showing them starts nothing: no
// channel call, no server function, no camera, no running timer. The
// camera opens at the first show and is released with its screen.

#include "CaptureTestSupport.h"
#include "capture/ScannerService.h"
#include "capture/dialog/DocumentCaptureDialog.h"
#include "capture/dialog/PatientCardScanDialog.h"
#include "capture/overlay/AnalysisProgressMessages.h"
#include "capture/tabs/CameraTab.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "capture/tabs/ScannerTab.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using namespace testsupport;

// Builds the capture widgets over counting fakes, first proving that construction is passive, then
// following the camera through showing, switching tabs and destruction. The channel handler, the
// AI caller and the card reader raise counters local to the test, while CameraScript counts
// cameras alive and opened. The first test never shows its root, so what it counts can only come
// from constructors. The second pumps the event loop by hand between steps, because opening and
// deletion happen through posted events. activeTimers looks at QTimer descendants of the root at
// any depth and counts the running ones, so an idle timer is allowed.
int activeTimers(const QObject& root) {
  int n = 0;
  for (const QTimer* t : root.findChildren<QTimer*>())
    if (t->isActive()) ++n;
  return n;
}

TEST(CaptureLifecycle, BuildingStartsNothing) {
  int channelCalls = 0;
  int requests = 0;
  CameraScript camera;
  NativeChannels channels;
  channels.registerChannel(kScannerChannel, ownedCoroutine([&channelCalls](ChannelCall) -> QCoro::Task<ChannelReply> {
                             ++channelCalls;
                             co_return ChannelReply::success(QVariantList());
                           }));
  auto scanner = std::make_shared<ScannerService>(channels, nullptr);
  CaptureParts parts;
  parts.cameras = std::make_shared<FakeCameraFacility>(&camera);
  parts.scanner = scanner;
  const FunctionCaller ai = ownedCoroutine([&requests](QString, Json) -> QCoro::Task<FunctionResponse> {
    ++requests;
    co_return FunctionResponse{};
  });

  DocumentCaptureParts dialogParts;
  dialogParts.capture = parts;
  dialogParts.ai = ai;
  // The count goes up in the plain outer lambda, so a mere call is noticed even if its task is not
  // awaited. The inner coroutine captures nothing and so does not depend on the closure staying
  // alive.
  dialogParts.readHealthCard = [&channelCalls]() -> QCoro::Task<InsuredPersonData> {
    ++channelCalls;
    return []() -> QCoro::Task<InsuredPersonData> { co_return InsuredPersonData(); }();
  };
  PatientCardScanDialog::Params cardParams;
  cardParams.ai = ai;
  cardParams.parts = parts;
  CaptureSourceTabsParams tabParams;
  tabParams.onImage = [](QByteArray) {};
  tabParams.onReadCard = []() -> QCoro::Task<void> { co_return; };
  tabParams.allowUpload = true;

  // Owns the widgets created below through their parent. It is declared after the counters, the
  // camera script and the scanner, so it is destroyed before them while they are still valid.
  QWidget root;
  new DocumentCaptureDialog(dialogParts, &root);
  new PatientCardScanDialog(cardParams, &root);
  auto* tabs = new CaptureSourceTabs(tabParams, parts, &root);
  new CameraTab(parts.cameras, [](QByteArray) {}, &root);
  new ScannerTab(scanner.get(), [](QByteArray) {}, [](QByteArray) {}, &root);
  new AnalysisProgressMessages(documentCaptureMessages(), &root);

  EXPECT_EQ(channelCalls, 0);
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(camera.alive, 0);
  EXPECT_EQ(activeTimers(root), 0);
  EXPECT_FALSE(tabs->loaded());
}

TEST(CaptureLifecycle, TheCameraOpensAtTheFirstShowAndGoesWithItsTab) {
  CameraScript camera;
  CaptureParts parts;
  parts.cameras = std::make_shared<FakeCameraFacility>(&camera);
  CaptureSourceTabsParams p;
  p.onImage = [](QByteArray) {};
  {
    CaptureSourceTabs tabs(p, parts);
    EXPECT_EQ(camera.alive, 0);
    tabs.show();
    // Opening is finished on the event loop, so the camera is counted only after this pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(camera.alive, 1);
    EXPECT_EQ(camera.opened, 1);
    // Leaving the tab lets the camera go; coming back opens it anew.
    tabs.selectSource(CaptureSource::scanner);
    // An object given to deleteLater goes only when its DeferredDelete event is delivered. Asking
    // for that event type by name delivers it here, outside a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(camera.alive, 0);
    tabs.selectSource(CaptureSource::camera);
    QCoreApplication::processEvents();
    EXPECT_EQ(camera.alive, 1);
    // opened keeps adding up while alive goes up and down: 2 here with one alive means a second
    // opening, not the first camera kept.
    EXPECT_EQ(camera.opened, 2);
  }
  // The tabs are gone at the end of the block, but parts released with deleteLater are still
  // waiting for this flush.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(camera.alive, 0);
}

}  // namespace
}  // namespace tolvane::capture
