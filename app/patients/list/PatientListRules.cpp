/*
 * Holds the rules behind the patient lists as free functions over values passed in: what counts as
 * needing attention, how it is shown as a badge, which tab opens first, how appointments are
 * labelled and how a selection is ordered. Counts per patient come from signatures and images; a
 * patient with nothing to count has no entry in the result. Times are turned into local time
 * before a day or clock time is read from them. Nothing here keeps state between calls.
 */
#include "patients/list/PatientListRules.h"

#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"
#include "model/TextForm.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/PatientNames.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace tolvane::patients {

namespace {

const QString kComplaintProposal = QStringLiteral("complaint_proposal");
const QString kAnamnesis = QStringLiteral("anamnese");

bool hasComplaints(const std::optional<Json>& data) {
  if (!data || !data->is_object()) return false;
  const auto it = data->find("complaints");
  return it != data->end() && it->is_array() && !it->empty();
}

// The time of day as the list shows it.
QString clockText(const DateTime& local) {
  return QStringLiteral("%1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(local.minute(), 2, 10, QLatin1Char('0'));
}

QDate dateOf(const DateTime& local) { return QDate(local.year(), local.month(), local.day()); }

// A missing date sorts after every present one, and two missing ones are equal. selectionOrder
// negates the result for descending order, where missing dates therefore come first.
int compareOptional(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  if (!a && !b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  const auto order = a->compareInstant(*b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<DateTime> nextStartOf(const PatientWithDetails& p) {
  if (!p.nextAppointment) return std::nullopt;
  return p.nextAppointment->start;
}

}  // namespace

QString patientItemsText(const PatientItems& items) {
  QStringList parts;
  // Empty places are written as "null", so the text has one entry per item, as in "[…, null, …]";
  // an empty list gives "[]".
  for (const auto& item : items) parts << (item ? recordText(*item) : QStringLiteral("null"));
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool isActiveForPatientList(const Appointment& appointment) {
  return !appointment.deleted && !appointment.blocker && countsTowardsInvoiceLines(appointment);
}

bool proposalHasChanges(const PatientSignature& signature, const Patient& patient) {
  // Complaints are not compared with the patient: a single proposed complaint already is a change,
  // while an empty or missing list is none.
  if (signature.documentType == kComplaintProposal) return hasComplaints(signature.proposedData);
  return !proposedChangesOfSignature(signature, patient).isEmpty();
}

// An anamnesis counts while its status is "received", whatever it contains; any other document
// counts while "pending" and only if it would change something. Signatures of patients outside the
// list are passed over, as there is no patient to compare with.
QHash<qint64, int> pendingProposalCounts(const QList<PatientSignature>& signatures, const PatientItems& patients) {
  // The pointers lead into `patients` and are used only during this call, which spares copying
  // each patient.
  QHash<qint64, const Patient*> listed;
  for (const auto& item : patients)
    if (item && item->patient.id) listed.insert(*item->patient.id, &item->patient);
  QHash<qint64, int> counts;
  for (const PatientSignature& s : signatures) {
    if (s.deleted) continue;
    const Patient* patient = listed.value(s.patientId, nullptr);
    if (!patient) continue;
    const QString status = s.reviewStatus.value_or(QString());
    const bool counted = s.documentType == kAnamnesis
                             ? status == QLatin1String("received")
                             : status == QLatin1String("pending") && proposalHasChanges(s, *patient);
    if (counted) ++counts[s.patientId];
  }
  return counts;
}

QHash<qint64, int> countNewPatientDocuments(const QList<PatientImage>& images, const QSet<qint64>& patientIds) {
  QHash<qint64, int> counts;
  for (const PatientImage& image : images) {
    if (image.deleted || image.officeSeenAt || !patientIds.contains(image.patientId)) continue;
    // Only the file name after the last slash decides: "a/patient_upload_1.jpg" counts,
    // "patient_upload_1/a.jpg" does not. Images the office has seen were dropped above.
    const QString segment = image.imagePath.section(QLatin1Char('/'), -1);
    if (segment.startsWith(QLatin1String("patient_upload_"))) ++counts[image.patientId];
  }
  return counts;
}

// An entry in `counts` wins, even a zero; mere membership in `ids` stands for one. With counts {7:
// 3} and ids {7, 9}, patient 7 gives 3, patient 9 gives 1 and patient 8 gives 0.
int patientCount(std::optional<qint64> patientId, const QHash<qint64, int>& counts, const QSet<qint64>& ids) {
  if (!patientId) return 0;
  if (auto it = counts.constFind(*patientId); it != counts.constEnd()) return *it;
  return ids.contains(*patientId) ? 1 : 0;
}

// The number is the sum of all three kinds, the message has one line per kind present. Two expired
// prescriptions and one change request give 3, two lines and the error tone.
std::optional<ui::NavBadge> patientBadgeInfo(const PatientAttention& attention) {
  const int d = attention.expiredPrescriptions, e = attention.changeRequests, a = attention.newDocuments;
  if (d + e + a < 1) return std::nullopt;
  QStringList lines;
  const QString rezepteTab = QStringLiteral(" mit abgelaufener Laufzeit — auf „abrechenbar\" setzen (Tab „Rezepte / Termine\")");
  const QString bilderTab = QStringLiteral(" vom Patienten (Tab „Bilder / Videos / Dokumente\")");
  if (d > 0) lines << (d == 1 ? QStringLiteral("1 Rezept") : QStringLiteral("%1 Rezepte").arg(d)) + rezepteTab;
  if (e > 0) lines << (e == 1 ? QStringLiteral("1 offener Änderungswunsch") : QStringLiteral("%1 offene Änderungswünsche").arg(e));
  if (a > 0)
    lines << (a == 1 ? QStringLiteral("1 neues Dokument") : QStringLiteral("%1 neue Dokumente").arg(a)) + bilderTab;
  ui::NavBadge badge;
  badge.count = d + e + a;
  // Change requests alone stay a warning; a single expired prescription or new document raises the
  // tone to error.
  badge.tone = d > 0 || a > 0 ? ui::MainNavBadgeTone::error : ui::MainNavBadgeTone::warning;
  badge.message = lines.join(QLatin1Char('\n'));
  return badge;
}

// The first kind present decides, in the order change requests, prescriptions, documents. Five new
// documents and one change request thus open the master data, which is also the tab when nothing
// is waiting.
PatientDetailTab initialPatientTab(const PatientAttention& attention) {
  if (attention.changeRequests >= 1) return PatientDetailTab::stammdaten;
  if (attention.expiredPrescriptions >= 1) return PatientDetailTab::rezepte;
  if (attention.newDocuments >= 1) return PatientDetailTab::bilder;
  return PatientDetailTab::stammdaten;
}

// The enumerators' numeric values are the tab indices, so reordering them changes what is returned
// here.
int patientTabIndex(PatientDetailTab tab) { return int(tab); }

QString nextAppointmentLabel(const std::optional<DateTime>& start, const DateTime& now) {
  if (!start) return QString();
  const DateTime local = start->toLocal();
  const QDate day = dateOf(local);
  const QDate today = dateOf(now.toLocal());
  // Calendar days are compared, not hours: at 23:30 an appointment at 00:15 is "Morgen 00:15".
  // Earlier days and those after tomorrow get the weekday and date.
  if (day == today) return QStringLiteral("Heute ") + clockText(local);
  if (day == today.addDays(1)) return QStringLiteral("Morgen ") + clockText(local);
  return appointmentStartLabel(start);
}

QString appointmentStartLabel(const std::optional<DateTime>& start) {
  if (!start) return QString();
  const DateTime local = start->toLocal();
  // A fixed German locale keeps the weekday names German whatever the system's language is.
  const QLocale german(QLocale::German, QLocale::Germany);
  return german.toString(dateOf(local), QStringLiteral("ddd, dd.MM. ")) + clockText(local);
}

QColor filterChipPalette(qint64 colorIndex) {
  static const char* const kColours[] = {"#4FA571", "#007283", "#007AA4", "#577DBA", "#967CBE",
                                         "#C97A83", "#E0A23C", "#E07A5E", "#5D6BC0", "#9B5B8F"};
  // The remainder of a negative number is negative in C++, so ten is added before the second
  // remainder: -3 gives 7, 13 gives 3. The index thus stays within the ten colours.
  const qint64 index = ((colorIndex % 10) + 10) % 10;
  return QColor(QLatin1String(kColours[index]));
}

// Without a key the list comes back as it is. With one, each item must be present, since the
// comparison dereferences it unchecked.
PatientItems selectionOrder(const PatientItems& patients, const std::optional<QString>& sortKey, bool ascending,
                            bool lastNameFirst) {
  if (!sortKey) return patients;
  const QString& key = *sortKey;
  const auto compare = [&](const PatientWithDetails& a, const PatientWithDetails& b) -> int {
    if (key == QLatin1String("name"))
      return formatPersonName(a.patient.firstName, a.patient.lastName, lastNameFirst)
          .compare(formatPersonName(b.patient.firstName, b.patient.lastName, lastNameFirst));
    if (key == QLatin1String("birthDate")) return compareOptional(a.patient.birthDate, b.patient.birthDate);
    if (key == QLatin1String("nextAppointment")) return compareOptional(nextStartOf(a), nextStartOf(b));
    if (key == QLatin1String("therapist"))
      return (a.therapist ? fullName(*a.therapist).trimmed() : QString())
          .compare(b.therapist ? fullName(*b.therapist).trimmed() : QString());
    // An unknown key makes all patients equal, and the stable sort then keeps their order.
    return 0;
  };
  std::vector<qsizetype> order(std::size_t(patients.size()));
  for (qsizetype i = 0; i < patients.size(); ++i) order[std::size_t(i)] = i;
  // Indices are sorted rather than the items. Negating the comparison, instead of reversing the
  // result, keeps equal patients in their given order in both directions.
  std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
    const int c = compare(*patients[x], *patients[y]);
    return (ascending ? c : -c) < 0;
  });
  PatientItems::Builder out;
  for (qsizetype i : order) out.appendFrom(patients, i);
  return out.take();
}

}  // namespace tolvane::patients
