/*
 * Turns the editor's current state into the sections and cells that a prescription sheet draws.
 * sheetInputOf takes one snapshot of the view model, sheetSections passes it to the builder of the
 * chosen layout, and the builder assembles cell records from the small factory functions. A
 * record's value and visibility functions capture nothing and work from the snapshot they are
 * handed, so a record holds no data of the prescription itself. Visibility is settled while the
 * sections are built, the shown value only when a record's value function is called. The text
 * helpers at the end do the joining and formatting that cells and stamp need.
 */
#include "prescriptions/form/sheet/SheetCells.h"

#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/Money.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "ui/feedback/TextController.h"
#include "ui/paper/PaperRows.h"

namespace tolvane::sheet {

namespace {

using Field = PrescriptionRequiredField;

// For cells with a single text: the other parts of the value stay empty, so neither address lines
// nor a note appear.
SheetCellValue plain(const QString& v) { return SheetCellValue{v, {}, {}}; }

// An unset date becomes an empty string, so date cells report "nothing entered" the same way as
// text cells do.
QString dayText(const std::optional<DateTime>& d) { return d ? formatDate(*d) : QString(); }

// A prescription whose form type is not chosen yet counts as an ICD form, so the ICD-10 cell is
// there from the start and goes away only once a form type outside these three is picked.
bool isIcdForm(const SheetInput& in) {
  const auto t = in.state.formType;
  return !t || *t == PrescriptionFormType::statutory || *t == PrescriptionFormType::statutoryBlanko ||
         *t == PrescriptionFormType::dischargeManagement;
}

// An unset form type compares unequal to the enum value, so this is false until the type is
// chosen.
bool isBg(const SheetInput& in) { return in.state.formType == PrescriptionFormType::professionalAssociation; }

// ---- the cells, each one record

SheetCellRecord payerKindCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("payer-kind");
  c.label = QStringLiteral("Krankenkasse bzw. Kostenträger");
  c.value = [](const SheetInput& in) {
    return plain(in.state.insuranceType ? insuranceTypeLabel(*in.state.insuranceType) : QString());
  };
  c.missingKey = Field::insuranceType;
  c.editor = SheetEditor::choice;
  return c;
}

SheetCellRecord insurerCell(const QString& label, int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("insurer");
  c.label = label;
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::insuranceCompany)); };
  c.missingKey = Field::insuranceCompany;
  c.focus = RxField::insuranceCompany;
  c.span = span;
  return c;
}

SheetCellRecord accidentInsurerCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("accident-insurer");
  c.label = QStringLiteral("Berufsgenossenschaft");
  c.value = [](const SheetInput& in) {
    // The check that the insurer has an id comes first because two empty optionals compare equal:
    // without it, an insurer lacking an id would be shown as the chosen one while nothing is
    // chosen. An id that is not in the list gives an empty value.
    for (const AccidentInsurer& a : in.state.accidentInsurers)
      if (a.id && a.id == in.state.accidentInsurerId) return plain(accidentInsurerLabel(a));
    return plain(QString());
  };
  c.editor = SheetEditor::picker;
  return c;
}

// One cell stands for two text fields: the value joins both, the single required-field key covers
// both, and focus goes to the last name.
SheetCellRecord nameCell(int span, bool large) {
  SheetCellRecord c;
  c.id = QStringLiteral("patient-name");
  c.label = QStringLiteral("Name, Vorname des Versicherten");
  c.value = [](const SheetInput& in) {
    return plain(holderName(in.text(RxField::lastName), in.text(RxField::firstName)));
  };
  c.missingKey = Field::patientName;
  c.editor = SheetEditor::namePair;
  c.focus = RxField::lastName;
  c.span = span;
  c.large = large;
  return c;
}

SheetCellRecord birthDateCell(int span, bool large) {
  SheetCellRecord c;
  c.id = QStringLiteral("birth-date");
  c.label = QStringLiteral("geb. am");
  c.value = [](const SheetInput& in) { return plain(dayText(in.state.birthDate)); };
  c.missingKey = Field::birthDate;
  c.editor = SheetEditor::date;
  c.span = span;
  c.large = large;
  return c;
}

