#pragma once
// The task rows of an appointment's hints, shared by the calendar's quick
// view and the appointment detail: the order of the hints, the colour of a
// row, and the buttons a row offers for the callbacks its host supplies (a
// missing callback removes its button).

#include "appointments/AppointmentIndicators.h"
#include "ui/cards/Cards.h"

#include <QColor>
#include <QList>
#include <functional>

namespace tolvane {

// The callbacks behind the row buttons; release and changeStatus are always
// offered (shown disabled without a callback), every other button only with
// its callback.
struct AppointmentHintActions {
  std::function<void()> release;
  std::function<void()> scan;
  std::function<void()> collectCoPayment;
  std::function<void()> printCoPaymentRequest;
  std::function<void()> sendCoPaymentRequest;
  std::function<void()> markCompleted;
  std::function<void()> changeStatus;
  std::function<void()> confirmRequest;
  std::function<void()> declineRequest;
  bool decisionBusy = false;  // confirm and decline are shown disabled
  std::function<void()> createReport;
  std::function<void()> openQuestionnaire;
  bool questionnaireForDocuments = false;  // the questionnaire also on the unsigned-documents row
  std::function<void()> completePrescription;

  // The buttons of a row of `kind`, in their order; "Ablehnen" in `errorColor`.
  QList<ui::NoticeAction> actionsFor(AppointmentIndicatorKind kind, const QColor& errorColor) const;
};

// Critical hints before normal ones, each in the given order, when both
// occur; the order unchanged otherwise.
QList<AppointmentIndicator> orderedIndicators(const QList<AppointmentIndicator>& indicators);

// Normal: green #318843; critical and urgent for the viewer: `errorColor`;
// other critical ones: #008EA8.
QColor appointmentHintRowColor(const AppointmentIndicator& indicator, const AppointmentWithDetails& appointment,
                               const IndicatorViewer& viewer, const QColor& errorColor);

}  // namespace tolvane
