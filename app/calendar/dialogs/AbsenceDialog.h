#pragma once
// The calendar's absence dialog: "Abwesenheit beantragen" (a request) or
// "Abwesenheit für " + name, tinted in the therapist's colours, around the
// period form. Who may enter an absence for whom is decided here too.
// UI thread only.

#include "core/DateTime.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace tolvane {

// The acting person's facts: the right to manage absences, and the
// therapist the device is unlocked as (none for any other access).
struct AbsenceRights {
  bool manageAbsences = false;
  std::optional<qint64> actingTherapistId;
};

// A manager for every therapist; anybody else only in their own column.
bool mayEnterAbsenceFor(const AbsenceRights& rights, const Therapist& therapist);
// Without the right the entry is a request.
QString absenceDialogTitle(const AbsenceRights& rights, const Therapist& therapist);
inline QString absenceRefusalText() {
  return QStringLiteral("Abwesenheiten für Kollegen anlegen — dafür fehlt dieser Rolle das Recht.");
}

struct AbsenceEntry {
  DateTime start;
  DateTime end;
  QString reason;
};

// The form preset with [start, end]; the entered period and reason, none
// when cancelled or dismissed.
QCoro::Task<std::optional<AbsenceEntry>> showAbsenceDialog(QWidget* context, DateTime start, DateTime end,
                                                          Therapist therapist, QString title);

}  // namespace tolvane