SheetCellRecord addressCell(int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("address");
  c.label = QStringLiteral("Anschrift");
  c.value = [](const SheetInput& in) {
    SheetCellValue v;
    // The address goes into the lines and the value string stays empty, so code that asks whether
    // this cell is filled has to look at both, as alerting() does.
    v.lines = addressLines(in.text(RxField::patientStreet), in.text(RxField::patientHouseNumber),
                           in.text(RxField::patientZipCode), in.text(RxField::patientCity));
    return v;
  };
  c.missingKey = Field::patientAddress;
  c.editor = SheetEditor::address;
  c.focus = RxField::patientStreet;
  c.span = span;
  return c;
}

SheetCellRecord payerIkCell(int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("payer-ik");
  c.label = QStringLiteral("Kostenträgerkennung");
  // The number comes from the state and not from the snapshot's texts, which are already trimmed,
  // so it is trimmed here.
  c.value = [](const SheetInput& in) { return plain(in.state.insurerIk.value_or(QString()).trimmed()); };
  c.editor = SheetEditor::picker;
  c.span = span;
  return c;
}

SheetCellRecord insuranceNumberCell(int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("insurance-number");
  c.label = QStringLiteral("Versicherten-Nr.");
  // The prescription keeps no insurance number: read mode shows the
  // patient's, the editor the form's field that the save writes back.
  c.value = [](const SheetInput& in) {
    return plain(in.edit() ? in.text(RxField::insuranceNumber) : in.patientInsuranceNumber);
  };
  c.focus = RxField::insuranceNumber;
  c.span = span;
  return c;
}

SheetCellRecord insuredStatusCell(int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("insured-status");
  c.label = QStringLiteral("Status");
  c.value = [](const SheetInput& in) {
    // A status set on the prescription wins; otherwise the patient's stored text is shown as it
    // is, without going through label().
    return plain(in.state.insuredStatus ? label(*in.state.insuredStatus) : in.patientInsuredStatus);
  };
  c.editor = SheetEditor::choice;
  c.span = span;
  return c;
}

SheetCellRecord bsnrCell(int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("bsnr");
  c.label = QStringLiteral("Betriebsstätten-Nr.");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::doctorBsnr)); };
  c.missingKey = Field::gkvBsnr;
  c.editor = SheetEditor::digits;
  c.focus = RxField::doctorBsnr;
  c.span = span;
  return c;
}

// The type is a parameter because label and editor are fixed when the record is made, not when it
// is read. Only the Bundeswehr form takes free text here; the others, an unset type included, get
// the digits editor.
SheetCellRecord doctorNumberCell(int span, std::optional<PrescriptionFormType> type) {
  SheetCellRecord c;
  c.id = QStringLiteral("doctor-number");
  c.label = doctorNumberLabel(type);
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::doctorLanr)); };
  c.missingKey = Field::gkvLanr;
  c.editor = type == PrescriptionFormType::bundeswehr ? SheetEditor::text : SheetEditor::digits;
  c.focus = RxField::doctorLanr;
  c.span = span;
  return c;
}

SheetCellRecord dateCell(const QString& label, int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("date");
  c.label = label;
  c.value = [](const SheetInput& in) { return plain(dayText(in.state.date)); };
  c.missingKey = Field::date;
  c.editor = SheetEditor::date;
  c.span = span;
  return c;
}

// With always set, no visibility function is installed and the cell keeps its place even without a
// date; otherwise it follows the snapshot's showsValidUntil.
SheetCellRecord validUntilCell(int span, bool always) {
  SheetCellRecord c;
  c.id = QStringLiteral("valid-until");
  c.label = QStringLiteral("Gültig bis");
  c.value = [](const SheetInput& in) {
    SheetCellValue v = plain(dayText(in.validUntil));
    // The note marks a date that was worked out and not entered. It needs a date to refer to, so
    // an empty cell carries no note.
    if (in.validUntilDerived && !v.value.isEmpty()) v.note = QStringLiteral("abgeleitet");
    return v;
  };
  c.editor = SheetEditor::date;
  c.span = span;
  if (!always) c.visible = [](const SheetInput& in) { return in.showsValidUntil; };
  return c;
}

