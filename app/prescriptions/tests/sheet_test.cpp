// The paper-like prescription sheet: its rules and cell tables without a
// window (layout choice, placement, sections and spans, the red frames
// against the completeness check, the statutory markings, type and payer),
// and the drawn sheet on a real editor (a tap starts editing in the tapped
// field, a choice reaches the editor, also one made in a menu or picker open
// while a list arrived, the IK chip's link, the billed lock).
#include "prescriptions/form/sheet/PrescriptionSheet.h"

#include "RxEditorSupport.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/form/sheet/SheetCells.h"
#include "prescriptions/form/sheet/SheetRules.h"
#include "prescriptions/form/sheet/SheetTiles.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/FormTextField.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/fields/ValueFields.h"
#include "ui/fields/SelectField.h"
#include "ui/paper/PaperBlocks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvane {
namespace sheettest {

using namespace tolvane::sheet;
using rxtesting::rxPatient;
using rxtesting::rxStored;
using rxtesting::rxTreatment;

// Saves a picture of the widget only when TOLVANE_SHOTS names a directory. The result of save() is
// not checked, so a missing directory does not fail a test.
void shootSheet(QWidget& widget, const char* name) {
  if (const char* dir = std::getenv("TOLVANE_SHOTS"))
    widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) +
                       QStringLiteral(".png"));
}

// Runs several rounds because handling one event can post the next, for example a layout request
// after a rebuild. Deferred deletes are sent explicitly, since processEvents() alone does not
// deliver them here. Widgets that a rebuild replaced are therefore really gone afterwards:
// pointers taken before this call may dangle and have to be looked up again.
void settleSheet() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Sets the type as stored text, so the editor's reading of that text is part of what the tests
// exercise.
PrescriptionWithDetails storedOfType(const char* formType) {
  PrescriptionWithDetails d = rxStored();
  d.prescription.edit().formType = QString::fromLatin1(formType);
  return d;
}

QStringList sectionIds(const QList<SheetSection>& sections) {
  QStringList out;
  for (const SheetSection& s : sections) out << s.id;
  return out;
}

// Joins id and span into one text, such as "bsnr:2", so that a single comparison covers presence,
// order and width of the cells and a failure prints readably.
QStringList cellsWithSpans(const SheetSection& s) {
  QStringList out;
  for (const SheetCellRecord& c : s.cells) out << c.id + QLatin1Char(':') + QString::number(c.span);
  return out;
}

// ---- rules

TEST(SheetRules, TheLayoutFollowsTheFormTypeAndThePracticesStatutoryWork) {
  using T = PrescriptionFormType;
  struct Case {
    std::optional<T> type;
    std::optional<InsuranceType> insurance;
    bool gkv;
    SheetLayout layout;
    const char* title;
  };
  // The layout and the title can part. A statutory type in a practice without statutory work keeps
  // its title but gets the generic layout. With no type, the law insurance leads to Muster 13 only
  // if `gkv` is true. Bundeswehr has its own layout whatever `gkv` says.
  const QList<Case> cases = {
      {T::statutory, std::nullopt, true, SheetLayout::muster13, "Kassenrezept · Muster 13"},
      {T::statutoryBlanko, std::nullopt, true, SheetLayout::muster13, "Kassenrezept · Muster 13"},
      {T::dischargeManagement, std::nullopt, true, SheetLayout::muster13, "Kassenrezept · Muster 13"},
      {T::dentist, std::nullopt, true, SheetLayout::muster13, "Zahnärztliche Heilmittelverordnung"},
      {std::nullopt, InsuranceType::law, true, SheetLayout::muster13, "Kassenrezept · Muster 13"},
      {std::nullopt, InsuranceType::law, false, SheetLayout::generic, "Heilmittelverordnung"},
      {T::statutory, std::nullopt, false, SheetLayout::generic, "Kassenrezept · Muster 13"},
      {T::private_, std::nullopt, true, SheetLayout::generic, "Privatrezept · Heilmittelverordnung"},
      {T::professionalAssociation, std::nullopt, true, SheetLayout::generic, "BG-Verordnung · F 2400"},
      {T::other, std::nullopt, true, SheetLayout::generic, "Heilmittelverordnung"},
      {std::nullopt, InsuranceType::private_, true, SheetLayout::generic, "Heilmittelverordnung"},
      {T::bundeswehr, std::nullopt, true, SheetLayout::bundeswehr, "Bundeswehr · Heilmittelverordnung"},
      {T::bundeswehr, std::nullopt, false, SheetLayout::bundeswehr, "Bundeswehr · Heilmittelverordnung"},
  };
  for (const Case& c : cases) {
    // Two steps that belong together: first whether the statutory form applies, then the layout
    // from the type and that answer. The title needs the layout as well, because without a type
    // only the layout tells "Kassenrezept" from "Heilmittelverordnung".
    const bool statutory = usesStatutoryForm(c.gkv, c.type, c.insurance);
    const SheetLayout layout = sheetLayoutFor(c.type, statutory);
    EXPECT_EQ(layout, c.layout) << c.title << " gkv " << c.gkv;
    EXPECT_EQ(sheetTitle(c.type, layout), QString::fromUtf8(c.title)) << int(layout);
  }
}

