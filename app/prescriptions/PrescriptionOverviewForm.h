#pragma once
// "Übersicht" of a prescription: the completeness card, the values card and
// the paper-like sheet (form/sheet/PrescriptionSheet.h) bound to the editor,
// with, for a stored prescription, the documentation card beside or below
// it (the doctor consultations, the treatment abort and the video-therapy
// switch). It also watches the editor's discard warning: at most one
// question at a time, reset when it closes. The appointment page's
// prescription tab embeds it with its own editor. UI thread only.

#include "prescriptions/PrescriptionCards.h"
#include "prescriptions/PrescriptionDetailCubit.h"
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
};

class PrescriptionOverviewForm : public QWidget {
  Q_OBJECT
 public:
  PrescriptionOverviewForm(PrescriptionDetailCubit& cubit, PrescriptionOverviewOptions options = {},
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
  // The documentation card of a stored prescription, or null.
  QWidget* documentation() const { return documentation_; }
  // The card "Rezeptscan" beside the sheet (hidden without a scan).
  QWidget* scanCard() const { return scanPanel_; }

  void focusField(RxField key);
  ui::AppDialog* openTreatmentPicker();
  ui::AppDialog* openDoctorConsult(DoctorConsultKind kind);
  ui::AppDialog* openTreatmentAbort();
  // Follows the editor: rebuilds the documentation card when its values
  // changed, and asks the discard question of a raised warning.
  void refresh();

 private:
  QString documentationKey() const;
  void rebuildDocumentation();
  void rebuildScanCard();
  void watchDiscardWarning();

  PrescriptionDetailCubit& cubit_;
  PrescriptionOverviewOptions options_;
  QVBoxLayout* column_ = nullptr;
  PrescriptionCompletenessCard* completeness_ = nullptr;
  PrescriptionValuesCard* values_ = nullptr;
  sheet::PrescriptionSheet* sheet_ = nullptr;
  // The side panel the sheet holds; its content follows the stored values.
  QPointer<QWidget> documentationPanel_;
  QWidget* documentation_ = nullptr;
  QPointer<ui::AppDialog> warning_;
  QString documentationShape_;
  // The scanned paper beside the sheet, to compare the typed values with.
  QPointer<QWidget> scanPanel_;
  QString scanShape_;
};

}  // namespace tolvane