SheetCellRecord appointmentsCell(int span) {
  SheetCellRecord c;
  c.id = QStringLiteral("appointments");
  c.label = QStringLiteral("Anzahl Termine");
  c.value = [](const SheetInput& in) {
    SheetCellValue v;
    // The count is optional and is read only when present; zero is a count like any other and
    // shows as "0", while no count leaves the cell empty.
    if (in.appointments.shown) v.value = QString::number(*in.appointments.shown);
    if (in.appointments.fromRemedies) v.note = QStringLiteral("aus Rp.");
    return v;
  };
  c.missingKey = Field::numberOfAppointments;
  c.editor = SheetEditor::digits;
  c.focus = RxField::numberOfAppointments;
  c.span = span;
  return c;
}

SheetCellRecord unitsCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("units");
  c.label = QStringLiteral("Einheiten je Termin");
  c.value = [](const SheetInput& in) { return plain(unitsPerAppointmentShown(in.unitsShown)); };
  c.editor = SheetEditor::choice;
  c.tappable = false;
  c.visible = [](const SheetInput& in) { return in.physiotherapyOrNone(); };
  return c;
}

SheetCellRecord therapyTypeCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("therapy-type");
  c.label = QStringLiteral("Therapieart");
  c.value = [](const SheetInput& in) {
    // An unset therapy type is displayed as physiotherapy. This is a display default only: the
    // state stays unset.
    return plain(label(in.state.therapyType.value_or(AppointmentType::physiotherapie)));
  };
  c.editor = SheetEditor::choice;
  c.tappable = false;
  return c;
}

SheetCellRecord accidentDateCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("accident-date");
  c.label = QStringLiteral("Unfalltag");
  c.value = [](const SheetInput& in) { return plain(dayText(in.state.accidentDate)); };
  c.editor = SheetEditor::date;
  c.visible = isBg;
  return c;
}

SheetCellRecord caseNumberCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("case-number");
  c.label = QStringLiteral("Aktenzeichen");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::caseNumber)); };
  c.focus = RxField::caseNumber;
  c.visible = isBg;
  return c;
}

SheetCellRecord diagnosisCell(const QString& label) {
  SheetCellRecord c;
  c.id = QStringLiteral("diagnosis");
  c.label = label;
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::diagnosis)); };
  c.missingKey = Field::diagnosis;
  c.editor = SheetEditor::multiLine;
  c.focus = RxField::diagnosis;
  return c;
}

SheetCellRecord icd10Cell() {
  SheetCellRecord c;
  c.id = QStringLiteral("icd10");
  c.label = QStringLiteral("ICD-10-Code");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::icd10Code)); };
  c.missingKey = Field::gkvIcd10;
  c.focus = RxField::icd10Code;
  c.visible = isIcdForm;
  return c;
}

SheetCellRecord diagnosisGroupCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("diagnosis-group");
  // The line break is part of the label, so the word splits after its hyphen at any cell width.
  c.label = QStringLiteral("Diagnose-\ngruppe");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::indicationKey)); };
  c.missingKey = Field::gkvDiagnosisGroup;
  c.input = RxField::indicationKey;  // its add link enters edit mode without a focus target
  return c;
}

SheetCellRecord categoryCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("category");
  c.label = QStringLiteral("Verordnungsart");
  c.value = [](const SheetInput& in) {
    // The category is taken from the form rules' key, not from a field of the state directly. A
    // key that does not parse leaves the cell empty instead of showing the raw key.
    const auto category = parseCategory(rxform::prescriptionCategoryKey(in.state));
    return plain(category ? categoryLabel(*category) : QString());
  };
  c.missingKey = Field::gkvPrescriptionCategory;
  c.editor = SheetEditor::choice;
  return c;
}

SheetCellRecord interruptionCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("interruption");
  c.label = QStringLiteral("Unterbrechung");
  c.value = [](const SheetInput& in) {
    const auto mark = parseInterruptionMark(in.state.interruptionMark);
    return plain(mark ? interruptionLabel(mark) : QString());
  };
  c.editor = SheetEditor::choice;
  return c;
}

