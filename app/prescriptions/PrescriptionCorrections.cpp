/*
 * Compares two states of a prescription as text, turns their differences into correction entries,
 * and prints the entries of a log. One table pairs each watched column with its label and a
 * function that renders its value. automaticCorrections runs each row over the stored and the new
 * prescription, and correctionFieldLabel reads the same rows for printing. Both sides go through
 * the same rendering, so values that render alike count as unchanged. The treatment list is not in
 * the table: it arrives as ready text, which treatmentListText builds in sorted form so that it
 * can be compared.
 */
#include "prescriptions/PrescriptionCorrections.h"

#include "access/profile/ProfileRules.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/Prescription.h"
#include "model/Catalogue.h"
#include "prescriptions/PrescriptionPageRules.h"

#include <QStringList>
#include <algorithm>

namespace tolvane {

namespace {

// Unset, empty and blank texts all give the empty text, so moving between them or adding outer
// spaces records no correction.
QString trackedText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }
QString trackedYesNo(bool value) { return value ? QStringLiteral("ja") : QStringLiteral("nein"); }

// An unset or other status gives the empty text: going from "liable" to unset records "pflichtig"
// as the old value and an empty new one.
QString trackedCoPayment(const std::optional<QString>& status) {
  if (status == QStringLiteral("liable")) return QStringLiteral("pflichtig");
  if (status == QStringLiteral("exempt")) return QStringLiteral("frei");
  return {};
}

// The bar joins both parts so that a change in either changes the whole. The field keeps no
// values, so this text serves the comparison alone and does not reach the log.
QString trackedLeadSymptoms(const Prescription& p) {
  return normalizeLeadSymptoms(p.leadSymptoms).value_or(QString()) + QLatin1Char('|') + trackedText(p.leadSymptomText);
}

}  // namespace

// Built on the first call and kept, so the reference stays valid. The functions capture nothing,
// which lets them convert to the plain function pointer in valueOf. The keys end up in stored
// entries: after a rename, entries with the old key would print that key instead of a label.
const QList<TrackedPrescriptionField>& trackedPrescriptionFields() {
  static const QList<TrackedPrescriptionField> fields{
      {QStringLiteral("insurance_company"), QStringLiteral("Krankenkasse"), false,
       [](const Prescription& p) { return trackedText(p.insuranceCompany); }},
      {QStringLiteral("date"), QStringLiteral("Ausstellungsdatum"), true,
       [](const Prescription& p) {
         // While an issue date is set, a change of the plain date alone is not recorded.
         const std::optional<DateTime> day = p.issueDate ? p.issueDate : p.date;
         return day ? formatDate(day->toLocal()) : QString();
       }},
      {QStringLiteral("co_payment_status"), QStringLiteral("Zuzahlung"), true,
       [](const Prescription& p) { return trackedCoPayment(p.coPaymentStatus); }},
      {QStringLiteral("accident_mark"), QStringLiteral("Unfall/Unfallfolgen"), false,
       [](const Prescription& p) { return p.accidentMark.value_or(QString()); }},
      {QStringLiteral("bvg_ser"), QStringLiteral("BVG"), false, [](const Prescription& p) { return trackedYesNo(p.bvgSer); }},
      {QStringLiteral("doctor"), QStringLiteral("Arzt"), false, [](const Prescription& p) { return trackedText(p.doctor); }},
      {QStringLiteral("doctor_bsnr"), QStringLiteral("Betriebsstätten-Nr."), false,
       [](const Prescription& p) { return trackedText(p.doctorBsnr); }},
      {QStringLiteral("doctor_lanr"), QStringLiteral("Arztnummer"), false,
       [](const Prescription& p) { return trackedText(p.doctorLanr); }},
      {QStringLiteral("number_of_appointments"), QStringLiteral("Behandlungseinheiten"), true,
       [](const Prescription& p) { return p.numberOfAppointments ? QString::number(*p.numberOfAppointments) : QString(); }},
      {QStringLiteral("frequency"), QStringLiteral("Therapiefrequenz"), true,
       [](const Prescription& p) { return correctionFrequencyText(p.frequencyPerWeekMin, p.frequencyPerWeekMax); }},
      {QStringLiteral("home_visit"), QStringLiteral("Hausbesuch"), true,
       [](const Prescription& p) { return trackedYesNo(p.homeVisit); }},
      {QStringLiteral("therapy_report_requested"), QStringLiteral("Therapiebericht"), true,
       [](const Prescription& p) { return trackedYesNo(p.therapyReportRequested); }},
      {QStringLiteral("urgent"), QStringLiteral("Dringlicher Behandlungsbedarf"), true,
       [](const Prescription& p) { return trackedYesNo(p.urgent); }},
      {QStringLiteral("indication_key"), QStringLiteral("Diagnosegruppe"), false,
       [](const Prescription& p) { return trackedText(p.indicationKey); }},
      {QStringLiteral("icd10_code"), QStringLiteral("ICD-10-Code"), false,
       [](const Prescription& p) { return trackedText(p.icd10Code); }},
      {QStringLiteral("diagnosis"), QStringLiteral("Diagnose"), false,
       [](const Prescription& p) { return trackedText(p.diagnosis); }},
      {QStringLiteral("lead_symptoms"), QStringLiteral("Leitsymptomatik"), false,
       [](const Prescription& p) { return trackedLeadSymptoms(p); }},
      {QStringLiteral("approval_mark"), QStringLiteral("Genehmigung"), true,
       [](const Prescription& p) { return trackedText(p.approvalMark); }},
  };
  return fields;
}

