#pragma once
// The prescription form's derivation: what the form shows, decided from the
// editor's state alone. Pure functions: no text field, no clock, no service,
// no widget; the editor's queries and the overview form's shape call them.

#include "appointments/PrescriptionNotices.h"
#include "appointments/PrescriptionStatus.h"
#include "prescriptions/PrescriptionEditorState.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::rxform {

// The shown prescription's row; null for a new prescription.
const Prescription* shownRow(const PrescriptionEditorState& s);
// A scan held for the save, or one stored with the shown prescription.
bool hasScan(const PrescriptionEditorState& s);
bool isPhysiotherapy(const PrescriptionEditorState& s);
// Statutory insurance is enabled and the form type (else the insurance
// type) is a statutory one.
bool isStatutoryPrescription(const PrescriptionEditorState& s);
// A new statutory prescription takes the patient's co-payment status and
// the form type's category where none is chosen.
bool appliesStatutoryDefaults(const PrescriptionEditorState& s);
std::optional<QString> coPaymentStatusKey(const PrescriptionEditorState& s);
std::optional<QString> prescriptionCategoryKey(const PrescriptionEditorState& s);
// The kinds the team offers, and the chosen kind when the team offers it no longer.
QList<AppointmentType> selectableTherapyTypes(const PrescriptionEditorState& s);
bool showTherapyTypeChoice(const PrescriptionEditorState& s);
// The units of the form, else of the shown prescription, from 1 to 4.
int unitsPerAppointmentShown(const PrescriptionEditorState& s);
// The stored end, else the end the form type implies from the issue day.
std::optional<DateTime> validUntilShown(const PrescriptionEditorState& s);
bool showsValidUntil(const PrescriptionEditorState& s);
bool showsRemedyRoles(const PrescriptionEditorState& s);
RemedyRole remedyRoleOfTreatment(const PrescriptionEditorState& s, const Treatment& treatment);
// "vorrangig" or "ergänzend" where roles are shown and the treatment is a remedy.
std::optional<QString> remedyRoleLabel(const PrescriptionEditorState& s, const Treatment& treatment);
// The pill of the sheet's header: a stored prescription outside edit mode.
std::optional<CoPaymentPillState> headerCoPaymentPill(const PrescriptionEditorState& s);
// What the overview form is built from: two states with the same key draw
// the same groups and fields (the texts live in the fields themselves).
QString overviewFormShape(const PrescriptionEditorState& s);

}  // namespace tolvane::rxform