TEST(SheetRules, SideBySideFrom1100WithPanelsAndWideFrom720) {
  struct Case {
    int width;
    bool panels;
    SheetPlacement placement;
  };
  // Beside panels the sheet gives up 416: 1100 leaves 684 and 1200 leaves 784. The last flag is
  // judged by the sheet's own width, so 684 is narrow although the window is wider than 720.
  // Otherwise the sheet takes the available width up to 1000, and a negative width counts as 0.
  const QList<Case> cases = {
      {1099, true, {false, 1000, true}}, {1100, true, {true, 684, false}}, {1200, true, {true, 784, true}},
      {1500, false, {false, 1000, true}}, {719, false, {false, 719, false}}, {720, false, {false, 720, true}},
      {719, true, {false, 719, false}},   {-5, false, {false, 0, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(sheetPlacement(c.width, c.panels), c.placement) << c.width << " " << c.panels;
}

TEST(SheetRules, FormTypesWithLabelsNotesAndTheInsuranceTheyImply) {
  using T = PrescriptionFormType;
  struct Case {
    T type;
    const char* label;
    std::optional<InsuranceType> implied;
    const char* noteStart;  // empty: no note
  };
  const QList<Case> cases = {
      {T::statutory, "Kasse", InsuranceType::law, ""},
      {T::statutoryBlanko, "Kasse Blanko", InsuranceType::law, "Blankoverordnung: Heilmittel, Menge"},
      {T::dentist, "Zahnarzt", InsuranceType::law, "Zahnärztliche Verordnung: kein ICD-10-Code"},
      {T::dischargeManagement, "Entlassmanagement", InsuranceType::law, "Entlassmanagement: Behandlung muss"},
      {T::private_, "Privat", InsuranceType::private_, ""},
      {T::professionalAssociation, "Berufsgenossenschaft", InsuranceType::professionalAssociation,
       "Berufsgenossenschaft (Formular F 2400)"},
      {T::other, "Sonstiges", std::nullopt, ""},
      {T::bundeswehr, "Bundeswehr", InsuranceType::other, "Bundeswehr: zuzahlungsfrei."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formTypeLabel(c.type), QString::fromUtf8(c.label));
    EXPECT_EQ(insuranceTypeForFormType(c.type), c.implied) << c.label;
    EXPECT_EQ(impliesInsuranceType(c.type), c.implied.has_value()) << c.label;
    const auto note = formTypeNote(c.type);
    // An empty start stands for a type without a note. For the others only the beginning is
    // compared, so the rest of a note can be reworded without touching this table.
    if (*c.noteStart == 0)
      EXPECT_FALSE(note) << c.label;
    else
      EXPECT_TRUE(note && note->startsWith(QString::fromUtf8(c.noteStart))) << c.label;
  }
  EXPECT_FALSE(impliesInsuranceType(std::nullopt));
  // Without statutory work: private, BG, other, Bundeswehr, and the current
  // statutory type when the prescription carries one.
  EXPECT_EQ(formTypeOptions(false, std::nullopt),
            (QList<T>{T::private_, T::professionalAssociation, T::other, T::bundeswehr}));
  // A current type outside the offer is put in front, so the selection can still show what the
  // prescription carries.
  EXPECT_EQ(formTypeOptions(false, T::dentist),
            (QList<T>{T::dentist, T::private_, T::professionalAssociation, T::other, T::bundeswehr}));
  EXPECT_EQ(formTypeOptions(true, std::nullopt).size(), 8);
  EXPECT_EQ(unitsPerAppointmentLabel(2), QStringLiteral("2 — Doppelbehandlung"));
  EXPECT_EQ(unitsPerAppointmentLabel(1), QStringLiteral("1 — Einzeltermin"));
  // A count below 1 reads like a single appointment.
  EXPECT_EQ(unitsPerAppointmentLabel(0), QStringLiteral("1 — Einzeltermin"));
  EXPECT_EQ(unitsPerAppointmentShown(3), QStringLiteral("3 · Doppel"));
  EXPECT_EQ(unitsPerAppointmentShown(1), QStringLiteral("1"));
}

TEST(SheetRules, ThePayerKindOffersFollowTheInsuranceScopeAndKeepTheCurrentValue) {
  using I = InsuranceType;
  // The first flag admits the private kind and the second the statutory one; the other three kinds
  // are offered either way. A current value outside that scope stays in the list, as private does
  // at the front two checks further down.
  EXPECT_EQ(insuranceTypeOptions(true, true, std::nullopt),
            (QList<I>{I::private_, I::law, I::professionalAssociation, I::selfPayer, I::other}));
  EXPECT_EQ(insuranceTypeOptions(false, true, std::nullopt),
            (QList<I>{I::law, I::professionalAssociation, I::selfPayer, I::other}));
  EXPECT_EQ(insuranceTypeOptions(false, true, I::private_).first(), I::private_);
  EXPECT_EQ(insuranceTypeOptions(true, false, std::nullopt),
            (QList<I>{I::private_, I::professionalAssociation, I::selfPayer, I::other}));
}

TEST(SheetRules, BerufsgenossenschaftAliasesLabelsAndSearchTerms) {
  struct Case {
    const char* name;
    QStringList aliases;
  };
  // Insurers recognised as a Berufsgenossenschaft end with the common alias "Berufsgenossenschaft
  // BG", whether the name spells the word out or only abbreviates it. An Unfallkasse and the SVLFG
  // get their own alias without it, and an unrelated name gets none.
  const QList<Case> cases = {
      {"Berufsgenossenschaft Holz und Metall", {"BGHM", "Berufsgenossenschaft BG"}},
      {"BGHW Mannheim", {"BGHW Handel und Warenlogistik", "Berufsgenossenschaft BG"}},
      {"Berufsgenossenschaft der Bauwirtschaft", {"BG BAU", "Berufsgenossenschaft BG"}},
      {"BG ETEM", {"BG ETEM Energie Textil Elektro Medienerzeugnisse", "Berufsgenossenschaft BG"}},
      {"Verwaltungs-Berufsgenossenschaft", {"VBG", "Berufsgenossenschaft BG"}},
      {"Unfallkasse Berlin", {"UK"}},
      {"SVLFG", {"Landwirtschaftliche Berufsgenossenschaft LBG"}},
      {"Stadtwerke", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(bgKeywordAliases(QString::fromUtf8(c.name)), c.aliases) << c.name;

  AccidentInsurer bghm;
  bghm.id = 4;
  bghm.name = QStringLiteral("Berufsgenossenschaft Holz und Metall");
  // The blanks around the city are deliberate: the label trims them, the search terms keep the
  // text as stored. The IK below consists of blanks only and so must not turn up among the terms.
  bghm.city = QStringLiteral(" Mainz ");
  bghm.zip = QStringLiteral("55130");
  bghm.ik = QStringLiteral("   ");
  bghm.email = QStringLiteral("info@bghm.de");
  EXPECT_EQ(accidentInsurerLabel(bghm), QStringLiteral("Berufsgenossenschaft Holz und Metall (Mainz)"));
  EXPECT_EQ(accidentInsurerSearchTerms(bghm),
            (QStringList{QStringLiteral(" Mainz "), QStringLiteral("55130"), QStringLiteral("info@bghm.de"),
                         QStringLiteral("BGHM"), QStringLiteral("Berufsgenossenschaft BG")}));
  AccidentInsurer cityless = bghm;
  // A city of blanks counts as no city, so the label has no empty parentheses.
  cityless.city = QStringLiteral("  ");
  EXPECT_EQ(accidentInsurerLabel(cityless), bghm.name);
  AccidentInsurer gone = bghm;
  gone.id = 5;
  gone.deleted = true;
  EXPECT_EQ(lastAccidentInsurerOf({gone, bghm}, 4)->id, 4);
  // The id matches, but a deleted insurer is not offered as the last one used.
  EXPECT_FALSE(lastAccidentInsurerOf({gone, bghm}, 5));
  EXPECT_FALSE(lastAccidentInsurerOf({bghm}, std::nullopt));
}

TEST(SheetRules, StatutoryMarkingsAreReadBackAsStored) {
  struct Mark {
    std::optional<QString> stored;
    std::optional<GkvInterruptionMark> mark;
  };
  // Blanks and case are ignored, but exactly one known letter must remain. "TK" and "T1" are
  // refused as a whole instead of being read as T.
  const QList<Mark> marks = {
      {QStringLiteral("t"), GkvInterruptionMark::therapeutic}, {QStringLiteral(" T "), GkvInterruptionMark::therapeutic},
      {QStringLiteral("k"), GkvInterruptionMark::illness},     {QStringLiteral("F"), GkvInterruptionMark::vacation},
      {QStringLiteral("TK"), std::nullopt},                    {QStringLiteral("X"), std::nullopt},
      {QStringLiteral("T1"), std::nullopt},                    {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Mark& m : marks) EXPECT_EQ(parseInterruptionMark(m.stored), m.mark) << m.stored.value_or("none").toStdString();
  EXPECT_EQ(parseCoPaymentStatus(QStringLiteral("liable")), GkvCoPaymentStatus::liable);
  EXPECT_EQ(parseCoPaymentStatus(QStringLiteral("exempt")), GkvCoPaymentStatus::exempt);
  // Unlike the interruption letters, the stored co-payment keys are compared with their case.
  EXPECT_FALSE(parseCoPaymentStatus(QStringLiteral("Liable")));
  EXPECT_FALSE(parseCoPaymentStatus(std::nullopt));
  EXPECT_EQ(interruptionLabel(GkvInterruptionMark::vacation), QStringLiteral("F — Ferien/Urlaub"));
  EXPECT_EQ(interruptionLabel(std::nullopt), QStringLiteral("Keine"));

  using C = GkvPrescriptionCategory;
  // "Außerhalb des Regelfalls" is offered only while the prescription already carries it, so an
  // existing value stays visible but cannot be newly chosen.
  EXPECT_EQ(categoryOptions(C::outsideRegularCase), (QList<C>{C::initial, C::followUp, C::outsideRegularCase, C::blanko}));
  EXPECT_EQ(categoryOptions(C::followUp), (QList<C>{C::initial, C::followUp, C::blanko}));
  EXPECT_EQ(categoryOptions(std::nullopt), (QList<C>{C::initial, C::followUp, C::blanko}));
  EXPECT_EQ(categoryLabel(C::outsideRegularCase), QStringLiteral("Außerhalb des Regelfalls"));
}

TEST(SheetRules, TheAccidentTileTheKindTilesAndTheSelfPayCount) {
  // The tile is a switch: no mark or an empty one becomes "2", and any mark that is set, "1"
  // included, is cleared.
  EXPECT_EQ(accidentMarkAfterTap(std::nullopt), QStringLiteral("2"));
  EXPECT_EQ(accidentMarkAfterTap(QString()), QStringLiteral("2"));
  EXPECT_EQ(accidentMarkAfterTap(QStringLiteral("1")), std::nullopt);
  EXPECT_EQ(accidentMarkAfterTap(QStringLiteral("2")), std::nullopt);
  // Clicking "Folgeverordnung" twice returns to no category; on a blank
  // prescription it stores the follow-up.
  const auto once = categoryAfterTap(std::nullopt, GkvPrescriptionCategory::followUp);
  EXPECT_EQ(once, QStringLiteral("follow_up"));
  EXPECT_EQ(categoryAfterTap(once, GkvPrescriptionCategory::followUp), std::nullopt);
  EXPECT_EQ(categoryAfterTap(QStringLiteral("blanko"), GkvPrescriptionCategory::initial), QStringLiteral("initial"));
  // A count of 1 is stored as no value, because a missing count already means one. Thus 1 gives
  // nullopt and 3 gives 3.
  for (qint64 n = 1; n <= 5; ++n)
    EXPECT_EQ(selfPayCountToStore(n), n <= 1 ? std::nullopt : std::optional<qint64>(n)) << n;
  EXPECT_EQ(selfPayCountToStore(0), std::nullopt);
}

TEST(SheetRules, BundeswehrTileRowsStandInOneLineFrom600And180) {
  struct Case {
    int width, count, min;
    bool oneRow;
  };
  // The tiles fit when the width divided by their number reaches the minimum, with the limit
  // itself included: 600 / 4 = 150 fits and 599 does not, just as 180 / 2 = 90 fits and 179 does
  // not.
  const QList<Case> cases = {{599, 4, kKindTileMinWidth, false}, {600, 4, kKindTileMinWidth, true},
                             {179, 2, kInjuryTileMinWidth, false}, {180, 2, kInjuryTileMinWidth, true}};
  for (const Case& c : cases) EXPECT_EQ(tilesFitInOneRow(c.width, c.count, c.min), c.oneRow) << c.width;
}

TEST(SheetRules, TheNumberOfAppointmentsComesFromTheRemediesWhereItCan) {
  const QList<Treatment> two = {rxTreatment(1, QStringLiteral("KG")), rxTreatment(2, QStringLiteral("MT"))};
  const QHash<qint64, qint64> counts = {{1, 6}, {2, 10}};
  // In the expected AppointmentCount, the second value tells whether the remedies can supply the
  // number, and the third whether it was taken from them.
  struct Case {
    const char* name;
    bool orphan, isNew, changed;
    QString typed;
    QList<Treatment> selected;
    AppointmentCount expected;
  };
  // With counts of 6 and 10 the derived number is 10, the highest and not the sum. A stored
  // prescription keeps its typed 8 until the remedy counts change. A typed "0" counts as nothing
  // typed: the remedies step in, or the result is empty when there are none.
  const QList<Case> cases = {
      {"new: the highest remedy count", false, true, false, QString(), two, {10, true, true}},
      {"stored with a typed count keeps it", false, false, false, QStringLiteral("8"), two, {8, true, false}},
      {"stored, counts changed", false, false, true, QStringLiteral("8"), two, {10, true, true}},
      {"stored without a typed count", false, false, false, QStringLiteral("0"), two, {10, true, true}},
      {"no remedies: the typed count", false, true, false, QStringLiteral("7"), {}, {7, false, false}},
      {"no remedies, letters", false, true, false, QStringLiteral("ab"), {}, {std::nullopt, false, false}},
      {"no remedies, 0", false, true, false, QStringLiteral("0"), {}, {std::nullopt, false, false}},
      {"an orphan never derives", true, false, true, QStringLiteral("3"), two, {3, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appointmentCountOf(c.orphan, c.isNew, c.changed, c.typed, c.selected, counts), c.expected) << c.name;
}

// ---- the cell tables on a real editor

TEST(SheetCells, SectionsAndSpansOfEachLayoutWideAndNarrow) {
  rxtesting::RxEditorHost host;
  struct Case {
    const char* formType;
    bool wide;
    QStringList sections;
    QString grid;        // the section whose cells are listed
    QStringList cells;   // id:span
  };
  // The spans fill whole rows. Wide, Muster 13 has six columns: 6, 4+2, 6, 2+2+2 and 2+2+2 make
  // five rows. Narrow, it has two, and the date moves up beside the birth date so that 1+1 fills a
  // row. On the Bundeswehr sheet the title also changes places with the data section between wide
  // and narrow.
  const QList<Case> cases = {
      {"statutory", true,
       {"marks", "m13-cells", "title", "diagnosis", "remedies", "remedy-cards", "further", "stamp", "footer"},
       "m13-cells",
       {"insurer:6", "patient-name:4", "birth-date:2", "address:6", "payer-ik:2", "insurance-number:2",
        "insured-status:2", "bsnr:2", "doctor-number:2", "date:2"}},
      {"statutory", false,
       {"marks", "m13-cells", "title", "diagnosis", "remedies", "remedy-cards", "further", "stamp", "footer"},
       "m13-cells",
       {"insurer:2", "patient-name:2", "birth-date:1", "date:1", "address:2", "payer-ik:2", "insurance-number:1",
        "insured-status:1", "bsnr:1", "doctor-number:1"}},
      {"statutory", true, {}, "diagnosis", {"icd10:1", "diagnosis:1", "diagnosis-group:1"}},
      {"dentist", true, {}, "diagnosis", {"diagnosis:1", "diagnosis-group:1"}},
      {"statutory", true, {}, "remedy-cards", {"units:1", "appointments:1"}},
      {"statutory_blanko", false, {}, "remedy-cards", {"valid-until:1", "units:1", "appointments:1"}},
      {"statutory", true, {}, "further", {"category:1", "interruption:1", "approval-mark:1", "self-pay-extra:3"}},
      {"private", true, {"generic-cells", "generic-cards", "prescription", "stamp"}, "generic-cells",
       {"payer-kind:1", "insurer:1", "patient-name:2", "birth-date:1", "address:1"}},
      {"private", false, {}, "generic-cards", {"date:1", "therapy-type:1", "units:1", "appointments:1"}},
      {"professional_association", true, {}, "generic-cells",
       {"payer-kind:1", "accident-insurer:1", "patient-name:2", "birth-date:1", "address:1"}},
      {"professional_association", true, {}, "generic-cards",
       {"date:1", "therapy-type:1", "units:1", "appointments:1", "accident-date:1", "case-number:1"}},
      {"bundeswehr", true,
       {"bw-data", "title", "bw-kinds", "urgent", "bw-injury", "remedies", "remedy-cards", "diagnosis", "goals",
        "bw-note", "stamp", "footer"},
       "bw-data", {"personnel-number:2", "patient-name:2", "date:2", "valid-until:2"}},
      {"bundeswehr", false,
       {"title", "bw-data", "bw-kinds", "urgent", "bw-injury", "remedies", "remedy-cards", "diagnosis", "goals",
        "bw-note", "stamp", "footer"},
       "bw-data", {"personnel-number:2", "patient-name:2", "date:1", "valid-until:1"}},
      {"bundeswehr", true, {}, "bw-note", {"doctor-number:2"}},
  };
  for (const Case& c : cases) {
    auto editor = host.storedEditor(storedOfType(c.formType));
    const SheetInput in = sheetInputOf(*editor);
    const QList<SheetSection> sections = sheetSections(in, c.wide);
    // A case that leaves `sections` empty checks only its grid; otherwise the long section list
    // would have to be repeated in each row.
    if (!c.sections.isEmpty()) EXPECT_EQ(sectionIds(sections), c.sections) << c.formType << " wide " << c.wide;
    const auto grid = sheetSection(in, c.wide, c.grid);
    // Has to abort the test, because the optional is dereferenced right after it.
    ASSERT_TRUE(grid) << c.formType << " " << c.grid.toStdString();
    EXPECT_EQ(cellsWithSpans(*grid), c.cells) << c.formType << " wide " << c.wide << " " << c.grid.toStdString();
  }
  // The grids' columns: Muster 13 six wide and two narrow, Bundeswehr four and two.
  auto m13 = host.storedEditor(storedOfType("statutory"));
  EXPECT_EQ(sheetSection(sheetInputOf(*m13), true, QStringLiteral("m13-cells"))->columns, 6);
  EXPECT_EQ(sheetSection(sheetInputOf(*m13), false, QStringLiteral("m13-cells"))->columns, 2);
  EXPECT_EQ(sheetSection(sheetInputOf(*m13), true, QStringLiteral("remedy-cards"))->columns, 3);
  auto bw = host.storedEditor(storedOfType("bundeswehr"));
  EXPECT_EQ(sheetSection(sheetInputOf(*bw), true, QStringLiteral("bw-data"))->columns, 4);
  EXPECT_EQ(sheetSection(sheetInputOf(*bw), false, QStringLiteral("bw-data"))->columns, 2);
}

TEST(SheetCells, AnEmptyStatutoryPrescriptionIsFramedRedWhereTheCompletenessCheckMissesAValue) {
  rxtesting::RxEditorHost host;
  // Only the ids and the form type are set, and the patient has nothing but the id that
  // `patientId` refers to. A value filled in from elsewhere would otherwise hide a gap.
  PrescriptionWithDetails empty;
  empty.prescription.edit().id = 51;
  empty.prescription.edit().patientId = 7;
  empty.prescription.edit().formType = QStringLiteral("statutory");
  Patient patient;
  patient.id = 7;
  auto editor = host.storedEditor(empty, patient);
  const SheetInput in = sheetInputOf(*editor);
  ASSERT_EQ(in.layout, SheetLayout::muster13);
  EXPECT_EQ(in.missing, editor->missingFieldsOfDraft());
  QSet<PrescriptionRequiredField> framed;
  for (const SheetSection& s : sheetSections(in, true))
    for (const SheetCellRecord& c : s.cells) {
      // Dereferencing the key relies on an alerting cell having one. The set also folds together
      // cells that share a required field.
      if (c.alerting(in)) framed.insert(*c.missingKey);
      // A cell with a missing key that the check does not miss is never red.
      if (c.missingKey && !in.missing.contains(*c.missingKey)) EXPECT_FALSE(c.alerting(in)) << c.id.toStdString();
    }
  // What the cells do not carry: the scan, the co-payment tiles and the
  // doctor's stamp (and no payer kind on Muster 13).
  QSet<PrescriptionRequiredField> expected = in.missing;
  for (const auto f : {PrescriptionRequiredField::scan, PrescriptionRequiredField::gkvCoPayment,
                       PrescriptionRequiredField::doctor, PrescriptionRequiredField::doctorPhone,
                       PrescriptionRequiredField::doctorAddress, PrescriptionRequiredField::insuranceType})
    expected.remove(f);
  // Works in both directions: a missing value that no cell frames fails, and so does a red cell
  // whose value is not missing. A newly required field therefore needs a cell with its key or an
  // entry in the exclusions above.
  EXPECT_EQ(framed, expected);
  EXPECT_TRUE(framed.contains(PrescriptionRequiredField::date));
  EXPECT_TRUE(framed.contains(PrescriptionRequiredField::gkvIcd10));
}

TEST(SheetCells, ValuesAsTheSheetWritesThem) {
  rxtesting::RxEditorHost host;
  PrescriptionWithDetails stored = storedOfType("statutory_blanko");
  stored.prescription.edit().date = DateTime::local(2026, 3, 1);
  stored.prescription.edit().issueDate = DateTime::local(2026, 3, 1);
  stored.prescription.edit().firstName = QStringLiteral("Eva");
  stored.prescription.edit().lastName = QString();
  stored.prescription.edit().patientStreet = QStringLiteral("Hauptstraße");
  stored.prescription.edit().patientZipCode = QStringLiteral("10115");
  stored.prescription.edit().patientCity = QStringLiteral("Berlin");
  Patient patient = rxPatient();
  patient.insuranceNumber = QStringLiteral("A123456789");
  // "9" is shown just as stored, without a name. A status chosen through the editor appears with
  // its digit and name, as "3 – Familienversichert" does.
  patient.insuredStatus = QStringLiteral("9");
  auto editor = host.storedEditor(stored, patient);
  // Takes a fresh input on each call, so changes made on the editor between two calls show up in
  // the values.
  const auto valueOf = [&](const QString& section, const QString& id) {
    const SheetInput in = sheetInputOf(*editor);
    // The section is kept in a local. Looping straight over the cells of the returned temporary
    // could leave the loop with a list that is already destroyed.
    const std::optional<SheetSection> shown = sheetSection(in, true, section);
    for (const SheetCellRecord& c : shown->cells)
      if (c.id == id) return c.value(in);
    // ADD_FAILURE because an ASSERT macro returns without a value, which a lambda returning a cell
    // value cannot do.
    ADD_FAILURE() << id.toStdString();
    return SheetCellValue{};
  };
  // The last name the prescription lacks is the patient's own.
  EXPECT_EQ(valueOf("m13-cells", "patient-name").value, QStringLiteral("Roth, Eva"));
  EXPECT_EQ(valueOf("m13-cells", "address").lines, (QStringList{QStringLiteral("Hauptstraße"), QStringLiteral("10115 Berlin")}));
  EXPECT_EQ(valueOf("m13-cells", "insurance-number").value, QStringLiteral("A123456789"));
  EXPECT_EQ(valueOf("m13-cells", "insured-status").value, QStringLiteral("9"));
  editor->setInsuredStatus(GkvInsuredStatus::family);
  EXPECT_EQ(valueOf("m13-cells", "insured-status").value, QStringLiteral("3 – Familienversichert"));
  // A blank prescription of 1 March is valid until 21 June, derived.
  SheetCellValue valid = valueOf("remedy-cards", "valid-until");
  // From 1 March to 21 June are 30 + 30 + 31 + 21 = 112 days, which is 16 weeks.
  EXPECT_EQ(valid.value, QStringLiteral("21.06.2026"));
  EXPECT_EQ(valid.note, QStringLiteral("abgeleitet"));
  // The same day as the derived one is not stored, and its time of day plays no part, so the date
  // stays derived. 20 June differs; it is stored and loses the note "abgeleitet".
  editor->setValidUntil(DateTime::local(2026, 6, 21, 15, 30));
  EXPECT_FALSE(editor->state().validUntil);
  editor->setValidUntil(DateTime::local(2026, 6, 20, 15, 30));
  valid = valueOf("remedy-cards", "valid-until");
  EXPECT_EQ(valid.value, QStringLiteral("20.06.2026"));
  EXPECT_EQ(valid.note, QString());
  // The approval date only while a mark or a date is there.
  const auto furtherIds = [&] {
    QStringList ids;
    const std::optional<SheetSection> further = sheetSection(sheetInputOf(*editor), true, QStringLiteral("further"));
    for (const SheetCellRecord& c : further->cells) ids << c.id;
    return ids;
  };
  EXPECT_FALSE(furtherIds().contains(QStringLiteral("approval-date")));
  editor->field(RxField::approvalMark).setText(QStringLiteral("G-17"));
  EXPECT_TRUE(furtherIds().contains(QStringLiteral("approval-date")));
  // Only the day is kept: 17:45 becomes the start of 4 March.
  editor->setApprovalDate(DateTime::local(2026, 3, 4, 17, 45));
  EXPECT_EQ(editor->state().approvalDate, DateTime::local(2026, 3, 4));
  // The mark is gone but the date is still stored. The cell has to stay, or the date could no
  // longer be seen or removed on the sheet.
  editor->field(RxField::approvalMark).setText(QString());
  EXPECT_TRUE(furtherIds().contains(QStringLiteral("approval-date")));
  editor->setApprovalDate(std::nullopt);
  EXPECT_FALSE(furtherIds().contains(QStringLiteral("approval-date")));
}

TEST(SheetCells, TheSelfPayExtraNamesItsPriceOrThatItLeftThePriceList) {
  Treatment fango = rxTreatment(9, QStringLiteral("Fango"));
  fango.name = QStringLiteral("Fango");
  fango.priceCents = 1500;
  // Differs from priceCents on purpose: the expected 12,50 € can only come from the self-pay
  // price.
  fango.selfPayPriceCents = 1250;
  Treatment gone = fango;
  gone.id = 10;
  gone.deleted = true;
  EXPECT_EQ(selfPayExtraValue({fango}, 9, std::nullopt), QStringLiteral("Fango · 1× · 12,50 €"));
  EXPECT_EQ(selfPayExtraValue({fango}, 9, 3), QStringLiteral("Fango · 3× · 12,50 €"));
  // For a treatment that is deleted, count and price give way to the request to choose again.
  EXPECT_EQ(selfPayExtraValue({gone}, 10, 3), QStringLiteral("Fango · nicht mehr in der Preisliste — bitte neu wählen"));
  EXPECT_EQ(selfPayExtraValue({fango}, std::nullopt, 3), QString());

  rxtesting::RxEditorHost host;
  auto editor = host.storedEditor();
  editor->setSelfPayExtra(9);
  editor->setSelfPayExtraCount(4);
  EXPECT_EQ(editor->state().selfPayCount, 4);
  // Goes back to no value, which the sheet shows as "1×".
  editor->setSelfPayExtraCount(1);
  EXPECT_EQ(editor->state().selfPayCount, std::nullopt);
  editor->setSelfPayExtraCount(2);
  editor->setSelfPayExtra(std::nullopt);  // "Keine" forgets the count
  EXPECT_EQ(editor->state().selfPayTreatmentId, std::nullopt);
  EXPECT_EQ(editor->state().selfPayCount, std::nullopt);
}

TEST(SheetCells, ChoosingAPayerFillsOnlyAnEmptyInsurerName) {
  rxtesting::RxEditorHost host;
  auto editor = host.storedEditor();
  GkvPayer payer;
  payer.ik = QStringLiteral("108310400");
  payer.name = QStringLiteral("AOK Nordost");
  const auto index = std::make_shared<const GkvPayerIndex>(GkvPayerIndex::build({payer}, QDate(2026, 3, 1)));
  editor->update([&](PrescriptionEditorState& next) { next.payerCatalog = index; });
  editor->field(RxField::insuranceCompany).setText(QStringLiteral("Meine Kasse"));
  // The IK is stored in any case, while the name the user typed is left alone.
  editor->setPayerIk(QStringLiteral("108310400"));
  EXPECT_EQ(editor->state().insurerIk, QStringLiteral("108310400"));
  EXPECT_EQ(editor->text(RxField::insuranceCompany), QStringLiteral("Meine Kasse"));
  editor->field(RxField::insuranceCompany).setText(QString());
  // Choosing the same IK again is not skipped: the name is empty now, so it is filled from the
  // catalogue.
  editor->setPayerIk(QStringLiteral("108310400"));
  EXPECT_EQ(editor->text(RxField::insuranceCompany), QStringLiteral("AOK Nordost"));
  editor->setPayerIk(std::nullopt);
  EXPECT_EQ(editor->state().insurerIk, std::nullopt);
}

TEST(SheetCells, AStreetSuggestionReplacesOnlyTheStreetAndMovesOnToTheHouseNumber) {
  rxtesting::RxEditorHost host;
  PrescriptionWithDetails stored = rxStored();
  stored.prescription.edit().patientStreet = QStringLiteral("Haupt");
  stored.prescription.edit().patientHouseNumber = QStringLiteral("4");
  stored.prescription.edit().patientZipCode = QStringLiteral("10115");
  auto editor = host.storedEditor(stored);
  // Collects the focus requests in order, which lets the test check the jump to the next field
  // without drawing a sheet.
  QList<RxField> focus;
  QObject::connect(editor.get(), &PrescriptionDetailViewModel::focusRequested, [&focus](RxField f) { focus << f; });
  editor->takeOverPatientStreet(ui::StreetSuggestion{QStringLiteral("Hauptstraße")});
  EXPECT_EQ(editor->text(RxField::patientStreet), QStringLiteral("Hauptstraße"));
  EXPECT_EQ(editor->text(RxField::patientHouseNumber), QStringLiteral("4"));
  EXPECT_EQ(editor->text(RxField::patientZipCode), QStringLiteral("10115"));
  editor->takeOverDoctorStreet(ui::StreetSuggestion{QStringLiteral("Ringstraße")});
  EXPECT_EQ(editor->text(RxField::officeStreet), QStringLiteral("Ringstraße"));
  // The patient's house number gets the focus although it already holds "4".
  EXPECT_EQ(focus, (QList<RxField>{RxField::patientHouseNumber, RxField::officeHouseNumber}));
}

// ---- the drawn sheet

class SheetWidgetTest : public ::testing::Test {
 protected:
  // The sheet works on the editor it is given, so the caller declares the editor first; the sheet,
  // declared later, is then destroyed before it. It is shown and settled before fitting because
  // its height for a width is known only once its rows are laid out.
  std::unique_ptr<PrescriptionSheet> sheetFor(PrescriptionDetailViewModel& editor, int width = 1000) {
    auto s = std::make_unique<PrescriptionSheet>(editor, PrescriptionSheetOptions{});
    s->resize(width, 1400);
    s->show();
    settleSheet();
    fitSheet(*s);
    return s;
  }
  // The page shows the sheet in a scroll area as high as its width asks;
  // a fixed height would squash its rows.
  static void fitSheet(QWidget& sheet) {
    // Takes the larger of the height for this width and the minimum, and settles again because the
    // resize lays the rows out anew.
    sheet.resize(sheet.width(), std::max(sheet.heightForWidth(sheet.width()), sheet.minimumSizeHint().height()));
    settleSheet();
  }
  // A member of the fixture, so it outlives the editors and sheets that the tests hold as locals.
  rxtesting::RxEditorHost host;
};

TEST_F(SheetWidgetTest, ATapOnAReadOnlyCellStartsEditingAndFocusesItsInput) {
  auto editor = host.storedEditor();
  auto sheet = sheetFor(*editor);
  EXPECT_EQ(sheet->layout(), SheetLayout::muster13);
  shootSheet(*sheet, "sheet_muster13_read");
  auto* cell = qobject_cast<ui::PaperFieldCell*>(sheet->cell(QStringLiteral("bsnr")));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->valueLabel()->text(), QStringLiteral("123456789"));
  // hasFocus() is true only inside the active window, so without this the focus check could fail
  // although the right input was chosen.
  sheet->activateWindow();
  cell->tap();
  settleSheet();
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  // Looked up only now because the input comes into being when the tap switches the sheet to
  // editing. The cell from before is not used again, since the rebuild may have removed it.
  ui::FormTextField* field = sheet->textField(RxField::doctorBsnr);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->input()->hasFocus());
  shootSheet(*sheet, "sheet_muster13_edit");
  // Typing goes into the editor's field and does not rebuild the sheet.
  const int builds = sheet->rebuildCount();
  editor->field(RxField::doctorBsnr).setText(QStringLiteral("987654321"));
  settleSheet();
  EXPECT_EQ(sheet->rebuildCount(), builds);
  EXPECT_TRUE(sheet->textField(RxField::doctorBsnr)->input()->hasFocus());
}

TEST_F(SheetWidgetTest, AChoiceOnTheSheetReachesTheEditor) {
  auto editor = host.storedEditor();
  // Comes before the sheet is made, so the sheet is built with inputs from the start.
  editor->startEditing();
  auto sheet = sheetFor(*editor);
  // Every text of the statutory form has its input, the diagnosis group too.
  for (const RxField key : {RxField::indicationKey, RxField::icd10Code, RxField::diagnosis, RxField::approvalMark,
                            RxField::insuranceNumber, RxField::doctor, RxField::patientStreet})
    EXPECT_NE(sheet->textField(key), nullptr) << int(key);
  auto* category = sheet->cell(QStringLiteral("category"))->findChild<ui::SelectFieldBase*>();
  ASSERT_NE(category, nullptr);
  // The index follows the offered order: first prescription, follow-up, blank. Position 1 is
  // therefore the follow-up.
  category->choose(1);  // "Folgeverordnung"
  EXPECT_EQ(editor->prescriptionCategoryKey(), QStringLiteral("follow_up"));
  auto* tile = sheet->findChild<SheetToggleTile*>(QStringLiteral("sheet-tile-accident"));
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->clickable());
  tile->click();
  EXPECT_EQ(editor->state().accidentMark, QStringLiteral("2"));
  // The form type "Bundeswehr" switches the layout.
  editor->setFormType(PrescriptionFormType::bundeswehr);
  settleSheet();
  EXPECT_EQ(sheet->layout(), SheetLayout::bundeswehr);
  EXPECT_NE(sheet->cell(QStringLiteral("personnel-number")), nullptr);
  // The other layout has another height, so the sheet is fitted again before the picture is taken.
  fitSheet(*sheet);
  shootSheet(*sheet, "sheet_bundeswehr_edit");
}

// A list that arrives while the menu of "Rezeptart" or the date picker is
// open leaves it and the choice made in it; the sheet follows the arrival
// once it closes.
TEST_F(SheetWidgetTest, AListArrivingWhileAMenuOrPickerIsOpenKeepsTheChoiceMadeInIt) {
  // A new prescription, not the stored one, so that the form type checked at the end can only come
  // from the menu.
  auto editor = host.newEditor();
  auto sheet = sheetFor(*editor);
  auto* formType = sheet->findChild<ui::SelectFieldBase*>(QStringLiteral("sheet-form-type"));
  ASSERT_NE(formType, nullptr);
  sheet->activateWindow();
  // A QPointer turns null when its object is deleted. The later checks can thus tell whether the
  // arriving list destroyed the open menu, where a plain pointer would dangle.
  QPointer<QMenu> menu = formType->openMenu();
  ASSERT_TRUE(menu);
  const int builds = sheet->rebuildCount();
  editor->onTreatments({rxTreatment(1, QStringLiteral("KG"))});
  settleSheet();
  ASSERT_TRUE(menu);
  const QList<QAction*> items = menu->actions();
  const auto kasse = std::find_if(items.cbegin(), items.cend(),
                                  [](const QAction* a) { return a->text() == QStringLiteral("Kasse"); });
  ASSERT_NE(kasse, items.cend());
  (*kasse)->trigger();
  // trigger() runs the action but does not close the menu the way a click does. The closing is
  // needed, because the sheet holds its rebuild back until then.
  menu->close();
  settleSheet();
  EXPECT_EQ(editor->state().formType, PrescriptionFormType::statutory);
  EXPECT_EQ(editor->state().allTreatments.size(), 1);
  EXPECT_EQ(sheet->layout(), SheetLayout::muster13);
  // The rebuild was put off, not dropped: once the menu is closed the count has grown and the
  // sheet knows the new list.
  EXPECT_GT(sheet->rebuildCount(), builds);

  // The same for the date picker of the prescription's date.
  auto* date = sheet->cell(QStringLiteral("date"))->findChild<ui::DateField*>();
  ASSERT_NE(date, nullptr);
  QPointer<ui::AppDialog> picker = date->pickDate();
  ASSERT_TRUE(picker);
  editor->onTreatments({rxTreatment(1, QStringLiteral("KG")), rxTreatment(2, QStringLiteral("MT"))});
  settleSheet();
  ASSERT_TRUE(picker);
  // Confirms the day the picker opened with. Which day that is does not matter here, only that the
  // choice arrives in the editor.
  picker->confirm();
  settleSheet();
  EXPECT_TRUE(editor->state().date.has_value());
  EXPECT_EQ(editor->state().allTreatments.size(), 2);
}

// With an empty payer directory the payer picker lists only "Keine Kasse":
// it says where the directory is loaded; with insurers it says nothing.
TEST_F(SheetWidgetTest, ThePayerPickerSaysWhereAnEmptyDirectoryIsLoaded) {
  GkvPayer payer;
  payer.ik = QStringLiteral("108310400");
  payer.name = QStringLiteral("AOK Nordost");
  payer.links = {GkvPayerDirectoryEntry{QStringLiteral("01"), QStringLiteral("108310400"), {}, {}, {}}};
  for (const bool empty : {true, false}) {
    // Names the run in a failure message, as both go through the same checks.
    SCOPED_TRACE(empty ? "empty directory" : "one insurer");
    auto editor = host.storedEditor();
    // The catalogue is a shared constant object, so it is replaced as a whole and not changed in
    // place.
    editor->update([&](PrescriptionEditorState& next) {
      next.payerCatalog = std::make_shared<const GkvPayerIndex>(
          GkvPayerIndex::build(empty ? QList<GkvPayer>{} : QList<GkvPayer>{payer}, QDate(2026, 3, 1)));
    });
    editor->startEditing();
    auto sheet = sheetFor(*editor);
    auto* open = qobject_cast<ui::ChoiceFieldBase*>(sheet->findChild<QWidget*>(QStringLiteral("sheet-picker-payer-ik")));
    ASSERT_NE(open, nullptr);
    open->tap();
    settleSheet();
    QLabel* notice = nullptr;
    ui::InsurerPickerBody* body = nullptr;
    // The picker opens in a window of its own and is not found below the sheet, so every top-level
    // window is searched. Only a visible body counts, which leaves out one that is closed but not
    // yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      for (ui::InsurerPickerBody* b : w->findChildren<ui::InsurerPickerBody*>())
        if (b->isVisible()) body = b;
    }
    ASSERT_NE(body, nullptr);
    notice = body->findChild<QLabel*>(QStringLiteral("insurer_picker_notice"));
    EXPECT_EQ(body->rows().size(), empty ? 1 : 2);  // "Keine Kasse" (and the insurer)
    if (empty) {
      ASSERT_NE(notice, nullptr);
      EXPECT_EQ(notice->text(), payerDirectoryMissingText());
      // The notice has to name the option that loads the directory, not just say that it is empty.
      EXPECT_TRUE(notice->text().contains(QStringLiteral("--payer-data")));
    } else {
      EXPECT_EQ(notice, nullptr);
    }
    // Answers the picker in each run, so that the next one finds only its own. The index is -1
    // because "none" refers to no row of the insurer list.
    body->choose({ui::InsurerChoice::Kind::none, -1});
    settleSheet();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// While editing, the accident insurer is a labelled picker: the chosen
// insurer under its floating label, and a dialog that offers the patient's
// last one on top and "Keine Berufsgenossenschaft"; a choice there is the
// prescription's insurer.
TEST_F(SheetWidgetTest, TheAccidentInsurerIsALabelledPickerOfferingThePatientsLastOne) {
  AccidentInsurer bghm;
  bghm.id = 4;
  bghm.name = QStringLiteral("Berufsgenossenschaft Holz und Metall");
  bghm.city = QStringLiteral("Mainz");
  AccidentInsurer vbg;
  vbg.id = 5;
  vbg.name = QStringLiteral("Verwaltungs-Berufsgenossenschaft");
  AccidentInsurer gone;
  gone.id = 6;
  gone.name = QStringLiteral("Aufgelöste Unfallkasse");
  gone.deleted = true;
  auto editor = host.storedEditor(storedOfType("professionalAssociation"));
  // The chosen insurer (5) and the patient's last one (4) differ, so a later change to 4 can only
  // come from the picker. The deleted one is in the list to show that the picker leaves it out.
  editor->update([&](PrescriptionEditorState& next) {
    next.formType = PrescriptionFormType::professionalAssociation;
    next.accidentInsurers = {bghm, vbg, gone};
    next.accidentInsurerId = 5;
    next.lastAccidentInsurerId = 4;
  });
  editor->startEditing();
  auto sheet = sheetFor(*editor);
  // A lambda and not a stored pointer: a choice redraws the sheet and replaces the field, so it is
  // looked up again at each use.
  const auto field = [&sheet] {
    return qobject_cast<ui::ChoiceFieldBase*>(sheet->findChild<QWidget*>(QStringLiteral("sheet-picker-accident-insurer")));
  };
  ASSERT_NE(field(), nullptr);
  ASSERT_NE(field()->box(), nullptr);  // editable, not the read-only value
  // No city is set for this insurer, so the name stands without parentheses. The one chosen below
  // shows "(Mainz)".
  EXPECT_EQ(field()->fieldText(), QStringLiteral("Verwaltungs-Berufsgenossenschaft"));
  shootSheet(*sheet, "sheet_accident_insurer_edit");

  field()->tap();
  settleSheet();
  ui::InsurerPickerBody* body = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    for (ui::InsurerPickerBody* b : w->findChildren<ui::InsurerPickerBody*>())
      if (b->isVisible()) body = b;
  }
  ASSERT_NE(body, nullptr);
  // The last one, "none", and the two insurers that are not deleted.
  EXPECT_EQ(body->rows().size(), 4);
  // `lastUsed` points to the editor's last insurer and needs no index, hence the -1. The result
  // must be id 4.
  body->choose({ui::InsurerChoice::Kind::lastUsed, -1});
  settleSheet();
  EXPECT_EQ(editor->state().accidentInsurerId, std::optional<qint64>(4));
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->fieldText(), QStringLiteral("Berufsgenossenschaft Holz und Metall (Mainz)"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The count rows of the remedies while editing: a count taken as the focus
// moves on (or stepped in another row) redraws the sheet, and the count
// field the user is in keeps the focus and what is typed in it.
TEST_F(SheetWidgetTest, ARemedyCountFieldBeingTypedInKeepsFocusAndTextWhenTheCountsChange) {
  PrescriptionWithDetails rx = rxStored();
  rx.treatments = {rxTreatment(3, QStringLiteral("KG")), rxTreatment(4, QStringLiteral("MT"))};
  rx.treatmentCounts = {{3, 6}, {4, 6}};
  auto editor = host.storedEditor(rx);
  editor->startEditing();
  auto sheet = sheetFor(*editor);
  sheet->activateWindow();
  // Looks the row up at each call, because a change of counts redraws the rows. It gives null for
  // a row that does not exist, so the test can stop at its ASSERT instead of reading past the
  // list.
  const auto countField = [&sheet](int row) -> QLineEdit* {
    return row < sheet->remedyRows().size() ? sheet->remedyRows()[row]->countField() : nullptr;
  };
  ASSERT_NE(countField(1), nullptr);
  countField(0)->setFocus();
  countField(0)->setText(QStringLiteral("3"));
  // A typed count is taken when its field loses the focus, so this line and not setText() makes
  // the 3 arrive in the editor. The redraw that follows happens while the second field already has
  // the focus.
  countField(1)->setFocus();  // the user clicks into the next row's count
  settleSheet();
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), 3);
  ASSERT_NE(countField(1), nullptr);
  EXPECT_EQ(countField(0)->text(), QStringLiteral("3"));
  EXPECT_TRUE(countField(1)->hasFocus());

  // Typing there, while the other row's stepper changes its count.
  countField(1)->setText(QStringLiteral("125"));
  // The cursor stands inside "125", not at its end. If only the text were restored, a cursor moved
  // to position 3 would give that away.
  countField(1)->setCursorPosition(1);
  // click() on the button leaves the focus where it is, so the second row is still being typed in
  // while the first goes from 3 to 4.
  sheet->remedyRows()[0]->plusButton()->click();
  settleSheet();
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), 4);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(4), 6);  // not taken yet
  ASSERT_NE(countField(1), nullptr);
  EXPECT_EQ(countField(0)->text(), QStringLiteral("4"));
  EXPECT_TRUE(countField(1)->hasFocus());
  EXPECT_EQ(countField(1)->text(), QStringLiteral("125"));
  EXPECT_EQ(countField(1)->cursorPosition(), 1);
  // Leaving it takes the typed count.
  sheet->textField(RxField::doctorBsnr)->input()->setFocus();
  settleSheet();
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(4), 125);
  EXPECT_TRUE(sheet->textField(RxField::doctorBsnr)->input()->hasFocus());
}

TEST_F(SheetWidgetTest, TilesDoNotReactOutsideEditMode) {
  auto editor = host.storedEditor(storedOfType("bundeswehr"));
  auto sheet = sheetFor(*editor);
  const QList<SheetCheckTile*> tiles = sheet->findChildren<SheetCheckTile*>();
  // Without this the loop below would pass with nothing checked if the sheet had no tiles.
  ASSERT_FALSE(tiles.isEmpty());
  for (SheetCheckTile* t : tiles) {
    EXPECT_FALSE(t->clickable()) << t->label().toStdString();
    EXPECT_EQ(t->cursor().shape(), Qt::ArrowCursor);
  }
  shootSheet(*sheet, "sheet_bundeswehr_read");
  // The kind tiles stand in one row where the data column holds four of
  // 150: not beside the title block of a wide sheet, but across a narrow
  // one of 700; stacked again at 600.
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("sheet-bw-kinds"))->property("oneRow").toBool());
  // 700 is below 720, so the sheet turns narrow and the tiles get its width. Four tiles need 4 *
  // 150 = 600, which fits here. At a sheet width of 600 the tiles themselves have less than that
  // and stack again.
  sheet->resize(700, 1400);
  settleSheet();
  EXPECT_FALSE(sheet->placement().wide);
  EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("sheet-bw-kinds"))->property("oneRow").toBool());
  sheet->resize(600, 1400);
  settleSheet();
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("sheet-bw-kinds"))->property("oneRow").toBool());
}

