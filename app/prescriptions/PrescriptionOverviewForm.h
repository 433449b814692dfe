#pragma once
// "Übersicht" of a prescription, composed by form/page/PrescriptionPageContent:
// the introduction of a new prescription and the hints, the completeness
// card, the values card and the paper-like sheet (form/sheet/PrescriptionSheet.h)
// bound to the editor, with its side list (deadlines, scan, follow-up, back
// side, remedy check, administration); the container of appointments
// without prescription shows only its hints and administration. It also watches the editor's discard warning: at most one
// question at a time, reset when it closes. The appointment page's
// prescription tab embeds it with its own editor. UI thread only.

#include "prescriptions/PrescriptionCards.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "appointments/PrescriptionNotices.h"
#include "prescriptions/form/page/PrescriptionPageContent.h"
#include "ui/feedback/Dialog.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvane::ui {
class FormTextField;
}  // namespace tolvane::ui

namespace tolvane {

struct BackSideCardActions;
class RemedyRow;
class TherapyFrequencyPicker;
namespace sheet {
class PrescriptionSheet;
}

struct PrescriptionOverviewOptions {
  // The page's scan flow; none: the cards offer no scan.
  std::function<void()> onScan;
  PrescriptionCardOptions cards;
  bool showValuesCard = true;
  // The sheet's header shows the co-payment pill (the prescription page).
  bool showsCoPaymentPill = false;
  // The page was opened to plan for a patient without an active prescription.
  bool noActivePrescriptionFallback = false;
  // The page's actions the cards offer; none: the card leaves them out.
  std::function<void()> onSetBillable;
  std::function<void()> onDelete;
  std::function<void()> onPrintBackSide;
  // The appointments section the container of appointments without
  // prescription shows on its overview; none: left out.
  std::function<QWidget*()> makeAppointmentsSection;
};

class PrescriptionOverviewForm : public QWidget {
  Q_OBJECT
 public:
  PrescriptionOverviewForm(PrescriptionDetailViewModel& viewModel, PrescriptionOverviewOptions options = {},
                           QWidget* parent = nullptr);
  ~PrescriptionOverviewForm() override;

  sheet::PrescriptionSheet* sheet() const { return sheet_; }
  // The sheet's input bound to one of the editor's fields (edit mode), or null.
  ui::FormTextField* textField(RxField key) const;
  QList<RemedyRow*> remedyRows() const;
  TherapyFrequencyPicker* frequencyPicker() const;
  PrescriptionCompletenessCard* completenessCard() const { return completeness_; }
  PrescriptionValuesCard* valuesCard() const { return values_; }
  QWidget* addRemedyButton() const;
  ui::AppDialog* warningDialog() const { return warning_; }
  // The back-side card of a stored statutory prescription, or null.
  QWidget* documentation() const { return backSide_; }
  QWidget* followUpCard() const { return followUp_; }
  QWidget* adminSection() const { return admin_; }
  QWidget* hintsCard() const { return hints_; }
  QWidget* orphanAppointments() const { return orphanAppointments_; }
  // What the body shows now (by kind; the overview view).
  PageContentPlan plan() const;
  // The card "Rezeptscan" beside the sheet (hidden without a scan).
  QWidget* scanCard() const { return scanPanel_; }

  void focusField(RxField key);
  ui::AppDialog* openTreatmentPicker();
  ui::AppDialog* openDoctorConsult(DoctorConsultKind kind);
  ui::AppDialog* openTreatmentAbort();
  // Follows the editor: rebuilds the cards around the sheet when what they
  // show changed, and asks the discard question of a raised warning.
  void refresh();

 private:
  PageContentFacts contentFacts() const;
  QList<HintRow> hintRows() const;
  QList<RemedyLimitNotice> remedyFindings() const;
  // Rebuilds the cards around the sheet when what they show changed.
  void rebuildAround();
  void rebuildTop(const PageContentPlan& shown, const QList<HintRow>& hints);
  BackSideCardActions backSideActions();
  void rebuildScanCard();
  void watchDiscardWarning();

  PrescriptionDetailViewModel& viewModel_;
  PrescriptionOverviewOptions options_;
  QVBoxLayout* column_ = nullptr;
  PrescriptionCompletenessCard* completeness_ = nullptr;
  PrescriptionValuesCard* values_ = nullptr;
  sheet::PrescriptionSheet* sheet_ = nullptr;
  // The side panels the sheet holds; their content follows the stored values.
  QWidget* top_ = nullptr;
  QPointer<QWidget> deadlinesPanel_;
  QPointer<QWidget> documentationPanel_;
  QWidget* orphanPanel_ = nullptr;
  QPointer<QWidget> orphanAppointments_;  // made once, kept across rebuilds
  QPointer<QWidget> backSide_;
  QPointer<QWidget> followUp_;
  QPointer<QWidget> admin_;
  QPointer<QWidget> hints_;
  QPointer<ui::AppDialog> warning_;
  QString aroundShape_;
  // The scanned paper beside the sheet, to compare the typed values with.
  QPointer<QWidget> scanPanel_;
  QString scanShape_;
};

}  // namespace tolvane