SheetCellRecord approvalMarkCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("approval-mark");
  c.label = QStringLiteral("Genehmigungskennzeichen");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::approvalMark)); };
  c.focus = RxField::approvalMark;
  return c;
}

SheetCellRecord approvalDateCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("approval-date");
  c.label = QStringLiteral("Genehmigt am");
  c.value = [](const SheetInput& in) { return plain(dayText(in.state.approvalDate)); };
  c.editor = SheetEditor::date;
  // Either half of the approval is enough to show the date: a mark without a date offers the place
  // to enter one, and a date without a mark stays visible instead of being hidden in the data.
  c.visible = [](const SheetInput& in) {
    return !in.text(RxField::approvalMark).isEmpty() || in.state.approvalDate.has_value();
  };
  return c;
}

SheetCellRecord selfPayCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("self-pay-extra");
  c.label = QStringLiteral("Zusatzleistung (Selbstzahler)");
  c.value = [](const SheetInput& in) {
    return plain(selfPayExtraValue(in.state.allTreatments, in.state.selfPayTreatmentId, in.state.selfPayCount));
  };
  c.editor = SheetEditor::selfPay;
  // Fills a whole row of the three-column "further" grid; the two numbers have to change together.
  c.span = 3;
  return c;
}

SheetCellRecord personnelNumberCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("personnel-number");
  c.label = QStringLiteral("Personenkennziffer");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::personnelNumber)); };
  c.focus = RxField::personnelNumber;
  c.span = 2;
  return c;
}

SheetCellRecord therapyGoalsCell() {
  SheetCellRecord c;
  c.id = QStringLiteral("therapy-goals");
  c.label = QStringLiteral("Therapieziele");
  c.value = [](const SheetInput& in) { return plain(in.text(RxField::therapyGoals)); };
  c.editor = SheetEditor::multiLine;
  return c;
}

// Hidden cells are left out of the list altogether, so the following cells move up; the order of
// the rest is kept.
QList<SheetCellRecord> shown(const SheetInput& in, const QList<SheetCellRecord>& cells) {
  QList<SheetCellRecord> out;
  for (const SheetCellRecord& c : cells)
    if (c.shownFor(in)) out << c;
  return out;
}

// The cells are filtered here, so builders can list conditional cells unconditionally. A grid
// whose cells are all hidden is still returned, with an empty cell list.
SheetSection grid(const SheetInput& in, const QString& id, int columns, const QList<SheetCellRecord>& cells) {
  SheetSection s;
  s.id = id;
  s.columns = columns;
  s.cells = shown(in, cells);
  return s;
}

// Carries nothing but its id, by which the content has to be chosen; it has no cells to draw from.
SheetSection plainSection(const QString& id) {
  SheetSection s;
  s.id = id;
  return s;
}

// Only names the right-hand section by its id, so the builder must still add that section to its
// list. On a narrow sheet the section comes back unchanged and the two simply follow each other.
// The ratios are relative parts: 150 to 100 gives the left side 150 of 250, or 60 percent.
SheetSection beside(SheetSection s, bool wide, const QString& right, int left, int rightRatio) {
  if (!wide) return s;
  s.beside = right;
  s.ratioLeft = left;
  s.ratioRight = rightRatio;
  return s;
}

QList<SheetSection> genericSections(const SheetInput& in, bool wide) {
  QList<SheetSection> out;
  QList<SheetCellRecord> top{payerKindCell()};
  // Accident insurance forms name their insurer from a list, the others as text; exactly one of
  // the two cells is used. Either takes one column, so the two-column rows come out full: payer
  // kind and insurer, the name over both, then birth date and address.
  top << (isBg(in) ? accidentInsurerCell() : insurerCell(QStringLiteral("Versicherung"), 1));
  top << nameCell(2, false) << birthDateCell(1, false) << addressCell(1);
  out << beside(grid(in, QStringLiteral("generic-cells"), 2, top), wide, QStringLiteral("generic-cards"), 135, 100);
  SheetCellRecord validUntil = validUntilCell(2, false);
  // Accident date and case number remove themselves unless the form is an accident insurance one,
  // so they need no condition here.
  out << grid(in, QStringLiteral("generic-cards"), 2,
              {dateCell(QStringLiteral("Rezeptdatum"), 1), therapyTypeCell(), unitsCell(), appointmentsCell(1),
               validUntil, accidentDateCell(), caseNumberCell()});
  SheetSection prescription = grid(in, QStringLiteral("prescription"), 1, {diagnosisCell(QStringLiteral("Befund"))});
  out << beside(prescription, wide, QStringLiteral("stamp"), 135, 100);
  out << plainSection(QStringLiteral("stamp"));
  return out;
}