TEST_F(SheetWidgetTest, TheMissingPracticeIkChipOpensTheMasterData) {
  auto editor = host.storedEditor();
  auto sheet = sheetFor(*editor);
  auto* chip = sheet->findChild<ui::Pill*>(QStringLiteral("sheet-ik-missing"));
  ASSERT_NE(chip, nullptr);
  // The pending link is shared by the whole process. It is cleared first so that an older link
  // cannot satisfy the check, and again afterwards so that none is left for another test.
  shell::pendingAreaLink().clearPendingAreaLink();
  chip->params().onPressed();
  ASSERT_TRUE(shell::pendingAreaLink().link());
  EXPECT_EQ(*shell::pendingAreaLink().link(), (shell::AreaLink{QStringLiteral("praxis"), QStringLiteral("stammdaten")}));
  shell::pendingAreaLink().clearPendingAreaLink();
  // With the practice's IK the comb shows it, box by box.
  Office office;
  office.ik = QStringLiteral("123456789");
  // Setting the office makes the sheet replace the chip with the comb, so `chip` must not be used
  // after the settling below.
  editor->update([&](PrescriptionEditorState& next) { next.office = std::make_shared<const Office>(office); });
  settleSheet();
  EXPECT_EQ(sheet->findChild<ui::Pill*>(QStringLiteral("sheet-ik-missing")), nullptr);
  EXPECT_EQ(sheet->findChild<ProviderIkComb*>()->ik(), QStringLiteral("123456789"));
}

