/*
 * Fills the patient form from a health card or a scanned document. patientCapturePartsFrom
 * collects the services that are registered and leaves the others unset; the two handlers take
 * these parts, skip missing toasts and tracking, and report a missing reader or scanner like a
 * failed attempt. View model and widgets are held as QPointers because the page may close during a
 * read or scan, and a result that arrives afterwards is dropped.
 */
#include "patients/detail/PatientCaptureHandlers.h"

#include "capture/CardReaderService.h"
#include "capture/dialog/PatientMatching.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/services/UsageEvents.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"

namespace tolvane::patients {

namespace {

// Looks the reader up when a card is read, not when the parts are built, so a service registered
// in between is found.
QCoro::Task<capture::InsuredPersonData> readCardOf(ServiceLocator* locator) {
  if (!locator->isRegistered<capture::CardReaderService>())
    throw capture::CardReaderException(CardReaderError::unsupportedPlatform);
  // The shared pointer lives in the coroutine frame and keeps the reader alive until the card has
  // been read.
  std::shared_ptr<capture::CardReaderService> reader = locator->get<capture::CardReaderService>();
  co_return co_await reader->readHealthCard();
}

}  // namespace

PatientCaptureParts patientCapturePartsFrom(ServiceLocator& locator) {
  PatientCaptureParts parts;
  ServiceLocator* l = &locator;
  // Keeps a plain pointer, so the locator must outlive the parts and any read started through
  // them.
  parts.readHealthCard = [l] { return readCardOf(l); };
  if (locator.isRegistered<BackendClient>()) parts.ai = capture::functionCallerOf(locator.get<BackendClient>().get());
  if (locator.isRegistered<ui::ToastService>()) parts.toasts = locator.get<ui::ToastService>();
  if (locator.isRegistered<TrackingService>()) parts.tracking = locator.get<TrackingService>();
  return parts;
}

// Returns true only if the card's data reached the form. The reading flag is cleared after success
// and after the failures caught below.
QCoro::Task<bool> readCardIntoPatientForm(QPointer<PatientDetailViewModel> viewModel, PatientCaptureParts parts,
                                          QPointer<QWidget> context) {
  if (!viewModel) co_return false;
  viewModel->setCardReading(true);
  bool applied = false;
  try {
    // Thrown inside the try so that a missing reader takes the same log and toast path as a reader
    // error.
    if (!parts.readHealthCard) throw capture::CardReaderException(CardReaderError::unsupportedPlatform);
    QCoro::Task<capture::InsuredPersonData> reading = parts.readHealthCard();
    const capture::InsuredPersonData card = co_await std::move(reading);
    if (viewModel) {
      viewModel->applyInsuredPersonData(card);
      if (parts.toasts) parts.toasts->showInfo(context, QStringLiteral("Karte gelesen: ") + card.displayName());
      applied = true;
    }
  } catch (const capture::CardReaderException& e) {
    log(QStringLiteral("Kartenleser: ") + e.toString());
    if (parts.toasts) parts.toasts->showError(context, capture::cardReaderToastText(e.error()), std::current_exception());
  } catch (const std::exception& e) {
    log(QStringLiteral("Kartenleser: unerwarteter Fehler: ") + QString::fromUtf8(e.what()));
    if (parts.toasts)
      parts.toasts->showError(context, QString::fromUtf8(capture::kCardReadFailedText), std::current_exception());
  }
  if (viewModel) viewModel->setCardReading(false);
  co_return applied;
}

QCoro::Task<void> scanPatientDocumentIntoForm(QPointer<PatientDetailViewModel> viewModel, QByteArray bytes,
                                              QPointer<QWidget> dialogContext, PatientCaptureParts parts,
                                              QPointer<QWidget> context) {
  log(QStringLiteral("Bytes received: %1").arg(bytes.size()));
  if (parts.tracking) {
    auto tracking = parts.tracking->track(QStringLiteral("scanner_used"), Json{{"type", "patient"}});
    Q_UNUSED(tracking);  // fire and forget; never fails
  }
  // Stays empty when there is no scanner function, when the scan throws and when it finds nothing;
  // the three cases share one error toast.
  std::optional<Json> data;
  if (parts.ai) {
    try {
      QCoro::Task<std::optional<Json>> scanning = capture::scanPatientId(parts.ai, bytes);
      data = co_await std::move(scanning);
    } catch (const std::exception& e) {
      // An undecodable picture fails before the request: no data.
      log(QStringLiteral("Ausweis-Scan fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!data) {
    if (parts.toasts) parts.toasts->showError(context, QStringLiteral("Fehler beim Scannen des Bildes."));
  } else if (viewModel) {
    viewModel->applyScannedPatientData(*data);
    if (parts.toasts) parts.toasts->showInfo(context, QStringLiteral("Patientendaten wurden gescannt."));
  }
  // Closes the scan dialog after success and failure alike, and also when the view model is
  // already gone.
  if (dialogContext) ui::closeCurrentRoute(dialogContext);
}

}  // namespace tolvane::patients