QList<SheetSection> muster13Sections(const SheetInput& in, bool wide) {
  QList<SheetSection> out;
  out << plainSection(QStringLiteral("marks"));
  const auto type = in.state.formType;
  const QString insurerLabel = QStringLiteral("Krankenkasse bzw. Kostenträger");
  SheetSection cells;
  // Both variants hold the same ten cells, with spans that fill each row. Wide, of six columns: 6,
  // 4+2, 6, 2+2+2, 2+2+2. Narrow, of two: 2, 2, 1+1, 2, 2, 1+1, 1+1, for which the date moves up
  // next to the birth date. None of these cells is conditional; making one so, or changing a span,
  // leaves a gap in its row.
  if (wide)
    cells = grid(in, QStringLiteral("m13-cells"), 6,
                 {insurerCell(insurerLabel, 6), nameCell(4, true), birthDateCell(2, true), addressCell(6),
                  payerIkCell(2), insuranceNumberCell(2), insuredStatusCell(2), bsnrCell(2), doctorNumberCell(2, type),
                  dateCell(QStringLiteral("Datum"), 2)});
  else
    cells = grid(in, QStringLiteral("m13-cells"), 2,
                 {insurerCell(insurerLabel, 2), nameCell(2, true), birthDateCell(1, true),
                  dateCell(QStringLiteral("Datum"), 1), addressCell(2), payerIkCell(2), insuranceNumberCell(1),
                  insuredStatusCell(1), bsnrCell(1), doctorNumberCell(1, type)});
  out << beside(cells, wide, QStringLiteral("title"), 150, 100);
  out << plainSection(QStringLiteral("title"));
  // The ICD-10 cell still depends on the form type, not on the layout, so it can be absent here.
  out << grid(in, QStringLiteral("diagnosis"), 1,
              {icd10Cell(), diagnosisCell(QStringLiteral("Diagnose im Klartext")), diagnosisGroupCell()});
  out << plainSection(QStringLiteral("remedies"));
  SheetCellRecord validUntil = validUntilCell(1, false);
  out << grid(in, QStringLiteral("remedy-cards"), wide ? 3 : 2, {validUntil, unitsCell(), appointmentsCell(1)});
  // The first three cells fill a row; the approval date comes and goes on the next one, and the
  // self-pay cell takes a full row of its own.
  QList<SheetCellRecord> further{categoryCell(), interruptionCell(), approvalMarkCell(), approvalDateCell(),
                               selfPayCell()};
  out << beside(grid(in, QStringLiteral("further"), 3, further), wide, QStringLiteral("stamp"), 150, 100);
  out << plainSection(QStringLiteral("stamp"));
  out << plainSection(QStringLiteral("footer"));
  return out;
}

