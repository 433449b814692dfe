#pragma once
// "Behandlungen" of a prescription: while it is edited, the picker over the
// treatments that fit it (PrescriptionTreatments.h) and one count row per
// chosen treatment with its role; outside edit mode the chosen ones read
// only, or the empty field whose "Hinzufügen" starts editing. Everything it
// shows comes from PrescriptionDetailViewModel and every change goes back
// through its setters: the section keeps nothing of its own. Inside the
// paper sheet it is drawn without a card and without the list's caption.
// UI thread only.

#include "model/Catalogue.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tolvane::ui {
class AppDialog;
}  // namespace tolvane::ui

namespace tolvane {

class PrescriptionDetailViewModel;
class RemedyRow;

// The label of a treatment in the picker: "KG – Krankengymnastik", or the
// name alone when the short name is blank or the name itself (case ignored).
QString treatmentPickerLabel(const Treatment& treatment);
// The chip of a chosen treatment is its `treatmentDisplayName`: the short
// name, else the name.
// What the picker's search also looks at: the trimmed short name (when not
// blank) and the name.
QStringList treatmentSearchKeys(const Treatment& treatment);

// The selection without the row at `row`: with an id every treatment of
// that id goes (the same treatment chosen twice goes at once); a treatment
// without id only takes its own row.
QList<Treatment> selectionWithoutRow(const QList<Treatment>& selection, int row);

// What the section draws, by edit mode, place and selection.
struct TreatmentsSectionShape {
  enum class Head { addPrompt, caption, picker };
  Head head = Head::picker;
  bool pickerReadOnly = false;
  bool countList = false;
  bool operator==(const TreatmentsSectionShape&) const = default;
};
TreatmentsSectionShape treatmentsSectionShape(bool editing, bool insideSheet, int selectedCount);

inline const QString kTreatmentsSearchHint =
    QString::fromUtf8("Filtert die Behandlungen, die zu diesem Rezept passen, nach Name oder Kürzel (z. B. „KG“).");

// The rows under the picker: "Anzahl pro Behandlung" (outside the sheet),
// then one row per chosen treatment.
class TreatmentCountList : public QWidget {
  Q_OBJECT
 public:
  TreatmentCountList(PrescriptionDetailViewModel& viewModel, bool insideSheet, QWidget* parent = nullptr);
  const QList<RemedyRow*>& rows() const { return rows_; }
  QWidget* caption() const { return caption_; }  // null inside the sheet

 private:
  QList<RemedyRow*> rows_;
  QWidget* caption_ = nullptr;
};

struct PrescriptionTreatmentsSectionOptions {
  bool insideSheet = false;
  // Rebuild from the view model's changes. A host that rebuilds the section
  // itself on every change (the sheet) leaves this off.
  bool followsChanges = true;
};

class PrescriptionTreatmentsSection : public QWidget {
  Q_OBJECT
 public:
  PrescriptionTreatmentsSection(PrescriptionDetailViewModel& viewModel, PrescriptionTreatmentsSectionOptions options = {},
                                QWidget* parent = nullptr);

  TreatmentsSectionShape shape() const { return shape_; }
  // The picker's field (null unless the shape holds the picker).
  QWidget* picker() const { return picker_; }
  // The empty field with "Hinzufügen" (null unless shown).
  QWidget* addPrompt() const { return addPrompt_; }
  TreatmentCountList* countList() const { return countList_; }
  QList<RemedyRow*> rows() const;
  // Opens the picker's dialog as a tap on the field does; null when the
  // field is read-only or not shown.
  ui::AppDialog* openPicker();

 private:
  void refresh();
  void rebuild();
  QString shapeKey() const;

  PrescriptionDetailViewModel& viewModel_;
  PrescriptionTreatmentsSectionOptions options_;
  TreatmentsSectionShape shape_;
  QString shownKey_;
  QWidget* body_ = nullptr;
  QWidget* picker_ = nullptr;
  QWidget* addPrompt_ = nullptr;
  TreatmentCountList* countList_ = nullptr;
};

}  // namespace tolvane
