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
#include "shell/ServiceRegistration.h"

namespace tolvane::capture {

void installCaptureRegistrations(NativeChannels* hostChannels) {
  // The "KI-Scanner" dialog is the scanner route's page.
  registerDocumentCapturePage(ServiceLocator::instance());
  static bool installed = false;
  if (installed || !hostChannels) return;
  installed = true;
  shell::addAreaRegistrationSteps(
      {shell::registrationStepFor<NativeChannels>(
           84, shell::RegistrationKind::Singleton,
           [hostChannels](ServiceLocator& l, const shell::RegistrationContext&) {
             // The registry belongs to the main window; the locator only lends it.
             l.registerSingleton<NativeChannels>(std::shared_ptr<NativeChannels>(hostChannels, [](NativeChannels*) {}));
           }),
       shell::registrationStepFor<CardReaderService>(
           85, shell::RegistrationKind::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             ServiceLocator* locator = &l;
             l.registerLazySingleton<CardReaderService>(
                 [locator] { return std::make_shared<CardReaderService>(*locator->get<NativeChannels>()); });
           }),
       shell::registrationStepFor<ScannerService>(
           86, shell::RegistrationKind::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             ServiceLocator* locator = &l;
             l.registerLazySingleton<ScannerService>([locator] {
               shell::PreferenceStore* store = locator->isRegistered<shell::PreferenceStore>()
                                                   ? locator->get<shell::PreferenceStore>().get()
                                                   : nullptr;
               return std::make_shared<ScannerService>(*locator->get<NativeChannels>(), store);
             });
           }),
       shell::registrationStepFor<CameraFacility>(
           88, shell::RegistrationKind::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             l.registerLazySingleton<CameraFacility>([] { return systemCameraFacility(); });
           }),
       shell::registrationStepFor<VideoCameraFacility>(
           89, shell::RegistrationKind::LazySingleton,
           [](ServiceLocator& l, const shell::RegistrationContext&) {
             l.registerLazySingleton<VideoCameraFacility>([] { return systemVideoCameraFacility(); });
           }),
       shell::registrationStepFor<OcrService>(
           87, shell::RegistrationKind::Factory, [](ServiceLocator& l, const shell::RegistrationContext&) {
             ServiceLocator* locator = &l;
             l.registerFactory<OcrService>(
                 [locator] { return std::make_shared<OcrService>(*locator->get<NativeChannels>()); });
           })});
}

}  // namespace tolvane::capture