QList<SheetSection> bundeswehrSections(const SheetInput& in, bool wide) {
  QList<SheetSection> out;
  // Half of the grid's columns, two of four or one of two, so that the prescription date and the
  // valid-until date share one row. The latter is always shown here, which keeps that row full.
  const int half = wide ? 2 : 1;
  // The data column (its grid, the kind row, the urgent tile and the injury
  // question) beside the title block, or below it on a narrow sheet.
  if (!wide) out << plainSection(QStringLiteral("title"));
  out << beside(grid(in, QStringLiteral("bw-data"), wide ? 4 : 2,
                     {personnelNumberCell(), nameCell(2, false), dateCell(QStringLiteral("Verordnungsdatum"), half),
                      validUntilCell(half, true)}),
                wide, QStringLiteral("title"), 150, 100);
  // The counterpart of the narrow case above: exactly one of the two conditions holds, so the
  // title is listed once. Wide, it follows the section that names it as its neighbour.
  if (wide) out << plainSection(QStringLiteral("title"));
  out << plainSection(QStringLiteral("bw-kinds"));
  out << plainSection(QStringLiteral("urgent"));
  out << plainSection(QStringLiteral("bw-injury"));
  out << plainSection(QStringLiteral("remedies"));
  // There is no valid-until cell here, unlike on the Muster 13 sheet, because the data grid above
  // already holds it.
  out << grid(in, QStringLiteral("remedy-cards"), wide ? 3 : 2, {unitsCell(), appointmentsCell(1)});
  out << grid(in, QStringLiteral("diagnosis"), 1, {diagnosisCell(QStringLiteral("Diagnose im Klartext"))});
  out << grid(in, QStringLiteral("goals"), 1, {therapyGoalsCell()});
  out << beside(grid(in, QStringLiteral("bw-note"), 2, {doctorNumberCell(2, PrescriptionFormType::bundeswehr)}), wide,
                QStringLiteral("stamp"), 150, 100);
  out << plainSection(QStringLiteral("stamp"));
  out << plainSection(QStringLiteral("footer"));
  return out;
}

}  // namespace

// Two things must come together: the draft lacks the required field, and the cell's own content
// counts as missing. A cell without a key, such as the payer's IK, never alerts, however empty it
// is.
bool SheetCellRecord::alerting(const SheetInput& in) const {
  if (!missingKey || !in.missing.contains(*missingKey)) return false;
  const SheetCellValue v = value(in);
  return ui::paperCellMissing(v.value, v.lines, false);
}

QSet<PrescriptionRequiredField> missingRequiredFields(const PrescriptionDetailViewModel& viewModel) {
  return viewModel.missingFieldsOfDraft();
}

// Later steps read what earlier ones stored: the layout needs the statutory flag, and the
// appointment count needs the trimmed texts. Keep that order when adding fields.
SheetInput sheetInputOf(const PrescriptionDetailViewModel& viewModel) {
  SheetInput in;
  in.state = viewModel.state();
  // Trimming once here lets the cells test isEmpty() directly: a field with only blanks counts as
  // empty. The cast relies on the field enum running from 0 without gaps up to kRxFieldCount.
  for (int i = 0; i < kRxFieldCount; ++i) in.texts[std::size_t(i)] = viewModel.text(RxField(i)).trimmed();
  in.missing = missingRequiredFields(viewModel);
  const PrescriptionEditorState& s = in.state;
  in.statutoryForm = usesStatutoryForm(s.gkvEnabled, s.formType, s.insuranceType);
  in.layout = sheetLayoutFor(s.formType, in.statutoryForm);
  in.showsTherapyTypeChoice = viewModel.showTherapyTypeChoice();
  in.therapyTypes = viewModel.selectableTherapyTypes();
  in.unitsShown = viewModel.unitsPerAppointmentShown();
  in.validUntil = viewModel.validUntilShown();
  // A date is shown although the state has none of its own, so it must have been derived. An
  // entered date makes this false, and so does having no date at all.
  in.validUntilDerived = in.validUntil && !s.validUntil;
  in.showsValidUntil = viewModel.showsValidUntil();
  // Null while there is no stored prescription; the call below guards the orphan check with it and
  // passes its absence on as a separate flag.
  const Prescription* shownRow = s.prescription ? s.prescription->prescription.get() : nullptr;
  in.appointments = appointmentCountOf(shownRow && isOrphanPrescription(*shownRow), !shownRow, s.treatmentsTouched,
                                       in.text(RxField::numberOfAppointments), s.selectedTreatments,
                                       s.selectedTreatmentCounts);
  // A missing office and an office without an IK both end as an empty string, so readers need only
  // one check.
  in.officeIk = s.office ? s.office->ik.value_or(QString()).trimmed() : QString();
  if (s.patient) {
    in.patientInsuranceNumber = s.patient->patient.insuranceNumber.value_or(QString()).trimmed();
    in.patientInsuredStatus = s.patient->patient.insuredStatus.value_or(QString()).trimmed();
  }
  return in;
}