// Equal bounds fail the range test and reach the line for the minimum, so 2 and 2 read like a lone
// 2. Adding a maximum of 2 to a minimum of 2 therefore records nothing.
QString correctionFrequencyText(const std::optional<qint64>& min, const std::optional<qint64>& max) {
  const QString times = QString::fromUtf8("×");
  if (min && max && *min != *max) return QString::number(*min) + QString::fromUtf8("–") + QString::number(*max) + times;
  if (min) return QString::number(*min) + times;
  if (max) return QString::number(*max) + times;
  return {};
}

QString correctionFieldLabel(const QString& key) {
  // Needs its own case because the treatments have no row in the table.
  if (key == QStringLiteral("treatments")) return QStringLiteral("Heilmittel");
  for (const TrackedPrescriptionField& f : trackedPrescriptionFields())
    if (f.key == key) return f.label;
  // An unknown key still prints as itself, so its entry keeps a line in the log.
  return key;
}

QString correctionLogLine(const PrescriptionCorrection& entry) {
  QStringList parts{correctionFieldLabel(entry.field.value_or(QString())), formatDate(entry.at.toLocal())};
  // An empty sign leaves the bare "LE" without parentheses. Old and new values are not printed,
  // even when the entry holds them.
  parts << (entry.by.isEmpty() ? QStringLiteral("LE") : QStringLiteral("LE (") + entry.by + QLatin1Char(')'));
  if (entry.consulted) parts << QStringLiteral("nach Rücksprache mit dem Arzt");
  return parts.join(QString::fromUtf8(" · "));
}

QStringList correctionLogLines(const Prescription& prescription) {
  QStringList lines;
  for (const PrescriptionCorrection& c : parsePrescriptionCorrections(prescription.correctionLog))
    lines << correctionLogLine(c);
  return lines;
}

QString changeEntrySign(const access::ActiveAccess& access) {
  // Therapist access without an id falls through to the acting user. With an id but no profile
  // found, the sign stays empty and the user's initials are not tried.
  if (access.type == access::ActiveAccessType::therapist && access.therapistId) {
    const std::optional<Therapist> therapist = access.selectedProfile();
    if (!therapist) return {};
    // A name shorter than two characters gives what it has, a blank one nothing.
    return therapist->firstName.trimmed().left(2) + therapist->lastName.trimmed().left(2);
  }
  const std::optional<UserProfile> actor = access::currentActor(access);
  return actor ? access::userInitials(*actor) : QString();
}

QString treatmentListText(const QList<Treatment>& treatments, const QHash<qint64, qint64>& counts) {
  QStringList parts;
  for (const Treatment& t : treatments) {
    const qint64 count = t.id ? counts.value(*t.id, 1) : 1;
    const QString shortName = t.shortName.value_or(QString());
    // A blank short name counts as missing, so the part does not end after the count.
    const QString name = shortName.trimmed().isEmpty() ? t.name : shortName;
    parts << QString::number(count) + QStringLiteral("× ") + name;
  }
  // Sorting takes the selection order out, so choosing the same treatments in another order is no
  // correction. The parts sort as text: "10× A" comes before "2× B".
  parts.sort();
  return parts.join(QStringLiteral(", "));
}

QList<PrescriptionCorrection> automaticCorrections(const CorrectionSide& stored, const CorrectionSide& next,
                                                   const DateTime& at, const QString& by) {
  QList<PrescriptionCorrection> out;
  if (!stored.prescription || !stored.prescription->id || !next.prescription) return out;
  // The new form type alone decides: a change away from a statutory form records nothing, a change
  // to one records the differences.
  if (!isStatutoryFormType(prescriptionFormTypeFromText(next.prescription->formType))) return out;
  const auto entry = [&](const QString& field, const QString& before, const QString& after, bool withValues) {
    PrescriptionCorrection c;
    c.field = field;
    // Without values the entry says that the field changed but not from what to what.
    if (withValues) {
      c.oldValue = before;
      c.newValue = after;
    }
    c.at = at;
    c.by = by;
    return c;
  };
  for (const TrackedPrescriptionField& f : trackedPrescriptionFields()) {
    const QString before = f.valueOf(*stored.prescription);
    const QString after = f.valueOf(*next.prescription);
    // Units going from 6 to 10 are entered with "6" and "10"; a new doctor is entered without the
    // names.
    if (before != after) out << entry(f.key, before, after, f.recordsValues);
  }
  // A first choice of treatments is not recorded, as there is no earlier list. Emptying a list is,
  // with an empty new value.
  if (!stored.treatmentsText.isEmpty() && stored.treatmentsText != next.treatmentsText)
    out << entry(QStringLiteral("treatments"), stored.treatmentsText, next.treatmentsText, true);
  return out;
}

}  // namespace tolvane
