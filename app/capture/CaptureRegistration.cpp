/*
 * Builds the list of offers through which the capture area joins the application's service
 * locator. The scanner route's page is offered in every case, and the device services are added
 * when the host hands in a channel registry. Nothing is constructed while the list is built: each
 * offer holds a lambda that registers its service later, and the factories inside look up the
 * channel registry in the locator when they run.
 */
#include "capture/CaptureRegistration.h"

#include "capture/CardReaderService.h"
#include "capture/OcrService.h"
#include "capture/ScannerService.h"
#include "capture/dialog/DocumentCaptureDialog.h"
#include "capture/tabs/Camera.h"
#include "capture/tabs/VideoCamera.h"
#include "core/NativeChannels.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RoutePages.h"
#include "ui/feedback/Dialog.h"

namespace tolvane::capture {
namespace {

// The page of the scanner route: the dialog over the window, no page.
void registerDocumentCapturePage(ServiceLocator& locator) {
  // The handler keeps a reference to the locator, so the locator has to outlive the route
  // registration.
  shell::registerRouteDialog(QString::fromLatin1(shell::AiScannerRoute::kName), [&locator](const shell::RoutePageRequest& r) {
    // Static, so all requests share one slot; the QPointer turns null by itself when the dialog is
    // deleted, and the next request can then open a new one.
    static QPointer<ui::AppDialog> open;
    // A repeated request while the dialog is still open does nothing, so two scanner dialogs don't
    // stack.
    if (open && !open->isClosed()) return;
    QWidget* context = r.parent;
    if (!context) return;
    open = openDocumentCaptureDialog(context, documentCapturePartsFrom(locator, context));
  });
}

}  // namespace

shell::AreaRegistration captureArea(NativeChannels* hostChannels) {
  // The "KI-Scanner" dialog is the scanner route's page.
  QList<shell::AreaOffer> offers{shell::offer(shell::OfferKind::Page, "document capture", [] {
    // This callback receives no locator, unlike the service offers below, so it takes the global
    // instance.
    registerDocumentCapturePage(ServiceLocator::instance());
  })};
  // The device clients only over the program's channels.
  if (!hostChannels) return {QStringLiteral("capture"), offers};
  using K = shell::RegistrationKind;
  offers << QList<shell::AreaOffer>{
       shell::serviceOffer<NativeChannels>(
           84, K::Singleton,
           [hostChannels](ServiceLocator& l, const shell::RegistrationContext&) {
             // The registry belongs to the main window; the locator only lends it.
             l.registerSingleton<NativeChannels>(std::shared_ptr<NativeChannels>(hostChannels, [](NativeChannels*) {}));
           }),
       shell::serviceOffer<CardReaderService>(
           85, K::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             // The inner lambda runs after this callback has returned, so it holds a pointer to
             // the locator, copied by value.
             ServiceLocator* locator = &l;
             l.registerLazySingleton<CardReaderService>(
                 [locator] { return std::make_shared<CardReaderService>(*locator->get<NativeChannels>()); });
           }),
       shell::serviceOffer<ScannerService>(
           86, K::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             ServiceLocator* locator = &l;
             l.registerLazySingleton<ScannerService>([locator] {
               // The preference store is optional: without a registration the scanner gets null
               // here. The raw pointer carries no ownership.
               shell::PreferenceStore* store = locator->isRegistered<shell::PreferenceStore>()
                                                   ? locator->get<shell::PreferenceStore>().get()
                                                   : nullptr;
               return std::make_shared<ScannerService>(*locator->get<NativeChannels>(), store);
             });
           }),
       shell::serviceOffer<CameraFacility>(
           88, K::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             // Needs neither the locator nor the channels, yet it is offered only together with
             // the channel-based services.
             l.registerLazySingleton<CameraFacility>([] { return systemCameraFacility(); });
           }),
       shell::serviceOffer<VideoCameraFacility>(
           89, K::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             l.registerLazySingleton<VideoCameraFacility>([] { return systemVideoCameraFacility(); });
           }),
       shell::serviceOffer<OcrService>(
           87, K::Factory, [](ServiceLocator& l, const shell::RegistrationContext&) {
             ServiceLocator* locator = &l;
             // Each run of this lambda builds another OcrService, all of them over the one shared
             // channel registry.
             l.registerFactory<OcrService>(
                 [locator] { return std::make_shared<OcrService>(*locator->get<NativeChannels>()); });
           })};
  return {QStringLiteral("capture"), offers};
}

}  // namespace tolvane::capture
