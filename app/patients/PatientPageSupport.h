#pragma once
// Small rules the patient page and its flows use apart from the page's
// layout: whether an edited patient holds the same data as the stored one
// (a save without changes writes nothing), and the texts of the printed
// anamnesis sheet (form name, title, complaint lines).

#include "core/Json.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QString>
#include <QStringList>

namespace tolvane::patients {

// True when the unencrypted JSON forms of both patients agree key by key,
// with blank texts, empty lists, empty maps and nulls counting as absent.
bool samePatientData(const Patient& a, const Patient& b);

// The answers' "form_name", trimmed; "Anamnesebogen" when missing or blank.
QString anamnesisFormName(const Json& answers);
// "Anamnesebogen vom dd.MM.yyyy" of the submission's local signing day.
QString anamnesisSheetTitle(const PatientSignature& submitted);

// The answers' "complaints": a text gives its non-empty trimmed lines; a
// list gives per entry its complaintLine (a map) or its trimmed text;
// anything else nothing.
QStringList anamnesisComplaintLines(const Json& answers);
// "Rücken | Dauer: 3 Wochen | Schmerz: 7/10 | stechend, dumpf | operiert":
// the non-empty parts of description, duration, pain level, pain character
// and the operated flag.
QString complaintLine(const Json& complaint);

}  // namespace tolvane::patients
