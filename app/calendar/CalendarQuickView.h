#pragma once
// The calendar page's openings: a tap on a tile (free-slot information,
// report editor, detail page, quick view or the dialog "Termine des
// Rezepts"), the quick view's life with its one prescription subscription
// and its keys, the keyboard steps through a day, across the therapist
// columns and over up to 14 days, and the quick view's "Termine drucken"
// (CalendarQuickViewPrint.cpp). A part of the calendar's view model
// (CalendarPart.h); the calendar tells its page of each change of this
// state too, so the panel, the grid's highlight and the toolbar follow it.
// UI thread only.

#include "appointmentviews/AppointmentQuickView.h"
#include "calendar/CalendarPart.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/RecordEquality.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QEvent;

namespace tolvane {

struct CalendarQuickViewState {
  // Counts every change of the quick view's appointment or prescription.
  int revision = 0;
  std::optional<double> anchorX;
  // "Termine drucken" runs; the button shows it.
  bool printingOverview = false;
  auto fields() const { return std::tie(revision, anchorX, printingOverview); }
  TOLVANE_STATE_RECORD(CalendarQuickViewState)
};

class CalendarQuickView : public CalendarPart<CalendarQuickViewState> {
 public:
  explicit CalendarQuickView(const CalendarPartContext& context);
  ~CalendarQuickView() override;

  // Closes the quick view first, without telling anybody.
  void dispose() override;

  // A tap on a tile: a free slot's information, the report editor with
  // Control or Meta held, the detail page without a (real) prescription,
  // else the quick view (`selectOnTap`, wide layouts) or the dialog "Termine
  // des Rezepts". Each opening carries a request number: the answer of an
  // older load is dropped.
  QCoro::Task<void> onAppointmentTap(AppointmentWithDetails item, bool selectOnTap);
  void openAppointment(const AppointmentWithDetails& item);
  void showFreeSlotInfo(const AppointmentWithDetails& item);
  QCoro::Task<std::optional<QString>> openAppointmentReport(
      AppointmentWithDetails item, std::optional<bool> billed = std::nullopt,
      std::optional<PrescriptionWithDetails> prescription = std::nullopt);
  QCoro::Task<void> switchQuickViewTo(AppointmentWithDetails item);
  // The hint panel's buttons and viewer for the quick view.
  void quickViewHintActions(AppointmentQuickViewParams& params);
  bool stepQuickView(int offset);
  bool stepQuickViewSideways(int direction);
  // The application-wide key filter's decision while a quick view is open.
  bool handleQuickViewKey(const QEvent& event);
  void closeQuickView();
  void updateQuickViewAnchor(double x);
  // The day's filtered appointments that keyboard steps may select, in day order.
  QList<AppointmentWithDetails> navigableAppointmentsOn(const QDate& day) const;
  bool quickViewOpen() const { return appointment_ && prescription_; }
  const std::optional<AppointmentWithDetails>& quickViewAppointment() const { return appointment_; }
  const std::optional<PrescriptionWithDetails>& quickViewPrescription() const { return prescription_; }
  std::optional<double> quickViewAnchorX() const { return state().anchorX; }
  bool quickViewAnchorPending() const { return anchorPending_; }
  bool quickViewKeysInstalled() const { return keyFilter_ != nullptr; }
  int quickViewRevision() const { return state().revision; }
  // The panel's inputs with the page's actions.
  AppointmentQuickViewParams quickViewParams();
  bool quickViewOffersMove(const AppointmentWithDetails& item) const;
  // The appointment overview of the quick view's prescription printed and
  // filed among the patient's documents; nothing while one is made.
  QCoro::Task<void> printPrescriptionOverview();

  // The prescription with its details as the page follows it (the hooks'
  // stream, else the repository's).
  Stream<std::optional<PrescriptionWithDetails>> prescriptionStream(qint64 id) const;

  struct Hooks {
    // Unset: the prescription repository's stream.
    std::function<Stream<std::optional<PrescriptionWithDetails>>(qint64)> watchPrescription;
    // "Termin verschieben"; unset: the button is not offered.
    std::function<void(const AppointmentWithDetails&)> pickUpForMove;
    // Unset: Control or Meta as the platform reports them.
    std::function<bool()> reportModifierHeld;
  };
  Hooks& hooks() { return hooks_; }
  // Closes the open quick view of any calendar page (the main scaffold's
  // clearing of the selected appointment); nothing without one.
  static void closeOpenQuickView();

 private:
  void showQuickView(const AppointmentWithDetails& item, const PrescriptionWithDetails& prescription,
                     std::optional<double> anchorX, bool anchorPending);
  void followQuickViewPrescription(qint64 prescriptionId);
  void showPrescriptionAppointmentsDialog(const AppointmentWithDetails& item, const PrescriptionWithDetails& loaded);
  bool calendarActive() const;
  bool reportModifierHeld() const;
  // Without `notify` (at disposal) nothing is asked to repaint.
  void endQuickView(bool notify);
  // The shown appointment or prescription changed: the panel draws anew.
  void bumpRevision();

  Hooks hooks_;
  std::optional<AppointmentWithDetails> appointment_;
  std::optional<PrescriptionWithDetails> prescription_;
  Subscription subscription_;
  bool anchorPending_ = false;
  quint64 request_ = 0;
  std::unique_ptr<QObject> keyFilter_;
};

}  // namespace tolvane