TEST_F(SheetWidgetTest, ABilledPrescriptionRefusesATapWithItsToast) {
  auto editor = host.storedEditor();
  // Set before the sheet is built and the tap is made, so the refusal rests on this flag alone;
  // the stored prescription is otherwise the one the other tests edit.
  editor->update([](PrescriptionEditorState& next) { next.hasBilledInvoice = true; });
  auto sheet = sheetFor(*editor);
  qobject_cast<ui::PaperFieldCell*>(sheet->cell(QStringLiteral("bsnr")))->tap();
  settleSheet();
  EXPECT_FALSE(editor->state().prescriptionEditMode);
  // Must abort the test, because back() on an empty list is undefined.
  ASSERT_FALSE(host.toasts->shown.empty());
  EXPECT_EQ(host.toasts->shown.back().text,
            QStringLiteral("Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."));
}

TEST_F(SheetWidgetTest, AnEmptyRequiredCellIsRedWithoutAHighlightRequest) {
  PrescriptionWithDetails stored = rxStored();
  // Only this value is taken away, so the name cell below can serve as the counterpart that stays
  // plain.
  stored.prescription.edit().icd10Code = std::nullopt;
  auto editor = host.storedEditor(stored);
  // A precondition: the red must come from the missing value itself and not from a request to
  // highlight gaps.
  ASSERT_FALSE(editor->state().highlightMissingFields);
  auto sheet = sheetFor(*editor);
  auto* icd = qobject_cast<ui::PaperFieldCell*>(sheet->cell(QStringLiteral("icd10")));
  ASSERT_NE(icd, nullptr);
  EXPECT_TRUE(icd->alerting());
  const ui::PaperFormPalette pal;
  // The cell's background, by pixel, a little inside its bottom right corner.
  const QImage shot = icd->grab().toImage();
  // Three pixels in from the corner keeps clear of the cell's edge and of its text, so the colour
  // read is the fill.
  EXPECT_EQ(shot.pixelColor(icd->width() - 3, icd->height() - 3), pal.alertFill);
  auto* name = qobject_cast<ui::PaperFieldCell*>(sheet->cell(QStringLiteral("patient-name")));
  EXPECT_FALSE(name->alerting());
  // The filled-in value and the printed label use different fonts, which sets entries apart from
  // the form's own text.
  EXPECT_EQ(name->valueLabel()->font().family(), QStringLiteral("Courier Prime"));
  EXPECT_EQ(name->labelWidget()->font().family(), QStringLiteral("Lexend"));
}

