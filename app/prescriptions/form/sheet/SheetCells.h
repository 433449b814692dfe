#pragma once
// The prescription sheet described as data: a snapshot of what the editor
// holds (`SheetInput`), the cells of each layout as records (label, value
// over the snapshot, missing key, editor kind, focus target, span,
// visibility) and the sections of each layout in their order, wide and
// narrow. The widgets only draw these records and call the editor's
// setters; everything here is testable without a window.

#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/form/sheet/SheetRules.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace tolvane::sheet {

// What the sheet shows, read once per rebuild. Texts are trimmed.
struct SheetInput {
  PrescriptionEditorState state;
  std::array<QString, kRxFieldCount> texts{};
  QSet<PrescriptionRequiredField> missing;
  bool statutoryForm = false;
  SheetLayout layout = SheetLayout::generic;
  bool showsTherapyTypeChoice = false;
  QList<AppointmentType> therapyTypes;
  int unitsShown = 1;
  std::optional<DateTime> validUntil;  // stored, else derived
  bool validUntilDerived = false;
  bool showsValidUntil = false;         // blank form or a stored date
  AppointmentCount appointments;
  QString officeIk;
  QString patientInsuranceNumber;
  QString patientInsuredStatus;  // the stored text

  const QString& text(RxField key) const { return texts[std::size_t(key)]; }
  bool edit() const { return state.prescriptionEditMode; }
  bool physiotherapyOrNone() const {
    return !state.therapyType || *state.therapyType == AppointmentType::physiotherapie;
  }
};

SheetInput sheetInputOf(const PrescriptionDetailViewModel& viewModel);
// The red frames: the editor's missing fields of the draft, so the sheet
// and the completeness card never disagree.
QSet<PrescriptionRequiredField> missingRequiredFields(const PrescriptionDetailViewModel& viewModel);

enum class SheetEditor {
  none,        // read-only (a value fixed on the sheet, or derived)
  text,        // a single-line text field on `focus`
  digits,      // a text field with the number keyboard, digits only
  multiLine,   // a text field of 2 to 4 lines
  choice,      // a choice field
  date,        // a date field
  picker,      // a search picker
  namePair,    // "Nachname" and "Vorname"
  address,     // "Straße", "Nr.", "PLZ", "Ort"
  selfPay,     // the extra and its count
};

struct SheetCellValue {
  QString value;
  QStringList lines;
  QString note;  // grey, after the value ("abgeleitet", "aus Rp.")
};

struct SheetCellRecord {
  QString id;  // the cell widget's objectName is "sheet-cell-" + id
  QString label;
  std::function<SheetCellValue(const SheetInput&)> value;
  std::optional<PrescriptionRequiredField> missingKey;
  SheetEditor editor = SheetEditor::text;
  std::optional<RxField> focus;  // the input a tap focuses; none: edit mode only
  std::optional<RxField> input;  // the text field a text editor binds; none: `focus`
  int span = 1;
  bool large = false;
  // A tap (or its "Hinzufügen") enters edit mode; false: editable only in
  // edit mode (therapy kind, units) or not at all.
  bool tappable = true;
  std::function<bool(const SheetInput&)> visible;  // none: always

  bool shownFor(const SheetInput& in) const { return !visible || visible(in); }
  // The cell is marked red: its key is missing and it is empty.
  bool alerting(const SheetInput& in) const;
};

// One section of a layout, in the order the sheet stands top to bottom.
// Grid sections carry their columns and the cells shown; `beside` names
// the section that stands to the right (wide only) with the proportion.
struct SheetSection {
  QString id;
  int columns = 0;  // 0: no cell grid
  QList<SheetCellRecord> cells;
  QString beside;
  int ratioLeft = 0;
  int ratioRight = 0;
};

// The sections of the layout the input chooses, only the cells shown.
QList<SheetSection> sheetSections(const SheetInput& in, bool wide);
// The same section by id; none when the layout has no such section.
std::optional<SheetSection> sheetSection(const SheetInput& in, bool wide, const QString& id);

// The lines of the doctor's stamp (doctor, further doctor, practice,
// street, place, "Tel. …", "Fax …"), blank ones left out.
QStringList doctorStampLines(const SheetInput& in);
// The patient address as up to two lines.
QStringList addressLines(const QString& street, const QString& number, const QString& zip, const QString& city);
// "Müller, Eva"; either part left out when empty.
QString holderName(const QString& lastName, const QString& firstName);
// The self-pay extra's value ("Fango · 2× · 12,50 €"; "… nicht mehr in der
// Preisliste — bitte neu wählen"; empty without one).
QString selfPayExtraValue(const QList<Treatment>& treatments, std::optional<qint64> id, std::optional<qint64> count);

}  // namespace tolvane::sheet
