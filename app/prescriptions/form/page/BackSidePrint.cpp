// "Drucken" of the back-side card: the documentation of the treatments
// given, with the billing data the practice's billing runs hold.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "prescriptions/form/page/BackSideDocumentation.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane {

// Collects the input, builds the PDF, prints it and files a copy with the patient once the print
// was handed over. Everything the sheet needs is copied into `input` before the first co_await,
// because `shown` and the state may change while the task is suspended.
QCoro::Task<void> PrescriptionDetailViewModel::printBackSide() {
  const Prescription* shown = shownPrescription();
  // The id is needed as well: the billing lookup further down dereferences it.
  if (!shown || !shown->id || !state().patient) co_return;
  QList<AppointmentWithDetails> appointments;
  for (const auto& item : state().appointments)
    if (item) appointments << *item;
  BackSideDocumentInput input;
  input.rows = backSideTreatmentRows(appointments);
  if (input.rows.isEmpty()) {
    toast().showPermissionDenied(page(), backSideWithoutTreatmentsText());
    co_return;
  }
  if (state().office) input.office = *state().office;
  input.patient = state().patient->patient;
  input.prescription = *shown;
  QList<GkvBillingRun> runs;
  if (sources_.entities) {
    try {
      runs = sources_.entities->getAll<GkvBillingRun>();
    } catch (...) {
      // Without the runs the sheet prints no billing reference.
      logf(QStringLiteral("⚠️ Billing runs not read for the back side: %1"), exceptionText(std::current_exception()));
    }
  }
  // Used when no service was injected; it has a default reader and lives in the coroutine, so the
  // reference below stays valid across the waits.
  const PrescriptionBackPagePdfService fallback;
  const PrescriptionBackPagePdfService& service = sources_.backPage ? *sources_.backPage : fallback;
  input.reference = service.referenceFor(input.office, *shown->id, runs);
  // The view model can be destroyed during a wait. Check `self` after each co_await before
  // touching a member, or `service`, which may belong to sources_.
  QPointer<PrescriptionDetailViewModel> self(this);
  // Paper with the practice's own letterhead gets no second logo.
  const QString logoUrl = input.office.invoiceLogoUrl.value_or(QString()).trimmed();
  if (state().office && !input.office.usesOwnLetterStationery && !logoUrl.isEmpty() && loadOfficeLogo) {
    QCoro::Task<QByteArray> loading = loadOfficeLogo(logoUrl);
    input.logo = co_await std::move(loading);
    if (!self) co_return;
  }
  const QByteArray pdf = service.build(input);
  if (!printPdfBytes) co_return;

  // 0 stands for a patient without an id; such a sheet is printed but not filed.
  const qint64 patientId = input.patient.id.value_or(0);
  const qint64 officeId = sources_.office ? sources_.office->currentOfficeId() : input.office.id.value_or(0);
  // These copies keep client and repository alive while printing and filing run, even if the view
  // model goes; storePatientDocument() receives references to them.
  std::shared_ptr<BackendClient> client = sources_.client;
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  QCoro::Task<PdfPrintOutcome> printing = printPdfBytes(pdf, PrescriptionBackPagePdfService::fileName());
  const PdfPrintOutcome outcome = co_await std::move(printing);
  if (!self) co_return;
  // Only `invalid` shows an error. Any other outcome except `handedOver` ends quietly, without a
  // filed copy.
  if (outcome == PdfPrintOutcome::invalid) {
    toast().showError(page(), QString::fromUtf8("Rückseite konnte nicht gedruckt werden."));
    co_return;
  }
  if (outcome != PdfPrintOutcome::handedOver || !client || !entities || patientId <= 0) co_return;
  QCoro::Task<std::optional<PatientImage>> filing =
      storePatientDocument(*client, *entities, officeId, patientId, pdf,
                           PrescriptionBackPagePdfService::filedTitle(QDate::currentDate()),
                           PrescriptionBackPagePdfService::filedNote());
  const std::optional<PatientImage> filed = co_await std::move(filing);
  if (!filed) log(QStringLiteral("⚠️ Printed back side not filed."));
}

}  // namespace tolvane
