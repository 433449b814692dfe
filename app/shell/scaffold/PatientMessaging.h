#pragma once
// Writing e-mails to patients from the pages of other areas: one patient
// from the patient page, a selection from the statistics. The
// communication area registers both composers at start-up; until it does,
// nobody offers the actions. UI thread only.

#include "core/Json.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane::shell {

// Opens the message dialog for the patient over `context`.
using PatientMessageComposer = std::function<void(QWidget* context, const Patient& patient)>;
void registerPatientMessageComposer(PatientMessageComposer composer);
bool hasPatientMessageComposer();
// Nothing when no area registered a composer.
void composePatientMessage(QWidget* context, const Patient& patient);

// The patients of a selection that have an address, with the labels of the
// filters that chose them.
struct SelectionMailOrder {
  QList<Patient> patients;
  QString ageGroupLabel;
  QString genderLabel;
  QString periodLabel;
};
using SelectionMailComposer = std::function<void(QWidget* context, const SelectionMailOrder& order)>;
void registerSelectionMailComposer(SelectionMailComposer composer);
bool hasSelectionMailComposer();
void composeSelectionMail(QWidget* context, const SelectionMailOrder& order);

// "Unterschriften anfragen" over `context` with the `samples` of a consent
// preview answer (`request_patient_consents`): the changed texts per form
// ({form: {subject, body_text}}, empty when none changed), or nothing when
// it was cancelled or no area registered the preview.
using ConsentPreviewShower = std::function<QCoro::Task<std::optional<Json>>(QWidget* context, Json samples)>;
void registerConsentPreviewShower(ConsentPreviewShower shower);
bool hasConsentPreviewShower();
QCoro::Task<std::optional<Json>> showConsentRequestPreview(QWidget* context, Json samples);

}  // namespace tolvane::shell
