#pragma once
// The prescription as a paper-like sheet: the header strip with the type
// header, the form-type note, and the sections of the layout the editor's
// values choose (SheetCells.h), wide or narrow by the width it is given,
// beside or above the page's side panels. It reads every value from the
// editor and writes every change through its setters; it owns no text and
// no focus target of its own (its inputs are bound to the editor's text
// fields). It rebuilds when what it shows changes; while editing, typing
// alone does not rebuild it. UI thread only.

#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/form/sheet/SheetCells.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QVBoxLayout;

namespace tolvane::ui {
class AppDialog;
class FormTextField;
}  // namespace tolvane::ui

namespace tolvane {

class RemedyRow;
class PrescriptionTreatmentsSection;
class TherapyFrequencyPicker;

namespace sheet {

struct PrescriptionSheetOptions {
  std::function<void()> onScan;  // the page's scan flow; none: no scan chip
  bool showsCoPaymentPill = false;
  QList<QWidget*> sidePanels;  // the sheet takes them
};

// "Rezepttyp", "Rezeptart" and the co-payment pill of the header strip.
class PrescriptionTypeHeader : public QWidget {
  Q_OBJECT
 public:
  PrescriptionTypeHeader(PrescriptionDetailViewModel& viewModel, bool showsCoPaymentPill, QWidget* parent = nullptr);
  QWidget* therapyTypeChoice() const { return therapy_; }
  QWidget* formTypeChoice() const { return formType_; }
  QWidget* pill() const { return pill_; }

 private:
  QWidget* therapy_ = nullptr;
  QWidget* formType_ = nullptr;
  QWidget* pill_ = nullptr;
};

class PrescriptionSheet : public QWidget {
  Q_OBJECT
 public:
  PrescriptionSheet(PrescriptionDetailViewModel& viewModel, PrescriptionSheetOptions options, QWidget* parent = nullptr);
  ~PrescriptionSheet() override;

  SheetLayout layout() const { return layout_; }
  SheetPlacement placement() const { return placement_; }
  QWidget* body() const { return body_; }
  // The cell of a record by its id ("sheet-cell-" + id), or null.
  QWidget* cell(const QString& id) const;
  // The text input bound to one of the editor's fields, or null.
  ui::FormTextField* textField(RxField key) const { return fields_.value(int(key)); }
  QList<RemedyRow*> remedyRows() const { return remedies_; }
  TherapyFrequencyPicker* frequencyPicker() const { return frequency_; }
  // The treatments section's picker field while editing, else null.
  QWidget* addRemedyButton() const { return addRemedy_; }
  // "Behandlungen" while editing, else null.
  PrescriptionTreatmentsSection* treatmentsSection() const { return treatments_; }
  int rebuildCount() const { return rebuilds_; }

  void focusField(RxField key);
  // What a tap on a cell does: edit mode (refused when billed), then the
  // cell's input gets the focus after the frame.
  void tapCell(const SheetCellRecord& cell);
  // The picker's dialog as a tap on the field opens it (editing only).
  ui::AppDialog* openTreatmentPicker();
  // Follows the editor: rebuilds when what the sheet shows changed.
  void refresh();
  // Lays the sheet out for an available width (the page's width; called by
  // resizing too).
  void placeFor(int availableWidth);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  bool needsRebuild(const SheetInput& in) const;
  // The menu or date picker of one of the sheet's inputs that is open now,
  // if any.
  QObject* openChooserOfInput() const;
  void rebuild(const SheetInput& in);
  void arrange();
  QWidget* buildBody(const SheetInput& in);
  QWidget* buildSection(const SheetInput& in, const SheetSection& section, QWidget* parent);
  void fillDiagnosis(const SheetInput& in, const SheetSection& section, QWidget* w, QVBoxLayout* l);
  QWidget* buildGrid(const SheetInput& in, const SheetSection& section, bool boxed, QWidget* parent);
  QWidget* buildCell(const SheetInput& in, const SheetCellRecord& record, QWidget* parent);
  QWidget* editorFor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent);
  QWidget* dateEditorFor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent);
  QWidget* choiceEditorFor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent);
  QWidget* addressEditor(const SheetInput& in, QWidget* parent);
  QWidget* selfPayEditor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent);
  ui::FormTextField* textEditor(RxField key, const QString& label, QWidget* parent, int minLines = 1,
                                int maxLines = 1, std::optional<QString> hint = std::nullopt);
  QWidget* buildHeader(const SheetInput& in, QWidget* parent);
  QWidget* buildMarks(const SheetInput& in, QWidget* parent);
  QWidget* buildTitle(const SheetInput& in, QWidget* parent);
  QWidget* buildRemedies(const SheetInput& in, QWidget* parent);
  QWidget* buildUrgent(const SheetInput& in, QWidget* parent);
  QWidget* buildProviderIk(const SheetInput& in, QWidget* parent);
  QWidget* buildStamp(const SheetInput& in, QWidget* parent);
  QWidget* buildKinds(const SheetInput& in, QWidget* parent);
  QWidget* buildInjury(const SheetInput& in, QWidget* parent);
  QWidget* buildNoteTile(const SheetInput& in, QWidget* parent);
  QWidget* tileRow(QList<QWidget*> tiles, int minItemWidth, QWidget* parent);
  // The labelled pickers of the accident insurer and of the payer's IK.
  QWidget* accidentInsurerField(QWidget* parent);
  QWidget* payerField(QWidget* parent);

  PrescriptionDetailViewModel& viewModel_;
  PrescriptionSheetOptions options_;
  QBoxLayout* outer_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* panels_ = nullptr;
  SheetLayout layout_ = SheetLayout::generic;
  SheetPlacement placement_;
  int availableWidth_ = 0;
  // What the last build showed (see needsRebuild).
  std::optional<PrescriptionEditorState> shownState_;
  std::array<QString, kRxFieldCount> shownTexts_{};
  bool shownWide_ = false;
  QHash<int, ui::FormTextField*> fields_;
  QList<RemedyRow*> remedies_;
  TherapyFrequencyPicker* frequency_ = nullptr;
  QWidget* addRemedy_ = nullptr;
  PrescriptionTreatmentsSection* treatments_ = nullptr;  // while editing
  int rebuilds_ = 0;
  bool building_ = false;
  bool refreshAfterChooser_ = false;
};

}  // namespace sheet
}  // namespace tolvane
