#pragma once
// The corrections a save records on a statutory prescription: the fields
// whose later changes belong on the form's back side (with their German
// labels and whether the old and new values are kept), the text of a
// treatment list, and the entries one save of changed values appends.
// Pure.

#include "access/ActiveAccess.h"
#include "core/DateTime.h"
#include "prescriptions/ScanDocuments.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane {

struct Prescription;
struct Treatment;

struct TrackedPrescriptionField {
  QString key;    // the column
  QString label;  // "Krankenkasse", "Ausstellungsdatum" …
  bool recordsValues = false;
  // The value as text; an absent value gives the empty text.
  QString (*valueOf)(const Prescription&) = nullptr;
};

// The watched fields, in the order their corrections are entered.
const QList<TrackedPrescriptionField>& trackedPrescriptionFields();

// The rhythm as the log shows it: "2–3×" for a range, "2×" for one value
// (the one given, or both equal); empty when neither is given.
QString correctionFrequencyText(const std::optional<qint64>& min, const std::optional<qint64>& max);

// "Heilmittel" for "treatments", the table's label of a tracked field,
// otherwise the key itself.
QString correctionFieldLabel(const QString& key);

// One entry as the back side prints it: label · date · "LE" (with the
// sign in parentheses) · "nach Rücksprache mit dem Arzt" when consulted.
QString correctionLogLine(const PrescriptionCorrection& entry);
// The line of every readable entry of the prescription's log, in log order.
QStringList correctionLogLines(const Prescription& prescription);

// Who made a correction: for a therapist's access the first two characters
// of the therapist's first and of the last name ("LeSo"; empty when the
// therapist is not listed), else the acting user's initials; empty
// without an acting person.
QString changeEntrySign(const access::ActiveAccess& access);

// Each treatment as "<count>× <short name or name>" (count 1 when none is
// given), sorted and joined with ", ".
QString treatmentListText(const QList<Treatment>& treatments, const QHash<qint64, qint64>& counts);

struct CorrectionSide {
  const Prescription* prescription = nullptr;
  QString treatmentsText;  // treatmentListText of its treatments
};

// The entries a save appends: none unless the stored prescription has an id
// and the new one's form type is statutory; one per tracked field whose text differs between stored
// and new (values only where the field keeps them), then "treatments" when
// the stored list's text is not empty and differs. All made `at` by `by`,
// not consulted.
QList<PrescriptionCorrection> automaticCorrections(const CorrectionSide& stored, const CorrectionSide& next,
                                                   const DateTime& at, const QString& by);

}  // namespace tolvane
