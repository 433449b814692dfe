#pragma once
// Merging a duplicate into the shown patient: the candidates by name (the
// current and every earlier name, lower-cased with umlauts folded), the
// choice and confirmation dialogs, and the backend call with the reload of
// the tables it changed. UI thread only.
#include "model/Patient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane {
class BackendClient;
class SyncManager;
}  // namespace tolvane

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::patients {

class PatientDetailViewModel;

// "first|last" of the current name and of every earlier name, each part
// trimmed, lower-cased and with umlauts folded.
QSet<QString> patientNameKeys(const Patient& patient);
// Live patients with an id, other than the shown one, sharing a name key.
QList<Patient> mergeCandidates(const QList<Patient>& patients, const Patient& shown);
// Birth date, phone, city, e-mail joined by " · "; "keine weiteren Angaben".
QString mergeCandidateDetails(const Patient& candidate);
// Both birth dates known and on different days.
bool differentBirthDate(const Patient& shown, const Patient& candidate);

// The choice of the duplicate: none without candidates ("OK" only), one
// preselected, several waiting for a tap. `chosen` gets the id.
ui::AppDialog* openMergeCandidateDialog(QWidget* context, const QList<Patient>& candidates, const Patient& shown,
                                        std::function<void(qint64)> chosen);

// `merge_patients`, then the ten tables it changed reloaded at once (a
// failed reload is only logged). False when the backend refused.
QCoro::Task<bool> mergePatientsOnBackend(BackendClient* client, SyncManager* sync, qint64 source, qint64 target);

struct MergeFlow {
  // All patients once (the patient list's first value).
  std::function<QCoro::Task<QList<Patient>>()> loadPatients;
  std::function<QCoro::Task<bool>(qint64 source, qint64 target)> merge;
  // Sees each dialog as it opens (tests answer them).
  std::function<void(ui::AppDialog*)> opened;
};
// "Dublette": candidates, choice, "Zusammenführen?", the merge and its toast.
QCoro::Task<void> runMergeFlow(QPointer<QWidget> page, QPointer<PatientDetailViewModel> viewModel, MergeFlow flow);
// The flow over the registered services.
MergeFlow mergeFlowFromServices();

}  // namespace tolvane::patients
