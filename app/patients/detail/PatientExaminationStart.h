#pragma once
// "Untersuchung starten" of the patient page: of the practice's active
// examination forms the ones that fit the patient's gender (a choice when
// several do), then the recording of the chosen form for the patient, or
// its review when the form records no answers. The examination belongs to
// the patient and, when the signed-in person acts as a therapist, to that
// therapist; it names no appointment. UI thread only.

#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "shell/routing/RouteObject.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::patients {

// The page the examination opens with `form` for the patient.
shell::RouteObject examinationStartRoute(const AnamnesisForm& form, qint64 patientId,
                                         std::optional<qint64> actingTherapistId);

// Nothing without a patient id or without a fitting form; one fitting form
// opens at once, several are offered in "Untersuchungsbogen wählen".
void startExaminationForPatient(QWidget* context, const QList<AnamnesisForm>& forms, const Patient& patient,
                                std::optional<qint64> actingTherapistId,
                                std::function<void(const shell::RouteObject&)> push);

}  // namespace tolvane::patients
