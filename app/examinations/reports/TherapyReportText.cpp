/*
 * Builds the German wording of a therapy report from a prescription and its appointments, and
 * turns an AI reply back into three sections. isHeldForReport decides which appointments count as
 * treatment; both the treatment sentence and the choice of therapist rest on it. On the AI path,
 * reportEntries collects the written notes, therapyReportAiInput lays them out and redacts names,
 * and parseAiReportSections cuts the reply at its labels. The functions keep no state between
 * calls, take the reference time as a parameter instead of reading a clock, and answer missing
 * data with empty text, a placeholder or a shorter phrase.
 */
#include "examinations/reports/TherapyReportText.h"

#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "documents/PdfLayoutContext.h"
#include "examinations/AiTexts.h"
#include "model/DomainRules.h"
#include "model/Staff.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tolvane::examinations {

namespace {

// Null and blank input both come back as an empty string, so callers need a single isEmpty test.
QString trimmedText(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// The conversion comes before formatting because the calendar day depends on the zone: 23:30 UTC
// on 2 March is already 3 March at UTC+1.
QString localDate(const DateTime& at) { return formatDate(at.toLocal()); }

// Empty parts are dropped before joining, so a missing house number leaves no stray space behind
// the street.
QString joinNonEmpty(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept << p;
  return kept.join(QLatin1Char(' '));
}

// Keys are stored in upper case and compared exactly, so a lookup has to upper-case its input
// first. Names contain umlauts and are therefore read as UTF-8.
struct DiagnosisGroup {
  const char* key;
  const char* name;
};

// The diagnosis groups of the remedy guideline.
constexpr DiagnosisGroup kHmrDiagnosisGroups[] = {
    {"WS", "Wirbelsäulenerkrankungen"},
    {"EX", "Erkrankungen der Extremitäten und des Beckens"},
    {"CS", "Chronifiziertes Schmerzsyndrom"},
    {"ZN", "Erkrankungen des zentralen Nervensystems und des Rückenmarks"},
    {"PN", "Periphere Nervenläsionen, Muskelerkrankungen"},
    {"AT", "Störungen der Atmung"},
    {"GE", "Arterielle Gefäßerkrankungen"},
    {"LY", "Lymphabflussstörungen"},
    {"SO1", "Störungen der Dickdarmfunktion"},
    {"SO2", "Störungen der Ausscheidung"},
    {"SO3", "Schwindel unterschiedlicher Genese und Ätiologie"},
    {"SO4", "Sekundäre periphere trophische Störungen"},
    {"SO5", "Prostatitis, Adnexitis"},
};

std::optional<QString> groupName(const QString& key) {
  for (const DiagnosisGroup& g : kHmrDiagnosisGroups)
    if (key == QLatin1String(g.key)) return QString::fromUtf8(g.name);
  return std::nullopt;
}

// Returns copies sorted by start, which lets treatmentSentence take first() and last() as the ends
// of the treatment period. Appointments with the same start keep their incoming order.
QList<Appointment> heldByStart(const QList<Appointment>& appointments, const DateTime& at) {
  QList<Appointment> held;
  for (const Appointment& a : appointments)
    if (isHeldForReport(a, at)) held << a;
  std::stable_sort(held.begin(), held.end(),
                   [](const Appointment& x, const Appointment& y) { return x.start.isBefore(y.start); });
  return held;
}

}  // namespace

AppointmentType therapyReportKind(const Prescription& prescription) {
  return therapyKindFromText(prescription.therapyType);
}

// Kinds without a case of their own get the physiotherapy title. The birth date is simply left out
// when unknown, and pdfSafeText runs once over the finished title, so the patient's name passes
// through it too.
QString therapyReportTitle(const std::optional<DateTime>& birthDate, const QString& patientName, AppointmentType kind) {
  QString title;
  switch (kind) {
    case AppointmentType::sporttherapie: title = QStringLiteral("Sporttherapeutischer Bericht"); break;
    case AppointmentType::heilpraktiker: title = QStringLiteral("Therapiebericht"); break;
    default: title = QStringLiteral("Physiotherapeutischer Bericht"); break;
  }
  title += QStringLiteral(" über ") + patientName.trimmed();
  if (birthDate) title += QStringLiteral(", geb. am ") + localDate(*birthDate);
  return documents::pdfSafeText(title);
}

QString referralThanksLine(const std::optional<QString>& gender) {
  return isFemaleGender(gender) ? QStringLiteral("vielen Dank für die Überweisung der o.g. Patientin.")
                                : QStringLiteral("vielen Dank für die Überweisung des o.g. Patienten.");
}

// An appointment starting exactly at the given time already counts, since only a later start is
// refused. The end is not looked at, so a session still running counts as well. Statuses not
// listed in the switch count as held.
bool isHeldForReport(const Appointment& appointment, const DateTime& at) {
  if (appointment.deleted || appointment.blocker || appointment.start.isAfter(at)) return false;
  switch (appointmentStatusFromName(appointment)) {
    case AppointmentStatus::canceledByOffice:
    case AppointmentStatus::canceledByPatient:
    case AppointmentStatus::canceledLate:
    case AppointmentStatus::didNotShowUp: return false;
    default: return true;
  }
}

// Assembles two sentences from optional pieces. Three held sessions of 20 minutes between
// 03.02.2025 and 17.02.2025 with a frequency of 1 to 2 end in "Es fanden insgesamt 3
// Behandlungseinheiten à 20 Minuten, 1-2 x pro Woche als Einzeltherapie statt."
QString treatmentSentence(const PrescriptionWithDetails& prescription, const DateTime& at) {
  const Prescription& rx = prescription.prescription;
  if (isOrphanPrescription(rx)) return {};
  const QList<Appointment> held = heldByStart(prescription.appointments.values(), at);
  // This return also protects first() and last() below, which need a non-empty list.
  if (held.isEmpty()) return {};
  const AppointmentType kind = therapyReportKind(rx);
  const QString subject = kind == AppointmentType::sporttherapie   ? QStringLiteral("Die Sporttherapie")
                          : kind == AppointmentType::heilpraktiker ? QStringLiteral("Die Behandlung")
                                                                   : QStringLiteral("Die Physiotherapie");
  const QString prescriptionPart = rx.date ? QStringLiteral("für die Verordnung vom ") + localDate(*rx.date)
                                           : QStringLiteral("für die Verordnung");
  const QString first = localDate(held.first().start);
  const QString last = localDate(held.last().start);
  // The formatted days are compared, not the instants, so two sessions on one day read "am" with a
  // single date.
  const QString period =
      first == last ? QStringLiteral("am ") + first : QStringLiteral("in der Zeit vom ") + first + QStringLiteral(" bis ") + last;
  const QString count = held.size() == 1 ? QStringLiteral("Es fand insgesamt 1 Behandlungseinheit")
                                         : QStringLiteral("Es fanden insgesamt ") + QString::number(held.size()) +
                                               QStringLiteral(" Behandlungseinheiten");
  // The set collects the distinct lengths in whole minutes: 1,200,000,000 microseconds /
  // 60,000,000 = 20. The length is mentioned only if every held session shares it and it is above
  // zero; sessions of 20 and 30 minutes leave it out.
  QSet<qint64> durations;
  for (const Appointment& a : held)
    durations.insert((a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60000000);
  QString duration;
  if (durations.size() == 1 && *durations.begin() > 0)
    duration = QStringLiteral(" à ") + QString::number(*durations.begin()) + QStringLiteral(" Minuten");
  QString frequency;
  // Each bound stands in for the other when one is missing. A minimum of 2 alone gives 2 and 2,
  // printed as "2 x pro Woche"; 1 and 3 give "1-3 x pro Woche". With neither bound, or a lower one
  // below 1, the frequency is dropped.
  const std::optional<qint64> low = rx.frequencyPerWeekMin ? rx.frequencyPerWeekMin : rx.frequencyPerWeekMax;
  const std::optional<qint64> high = rx.frequencyPerWeekMax ? rx.frequencyPerWeekMax : rx.frequencyPerWeekMin;
  if (low && high && *low >= 1)
    frequency = *low == *high ? QStringLiteral(", ") + QString::number(*low) + QStringLiteral(" x pro Woche")
                              : QStringLiteral(", ") + QString::number(*low) + QLatin1Char('-') + QString::number(*high) +
                                    QStringLiteral(" x pro Woche");
  const QString single = kind == AppointmentType::sporttherapie ? QString() : QStringLiteral(" als Einzeltherapie");
  return documents::pdfSafeText(subject + QLatin1Char(' ') + prescriptionPart + QStringLiteral(" wurde ") + period +
                                QStringLiteral(" durchgeführt. ") + count + duration + frequency + single +
                                QStringLiteral(" statt."));
}

// The doctor's name is the condition for the whole block: without it no street or city is
// returned, even if they are known.
QStringList doctorAddressLines(const Prescription& prescription) {
  if (isOrphanPrescription(prescription)) return {};
  const QString doctor = documents::pdfSafeText(trimmedText(prescription.doctor));
  if (doctor.isEmpty()) return {};
  // Cleaning happens before the emptiness tests, so a part that pdfSafeText leaves empty produces
  // neither a line nor a space.
  const auto safe = [](const std::optional<QString>& t) { return documents::pdfSafeText(trimmedText(t)); };
  QStringList lines{doctor};
  const QString street = joinNonEmpty({safe(prescription.officeStreet), safe(prescription.officeHouseNumber)});
  const QString city = joinNonEmpty({safe(prescription.officeZipCode), safe(prescription.officeCity)});
  if (!street.isEmpty()) lines << street;
  if (!city.isEmpty()) lines << city;
  return lines;
}

QString doctorFaxNumber(const Prescription& prescription) { return trimmedText(prescription.officeFax); }

QString placeAndDateLine(const Office& office, const DateTime& date) {
  const QString city = trimmedText(office.city);
  const QString day = localDate(date);
  return documents::pdfSafeText(city.isEmpty() ? day : city + QStringLiteral(", ") + day);
}

// Tries the full key first and only then the key without its trailing digits. "ws2" becomes "WS2",
// is not in the table, and is found as "WS". The order matters for "SO1", whose digit belongs to
// the key: shortened to "SO" it would match nothing.
QString diagnosisGroupText(const std::optional<QString>& indicationKey) {
  const QString key = trimmedText(indicationKey).toUpper();
  if (key.isEmpty()) return {};
  if (const auto name = groupName(key)) return key + QStringLiteral(", ") + *name;
  static const QRegularExpression trailingDigits(QStringLiteral("[0-9]+$"));
  QString shorter = key;
  shorter.remove(trailingDigits);
  if (const auto name = groupName(shorter)) return shorter + QStringLiteral(", ") + *name;
  // The unshortened key is returned here, so an unknown "XY3" keeps its digit.
  return key;
}

QString icdAndFindingText(const Prescription& prescription) {
  return joinNonEmpty({trimmedText(prescription.icd10Code), trimmedText(prescription.diagnosis)});
}

QString diagnosisSectionText(const Prescription& prescription) {
  const QString group = diagnosisGroupText(prescription.indicationKey);
  const QString finding = trimmedText(prescription.diagnosis);
  // With one half missing the other stands alone without the dash; with both missing the result is
  // empty.
  if (group.isEmpty() || finding.isEmpty()) return group.isEmpty() ? finding : group;
  return group + QStringLiteral(" – ") + finding;
}

QString icdSectionText(const Prescription& prescription) { return trimmedText(prescription.icd10Code); }

// Works on pointers into the caller's list, which stays untouched and outlives them. Sorting by
// start comes before counting because the tie rule below depends on the order of the visits.
QString mostFrequentTherapistName(const QList<AppointmentWithDetails>& appointments, const DateTime& at) {
  QList<const AppointmentWithDetails*> held;
  for (const AppointmentWithDetails& a : appointments)
    if (isHeldForReport(a.appointment, at)) held << &a;
  if (held.isEmpty()) {
    // None held yet: those still to come, as if held.
    const DateTime end = DateTime::local(9999, 12, 31);
    // The far-off end date makes the start test pass for future appointments, while deleted,
    // blocked, cancelled and missed ones are still filtered out.
    for (const AppointmentWithDetails& a : appointments)
      if (isHeldForReport(a.appointment, end)) held << &a;
  }
  std::stable_sort(held.begin(), held.end(), [](const AppointmentWithDetails* x, const AppointmentWithDetails* y) {
    return x->appointment->start.isBefore(y->appointment->start);
  });
  QHash<QString, int> counts;
  QString best;
  int bestCount = 0;
  // Counting goes by the trimmed full name. Appointments without a therapist or with an empty name
  // are skipped, so the result is empty if none has a usable name.
  for (const AppointmentWithDetails* a : held) {
    if (!a->therapist) continue;
    const QString name = (a->therapist->firstName + QLatin1Char(' ') + a->therapist->lastName).trimmed();
    if (name.isEmpty()) continue;
    const int n = ++counts[name];
    // The >= lets the name that reaches the top count last win. For the order A, B, B, A the best
    // goes A, B, B and finally A, both having 2.
    if (n >= bestCount) {
      best = name;
      bestCount = n;
    }
  }
  return best;
}

// A non-blank report text is what qualifies an appointment here. Its status and start time are not
// checked, unlike in isHeldForReport; only deleted ones are excluded. Entries come out in order of
// start.
QList<ReportEntry> reportEntries(const QList<AppointmentWithDetails>& appointments) {
  QList<const Appointment*> withReport;
  for (const AppointmentWithDetails& a : appointments)
    if (!a.appointment->deleted && !trimmedText(a.appointment->report).isEmpty()) withReport << &*a.appointment;
  std::stable_sort(withReport.begin(), withReport.end(),
                   [](const Appointment* x, const Appointment* y) { return x->start.isBefore(y->start); });
  QList<ReportEntry> out;
  for (const Appointment* a : withReport) out << ReportEntry{localDate(a->start), trimmedText(a->report)};
  return out;
}

// Uses the same filter as the AI input, so a positive answer means there is at least one entry to
// send.
bool isAiReportAvailable(const QList<AppointmentWithDetails>& appointments) {
  return !reportEntries(appointments).isEmpty();
}

QString therapyReportAiInput(const QString& kindLabel, const QString& diagnosisGroup, const QString& icdAndFinding,
                             const QList<ReportEntry>& entries, const QList<std::optional<QString>>& names) {
  QString text;
  const auto line = [&text](const QString& l) { text += l + QLatin1Char('\n'); };
  line(QStringLiteral("Therapieform: ") + kindLabel);
  // Empty values are written as "-" so that each heading keeps a visible value.
  line(QStringLiteral("Diagnosegruppe nach HMR: ") + (diagnosisGroup.isEmpty() ? QStringLiteral("-") : diagnosisGroup));
  line(QStringLiteral("ICD-10 / Befund vom Rezept: ") + (icdAndFinding.isEmpty() ? QStringLiteral("-") : icdAndFinding));
  line(QString());
  line(QStringLiteral("Berichte der einzelnen Behandlungen:"));
  if (entries.isEmpty()) line(QStringLiteral("(keine)"));
  for (const ReportEntry& e : entries) {
    line(QStringLiteral("--- ") + e.date);
    line(e.text);
  }
  // Redaction runs over the assembled text, not just the entries, so a name inside the diagnosis
  // or finding is covered too.
  return redactPatientNames(text.trimmed(), names);
}

// Reads the reply line by line: a line starting with a label opens that section, and following
// lines are added to it. Labels match regardless of case and may come in any order; a label that
// never appears gives an empty section.
ParsedReportSections parseAiReportSections(const QString& reply) {
  QString cleaned = reply;
  // Markdown marks go first, because a line such as "**Ergebnis:** gut" would otherwise not start
  // with its label.
  cleaned.remove(QStringLiteral("```"));
  cleaned.remove(QStringLiteral("**"));
  const QStringList labels{QString::fromUtf8(kLeadSymptomsLabel), QString::fromUtf8(kTreatmentStatusLabel),
                           QString::fromUtf8(kTreatmentResultLabel)};
  QHash<QString, QString> buffers;
  QString current;
  for (const QString& raw : cleaned.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    const QString lower = line.toLower();
    QString found;
    for (const QString& label : labels)
      if (lower.startsWith(label.toLower())) {
        found = label;
        break;
      }
    if (!found.isEmpty()) {
      // Text behind the label on the same line begins the section. This assigns rather than
      // appends, so a repeated label replaces what its section held before.
      buffers[found] = line.mid(found.size()).trimmed();
      current = found;
      continue;
    }
    // Anything before the first label, such as a greeting, is dropped.
    if (current.isEmpty()) continue;
    QString& buffer = buffers[current];
    // The line break is added even for a blank line, which keeps paragraphs apart: "A", "", "B"
    // becomes "A", an empty line and "B". Blank lines ahead of the first text add nothing.
    if (!buffer.isEmpty()) buffer += QLatin1Char('\n');
    if (!line.isEmpty()) buffer += line;
  }
  // A lone hyphen or en dash counts as no content and yields an empty section.
  const auto section = [&buffers](const QString& label) {
    const QString text = buffers.value(label).trimmed();
    return text == QLatin1String("-") || text == QString(QChar(0x2013)) ? QString() : text;
  };
  return ParsedReportSections{section(labels[0]), section(labels[1]), section(labels[2])};
}

QString therapyReportFileName(const Prescription& prescription) {
  if (!prescription.date) return QStringLiteral("Therapiebericht.pdf");
  // The date's dots become hyphens, which leaves the one before the extension as the only dot in
  // the name.
  return QStringLiteral("Therapiebericht_") + localDate(*prescription.date).replace(QLatin1Char('.'), QLatin1Char('-')) +
         QStringLiteral(".pdf");
}

QString therapyReportDocumentTitle(const DateTime& today) {
  return QStringLiteral("Therapiebericht vom ") + localDate(today);
}

}  // namespace tolvane::examinations
