/*
 * Builds the absence panel around a period picker and waits for it as a coroutine. The rights
 * check and title helper are plain functions; the dialog does not call them, so the caller
 * combines the three and passes the title in. The picker's saved signal fills a shared optional,
 * which is read once the dialog has finished.
 */
#include "calendar/dialogs/AbsenceDialog.h"

#include "appointments/TherapistSchedule.h"
#include "slotgrid/TherapistFilterChip.h"
#include "absences/AbsencePeriodPicker.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <memory>

namespace tolvane {

bool mayEnterAbsenceFor(const AbsenceRights& rights, const Therapist& therapist) {
  // A therapist without an id is refused before the rights are looked at, even for a manager.
  if (!therapist.id) return false;
  if (rights.manageAbsences) return true;
  // With acting id 7, therapist 7 passes and therapist 8 does not; without an acting id the result
  // is false.
  return rights.actingTherapistId && *rights.actingTherapistId == *therapist.id;
}

QString absenceDialogTitle(const AbsenceRights& rights, const Therapist& therapist) {
  return rights.manageAbsences ? QStringLiteral("Abwesenheit für ") + fullName(therapist)
                               : QStringLiteral("Abwesenheit beantragen");
}

QCoro::Task<std::optional<AbsenceEntry>> showAbsenceDialog(QWidget* context, DateTime start, DateTime end,
                                                          Therapist therapist, QString title) {
  if (!context || !therapist.id) co_return std::nullopt;
  const QColor light = therapistCalendarColor(therapist.color, false);
  const QColor strong = therapistCalendarColor(therapist.color, true);
  AbsencePeriodPicker::Params form;
  form.initialPeriod = std::make_pair(start, end);
  form.cancelColor = strong;
  form.accentColor = strong;
  auto* picker = new AbsencePeriodPicker(std::move(form));
  // Shared by the slot and this coroutine, so the value lives as long as either needs it. It stays
  // empty unless saved fires, which is how a dismissal becomes nullopt.
  auto answer = std::make_shared<std::optional<AbsenceEntry>>();
  QObject::connect(picker, &AbsencePeriodPicker::saved, picker, [answer](DateTime s, DateTime e, QString reason) {
    *answer = AbsenceEntry{s, e, reason};
  });
  ui::AppDialogParams params;
  params.title = std::move(title);
  params.kind = ui::DialogAlertKind::panel;
  params.hideButtons = true;
  params.body = picker;
  params.backgroundColor = light;
  params.buttonColor = strong;
  params.width = 460;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  if (!dialog) co_return std::nullopt;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return *answer;
}

}  // namespace tolvane
