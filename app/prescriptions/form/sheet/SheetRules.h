#pragma once
// The sheet's small pieces of knowledge, as pure functions: which of the
// three layouts a prescription gets, where the sheet stands beside its side
// panels, the header titles, the form types with their labels, notes and
// implied insurance, the statutory markings (category, interruption letter,
// co-payment) with their labels and options, the accident insurers' labels
// and search words, and the widths at which tile rows stand in one line.

#include "model/Catalogue.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::sheet {

// ---- the payer picker

// Shown when the payer directory holds no insurer: where a practice loads it.
QString payerDirectoryMissingText();

// ---- layout and placement

enum class SheetLayout { muster13, generic, bundeswehr };

// Statutory work on and a statutory form type, or no form type with
// statutory insurance.
bool usesStatutoryForm(bool gkvEnabled, std::optional<PrescriptionFormType> formType,
                       std::optional<InsuranceType> insuranceType);
// Bundeswehr whatever the practice; else Muster 13 for the statutory form;
// else the generic one.
SheetLayout sheetLayoutFor(std::optional<PrescriptionFormType> formType, bool statutoryForm);

struct SheetPlacement {
  bool sideBySide = false;
  int sheetWidth = 0;  // S
  bool wide = false;   // S ≥ 720
  bool operator==(const SheetPlacement&) const = default;
};
inline constexpr int kSideBySideFrom = 1100;
inline constexpr int kWideFrom = 720;
inline constexpr int kSidePanelWidth = 400;
inline constexpr int kSheetGap = 16;
inline constexpr int kMaxSheetWidth = 1000;
// Side by side from 1100 with panels; S = W − 416 there, else W; clamped
// to 0..1000.
SheetPlacement sheetPlacement(int availableWidth, bool hasSidePanels);

// The header strip's title ("Kassenrezept · Muster 13" …).
QString sheetTitle(std::optional<PrescriptionFormType> formType, SheetLayout layout);

// ---- form type and payer

QString formTypeLabel(PrescriptionFormType type);
std::optional<QString> formTypeNote(std::optional<PrescriptionFormType> type);
bool impliesInsuranceType(std::optional<PrescriptionFormType> type);
// The eight types; the four statutory ones only with statutory work (or
// when one is the current type).
QList<PrescriptionFormType> formTypeOptions(bool gkvEnabled, std::optional<PrescriptionFormType> current);
// "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler", "Sonstige".
QString insuranceTypeLabel(InsuranceType type);
// The payer kinds offered: private (not for a statutory-only practice),
// law (not without statutory work), professional association, self payer,
// other; the current value always.
QList<InsuranceType> insuranceTypeOptions(bool privateOffered, bool gkvEnabled, std::optional<InsuranceType> current);
// "1 — Einzeltermin", "2 — Doppelbehandlung".
QString unitsPerAppointmentLabel(int units);
// "1", "2 · Doppel", "3 · Doppel".
QString unitsPerAppointmentShown(int units);

// The short forms a name of a Berufsgenossenschaft or Unfallkasse is known
// by, in the order of the table; each once.
QStringList bgKeywordAliases(const QString& name);
// The name, with the trimmed city in brackets when there is one.
QString accidentInsurerLabel(const AccidentInsurer& insurer);
// City, zip code, IK, street and e-mail (untrimmed, blank ones left out),
// then the aliases of the name.
QStringList accidentInsurerSearchTerms(const AccidentInsurer& insurer);
// The insurer with the patient's last id, not deleted; none otherwise.
std::optional<AccidentInsurer> lastAccidentInsurerOf(const QList<AccidentInsurer>& insurers,
                                                     std::optional<qint64> lastId);

// ---- statutory markings

QString categoryLabel(GkvPrescriptionCategory category);
// initial, followUp, blanko; outsideRegularCase only while it is current.
QList<GkvPrescriptionCategory> categoryOptions(std::optional<GkvPrescriptionCategory> current);
// The stored texts read back: the interruption mark trimmed and upper-cased,
// the co-payment key and the category key exactly.
std::optional<GkvInterruptionMark> parseInterruptionMark(const std::optional<QString>& stored);
std::optional<GkvCoPaymentStatus> parseCoPaymentStatus(const std::optional<QString>& stored);
std::optional<GkvPrescriptionCategory> parseCategory(const std::optional<QString>& stored);
// "T — therapeutisch indiziert" …; none: "Keine".
QString interruptionLabel(std::optional<GkvInterruptionMark> mark);
// "Unfall": no mark gets "2", any mark is cleared.
std::optional<QString> accidentMarkAfterTap(const std::optional<QString>& mark);
// A Bundeswehr kind tile: a tap on the ticked category clears it, another
// stores its key.
std::optional<QString> categoryAfterTap(const std::optional<QString>& current, GkvPrescriptionCategory tapped);
// The self-pay extra's count: none for 1 or less.
std::optional<qint64> selfPayCountToStore(std::optional<qint64> count);

// ---- derived values

// The number of appointments the sheet shows and whether it came from the
// remedies (then "aus Rp." follows and the cell is not typed).
struct AppointmentCount {
  std::optional<qint64> shown;  // none: nothing of at least 1
  bool derivable = false;       // a count can be taken from the remedies
  bool fromRemedies = false;    // shown equals the remedies' count
  bool operator==(const AppointmentCount&) const = default;
};
AppointmentCount appointmentCountOf(bool orphan, bool isNew, bool countsChanged, const QString& typed,
                                    const QList<Treatment>& selected, const QHash<qint64, qint64>& counts);

// The doctor number's label by form type ("LANR (Arztnummer)" …; none:
// "Arzt-Nr."), and the stamp's doctor-number line label (none: "LANR").
QString doctorNumberLabel(std::optional<PrescriptionFormType> type);
QString doctorNumberLineLabel(std::optional<PrescriptionFormType> type);

// ---- tile rows of the Bundeswehr form

inline constexpr int kKindTileMinWidth = 150;
inline constexpr int kInjuryTileMinWidth = 90;
// One row with equal widths when the width holds count × minimum.
bool tilesFitInOneRow(int width, int count, int minItemWidth);

}  // namespace tolvane::sheet
