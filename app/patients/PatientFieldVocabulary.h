#pragma once
// The patient master-data fields as users read them: their German labels
// in the form's order, the display texts of the coded values (title,
// gender, insurance type, Beihilfe), and the comparison that turns the
// master data patients proposed in signed submissions into a list of
// proposed changes (one per field, the latest signed submission winning).
// The master-data form, the new-patient wizard and the review of proposals
// take their labels from here; the pending-items counter compares with the
// same normalisation.

#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

namespace tolvane::patients {

struct PatientFieldLabel {
  const char* key;  // the patient column
  QString label;
};
// The 17 fields in order: "Titel", "Geschlecht", "Vorname", … "Versicherter
// (falls abweichend)".
const QList<PatientFieldLabel>& patientFieldLabels();

// "Herr", "Frau", "Dr.", "Prof. Dr.", "Dr. med.", "Prof.", "Keine Angaben".
QString titleText(TitleType title);
// "männlich", "weiblich", "divers", "Keine Angabe".
QString genderText(GenderType gender);
// "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler", "Sonstige".
QString insuranceTypeText(InsuranceType type);
// "Ja" for "true", "Nein" for anything else.
QString beihilfeText(const QString& value);

// The comparison form: a birth date's date part; a title or gender as its
// value name when the text is the name or (any case) the display text;
// every other value unchanged.
QString normalizePatientFieldValue(const QString& key, const QString& value);
// The display form: a birth date's date part (yyyy-MM-dd); the display text
// of a title, gender or insurance type named exactly; "Ja"/"Nein" for
// Beihilfe; every other value as it is.
QString displayPatientFieldValue(const QString& key, const QString& value);
// The patient's column as text: Beihilfe "true"/"false", the birth date
// "yyyy-MM-dd", an empty column "".
QString currentPatientFieldValue(const QString& key, const Patient& patient);

struct ProposedPatientChange {
  QString key;
  QString label;
  QString proposedValue;  // displayed
  QString currentValue;   // displayed, "–" without a value
  PatientSignature source;
  bool operator==(const ProposedPatientChange&) const;
};

// The fields a signature proposes to change, in label order: values that
// differ from the patient's after normalisation; an empty proposal (a
// field cannot be cleared this way) and keys outside the list never count.
QList<ProposedPatientChange> proposedChangesOfSignature(const PatientSignature& signature, const Patient& patient);
// Over all signatures: per field the change of the latest `signed_at` (on
// equal times the first met), in label order.
QList<ProposedPatientChange> proposedPatientChanges(const QList<PatientSignature>& signatures,
                                                    const Patient& patient);

}  // namespace tolvane::patients
