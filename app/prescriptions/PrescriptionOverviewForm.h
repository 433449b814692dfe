#pragma once
// "Übersicht" of a prescription: the completeness card, the values card and
// the form in the kit's field style on the editor's fields, in groups
// (Verordnung, Heilmittel, Patient, Kostenträger, Arzt und Praxis, Codes,
// and for a stored prescription Dokumentation with the doctor
// consultations, the treatment abort and the video-therapy switch). It also
// watches the editor's discard warning: at most one question at a time,
// reset when it closes. The appointment page's prescription tab embeds it
// with its own editor. (An interim form: the paper-like sheet replaces its
// groups later.) UI thread only.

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

struct PrescriptionOverviewOptions {
  // The page's scan flow; none: the cards offer no scan.
  std::function<void()> onScan;
  PrescriptionCardOptions cards;
  bool showValuesCard = true;
};

class PrescriptionOverviewForm : public QWidget {
  Q_OBJECT
 public:
  PrescriptionOverviewForm(PrescriptionDetailCubit& cubit, PrescriptionOverviewOptions options = {},
                           QWidget* parent = nullptr);
  ~PrescriptionOverviewForm() override;

  ui::FormTextField* textField(RxField key) const { return fields_.value(int(key)); }
  QList<RemedyRow*> remedyRows() const { return remedies_; }
  TherapyFrequencyPicker* frequencyPicker() const { return frequency_; }
  PrescriptionCompletenessCard* completenessCard() const { return completeness_; }
  PrescriptionValuesCard* valuesCard() const { return values_; }
  QWidget* addRemedyButton() const { return addRemedy_; }
  ui::AppDialog* warningDialog() const { return warning_; }
  QWidget* group(const QString& title) const { return groups_.value(title); }

  void focusField(RxField key);
  ui::AppDialog* openTreatmentPicker();
  ui::AppDialog* openDoctorConsult(DoctorConsultKind kind);
  ui::AppDialog* openTreatmentAbort();
  // Follows the editor: rebuilds the form when its shape changed, and asks
  // the discard question of a raised warning.
  void refresh();

 private:
  QString shapeKey() const;
  void rebuildForm();
  void watchDiscardWarning();
  QWidget* addGroup(const QString& title);

  PrescriptionDetailCubit& cubit_;
  PrescriptionOverviewOptions options_;
  QVBoxLayout* column_ = nullptr;
  PrescriptionCompletenessCard* completeness_ = nullptr;
  PrescriptionValuesCard* values_ = nullptr;
  QWidget* form_ = nullptr;
  QHash<int, ui::FormTextField*> fields_;
  QHash<QString, QWidget*> groups_;
  QList<RemedyRow*> remedies_;
  TherapyFrequencyPicker* frequency_ = nullptr;
  QWidget* addRemedy_ = nullptr;
  QPointer<ui::AppDialog> warning_;
  QString shape_;
};

}  // namespace tolvane