TEST_F(SheetWidgetTest, TheGenericSheetForAPrivatePrescription) {
  PrescriptionWithDetails stored = storedOfType("private");
  // One remedy with its count under the same id, so that exactly one remedy row is expected later.
  stored.treatments = {rxTreatment(3, QStringLiteral("KG"))};
  stored.treatmentCounts = {{3, 6}};
  auto editor = host.storedEditor(stored);
  auto sheet = sheetFor(*editor);
  EXPECT_EQ(sheet->layout(), SheetLayout::generic);
  auto* payer = qobject_cast<ui::PaperFieldCell*>(sheet->cell(QStringLiteral("payer-kind")));
  EXPECT_EQ(payer->valueLabel()->text(), QStringLiteral("Privat"));
  shootSheet(*sheet, "sheet_generic_read");
  editor->startEditing();
  settleSheet();
  // The payer kind is fixed by the form type: no input even while editing.
  payer = qobject_cast<ui::PaperFieldCell*>(sheet->cell(QStringLiteral("payer-kind")));
  EXPECT_EQ(payer->editor(), nullptr);
  EXPECT_EQ(sheet->remedyRows().size(), 1);
  ASSERT_NE(sheet->addRemedyButton(), nullptr);
  EXPECT_TRUE(sheet->addRemedyButton()->isVisible());
  shootSheet(*sheet, "sheet_generic_edit");
}