QList<SheetSection> sheetSections(const SheetInput& in, bool wide) {
  // There is no default case, so a compiler that checks enum switches can point out a newly added
  // layout. The empty list after it covers only values outside the enum.
  switch (in.layout) {
    case SheetLayout::generic: return genericSections(in, wide);
    case SheetLayout::muster13: return muster13Sections(in, wide);
    case SheetLayout::bundeswehr: return bundeswehrSections(in, wide);
  }
  return {};
}

// Builds the whole sheet's sections anew to find one, so avoid calling it in a loop. An id that
// belongs to another layout gives nullopt: "bw-kinds" exists only on the Bundeswehr sheet.
std::optional<SheetSection> sheetSection(const SheetInput& in, bool wide, const QString& id) {
  for (const SheetSection& s : sheetSections(in, wide))
    if (s.id == id) return s;
  return std::nullopt;
}

QStringList doctorStampLines(const SheetInput& in) {
  QStringList out;
  // Drops blank lines, so the stamp has no gaps where doctor or office details are absent.
  const auto add = [&out](const QString& line) {
    if (!line.trimmed().isEmpty()) out << line.trimmed();
  };
  add(in.text(RxField::doctor));
  add(in.text(RxField::additionalDoctor));
  add(in.text(RxField::officeName));
  // The outer trim removes the joining blank when one half is empty: no street and number "5"
  // gives "5".
  add((in.text(RxField::officeStreet) + QLatin1Char(' ') + in.text(RxField::officeHouseNumber)).trimmed());
  add((in.text(RxField::officeZipCode) + QLatin1Char(' ') + in.text(RxField::officeCity)).trimmed());
  // Phone and fax need their own check: with the prefix the line is no longer blank, so add()
  // alone would let a bare "Tel." through.
  if (!in.text(RxField::officePhone).isEmpty()) add(QStringLiteral("Tel. ") + in.text(RxField::officePhone));
  if (!in.text(RxField::officeFax).isEmpty()) add(QStringLiteral("Fax ") + in.text(RxField::officeFax));
  return out;
}

// Gives at most two lines, and an empty list when all four parts are blank. Street "Ringweg",
// number "5", no zip code and city "Ulm" give "Ringweg 5" and "Ulm".
QStringList addressLines(const QString& street, const QString& number, const QString& zip, const QString& city) {
  QStringList out;
  const QString first = (street.trimmed() + QLatin1Char(' ') + number.trimmed()).trimmed();
  const QString second = (zip.trimmed() + QLatin1Char(' ') + city.trimmed()).trimmed();
  if (!first.isEmpty()) out << first;
  if (!second.isEmpty()) out << second;
  return out;
}

// Joins only the parts that are filled, so a lone name gets no stray comma: "Muster" and "Anna"
// give "Muster, Anna", "Muster" alone stays "Muster".
QString holderName(const QString& lastName, const QString& firstName) {
  QStringList parts;
  if (!lastName.trimmed().isEmpty()) parts << lastName.trimmed();
  if (!firstName.trimmed().isEmpty()) parts << firstName.trimmed();
  return parts.join(QStringLiteral(", "));
}

// Empty when nothing is chosen, and also when the chosen id is not in the list. The caller has to
// pass the list with deleted treatments still in it, or the notice for those cannot appear.
QString selfPayExtraValue(const QList<Treatment>& treatments, std::optional<qint64> id, std::optional<qint64> count) {
  if (!id) return {};
  for (const Treatment& t : treatments) {
    if (t.id != id) continue;
    // A deleted treatment shows its name with a request to choose again, and neither count nor
    // price.
    if (t.deleted) return t.name + QStringLiteral(" · nicht mehr in der Preisliste — bitte neu wählen");
    // The self-pay price comes first, the regular price is the fallback. The amount is for one
    // unit and is not multiplied: at 2500 cents and a count of 3, the text has "3×" followed by
    // the formatted 2500 cents. An unset count shows as 1.
    const qint64 cents = t.selfPayPriceCents.value_or(t.priceCents);
    return t.name + QStringLiteral(" · ") + QString::number(count.value_or(1)) + QStringLiteral("× · ") +
           formatEuroCents(cents);
  }
  return {};
}

}  // namespace tolvane::sheet
