#pragma once
// The small rules behind looking at an appointment from the calendar: what
// a key press in the quick view means, the report editor's route with the
// previous report and the finding, the prescription's summary line, the
// rows of the prescription's appointment list and the items they hand on,
// and whether "Termin verschieben" is offered. Pure; UI thread.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "shell/routing/RouteObject.h"

#include <QList>
#include <QString>

#include <optional>

class QEvent;

namespace tolvane {

// A key event's meaning while a quick view is open; `none` for anything
// but a key press, while the calendar is not active, for Enter while a text
// field has the focus and for S with a text field focused or a modifier
// (Control, Meta, Alt) held.
QuickViewKeyAction quickViewKeyAction(const QEvent& event, bool calendarActive, bool modifierHeld,
                                      bool textFieldFocused);

// The trimmed diagnosis, "ICD-10 " + the trimmed code, both as
// "diagnosis (ICD-10 code)", or none when both are blank or there is no
// prescription.
std::optional<QString> describeFinding(const Prescription* prescription);

// The report editor's route for the appointment. The previous report is the
// latest non-blank report among the prescription's other live appointments
// that started earlier. Throws std::invalid_argument for an appointment
// without id.
shell::ReportRoute reportRouteFor(const Appointment& appointment, const PrescriptionWithDetails* prescription);
// Why the report editor does not open: a billed prescription's reports no
// longer change. None when it may open. Every opener asks this first.
std::optional<QString> reportEditRefusal(bool prescriptionBilled);

// "Rezept vom dd.MM.yyyy · <therapy> · <booked> von <prescribed> Terminen";
// the date part only with a date, the count only with a prescribed count
// above 0 (booked counts units, a double appointment twice).
QString prescriptionSummaryLine(const AppointmentWithDetails& appointment, const PrescriptionWithDetails& prescription);

// The prescription's appointments that are not deleted, earliest first
// (cancelled ones stay).
QList<Appointment> prescriptionListRows(const PrescriptionWithDetails& prescription);

// The row's therapist for names: the entry of `therapists` with its id,
// else the viewed item's therapist when the ids match; none otherwise.
std::optional<Therapist> prescriptionRowTherapist(const Appointment& row, const AppointmentWithDetails& viewed,
                                                  const QList<Therapist>& therapists);

// The item a row opens or changes, built from the viewed one without
// loading: its patient, treatments and prescription facts, the row's
// therapist (else the viewed item's), nothing per appointment.
AppointmentWithDetails prescriptionRowItem(const Appointment& row, const AppointmentWithDetails& viewed,
                                           const QList<Therapist>& therapists);

// The badge "Doppeltermin" for more than one unit: its tooltip (units
// capped at 4), none for one unit or none.
std::optional<QString> doubleAppointmentTooltip(const Appointment& appointment);

// Every therapist by id, the schedules' copy winning; in the order of
// `all`, then the schedules' therapists `all` does not know.
QList<Therapist> therapistsForNames(const QList<Therapist>& all, const QList<Therapist>& scheduled);

// The day's copy of the item's appointment (same id), else the item.
AppointmentWithDetails currentAppointmentOfDay(const AppointmentWithDetails& item,
                                               const QList<std::shared_ptr<const AppointmentWithDetails>>& day);

}  // namespace tolvane