TEST_F(SheetWidgetTest, InTheScrollAreaOfThePageAnEditedBundeswehrSheetKeepsItsInputsWhole) {
  auto editor = host.storedEditor(storedOfType("bundeswehr"));
  editor->startEditing();
  QScrollArea scroll;
  // Lets the scroll area set the sheet's width from its viewport, as the width-dependent layout
  // needs, while the sheet's minimum height still holds.
  scroll.setWidgetResizable(true);
  // setWidget() hands the sheet to the scroll area, which deletes it. The scroll area is declared
  // after the editor and is therefore destroyed first, taking the sheet with it.
  auto* sheet = new PrescriptionSheet(*editor, PrescriptionSheetOptions{});
  scroll.setWidget(sheet);
  scroll.resize(1000, 700);
  scroll.show();
  settleSheet();
  ASSERT_EQ(sheet->layout(), SheetLayout::bundeswehr);
  // Shorter than the sheet: it scrolls instead of squashing its rows.
  EXPECT_GE(sheet->height(), sheet->heightForWidth(sheet->width()));
  // The name cell holds two inputs, which makes it a good place to notice squashed rows: an input
  // given less than its size hint would cut off its text.
  for (const RxField f : {RxField::lastName, RxField::firstName}) {
    ui::FormTextField* field = sheet->textField(f);
    ASSERT_NE(field, nullptr) << int(f);
    EXPECT_GE(field->input()->height(), field->input()->sizeHint().height()) << int(f);
    EXPECT_GE(field->height(), field->sizeHint().height()) << int(f);
  }
}

}  // namespace sheettest
}  // namespace tolvane
