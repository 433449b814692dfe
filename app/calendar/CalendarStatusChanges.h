#pragma once
// The calendar page's status changes: the one-click cycle, the status
// dialog with its save, the write-back with its revert, the no-show invoice
// offer and the bulk-status tip. Optimistic: the local row at once with the
// busy mark and the toast, the backend after; a refusal puts the row back.
// The write-backs hold what they need themselves, so they finish after the
// page has gone. The refusals every action runs first are the calendar's
// (CalendarViewModel). A part of the calendar's view model (CalendarPart.h).
// UI thread only.

#include "appointments/AppointmentStatusRules.h"
#include "calendar/CalendarPart.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/RecordEquality.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <optional>
#include <tuple>

namespace tolvane {

struct CalendarStatusState {
  // While the status dialog is open the quick view's key handler stays
  // silent (it reads this flag).
  bool dialogOpen = false;
  auto fields() const { return std::tie(dialogOpen); }
  TOLVANE_STATE_RECORD(CalendarStatusState)
};

class CalendarStatusChanges : public CalendarPart<CalendarStatusState> {
 public:
  explicit CalendarStatusChanges(const CalendarPartContext& context);

  void cycleAppointmentStatus(const AppointmentWithDetails& item);
  QCoro::Task<void> applyNextStatus(const AppointmentWithDetails& item);
  QCoro::Task<void> changeStatusWithDialog(const AppointmentWithDetails& item,
                                           std::optional<PrescriptionWithDetails> prescription = std::nullopt,
                                           std::optional<AppointmentStatus> initialStatus = std::nullopt);
  // The tile menu's "Status ändern": the dialog with the appointment's
  // prescription, loaded first (none without one or when it cannot be read).
  QCoro::Task<void> changeStatusFromTile(AppointmentWithDetails item);
  // Answers the status it wrote, none after a refusal.
  std::optional<AppointmentStatus> saveStatusFromDialog(const AppointmentWithDetails& item,
                                                        const std::optional<PrescriptionWithDetails>& prescription,
                                                        AppointmentStatus status, const std::optional<QString>& reason);
  QCoro::Task<void> writeBackOrRevert(const AppointmentWithDetails& item, Appointment changed, QString failureText);
  QCoro::Task<void> offerNoShowInvoice(const Appointment& appointment, AppointmentStatus chosen);
  void countForBulkStatusTip(const AppointmentWithDetails& item);
  void showBulkStatusTip(const QDate& day);
  bool quickViewKeysSuspended() const { return state().dialogOpen; }
  const BulkTipCounter& bulkTipCounter() const { return completionBurst_; }
  // A lock or another person: the one-click completions count afresh.
  void clearCompletionBurst() { completionBurst_.clear(); }

 private:
  // The repeated one-click completions of one day.
  BulkTipCounter completionBurst_;
};

}  // namespace tolvane
