/*
 * Turns a calendar file into appointments for known patients in two stages. Reading decodes and
 * parses the file, then finds a patient for each coming event by the names in its title, and
 * stores nothing. Importing takes the matched events, adds one prescription per patient, links
 * that patient's appointments to it and saves them in batches. MatchedCalendarEvent is what passes
 * between the stages, so a caller can choose among the matches before anything is written.
 */
#include "onboarding/CalendarImport.h"

#include "core/ImportTable.h"
#include "appointments/TextFolding.h"
#include "core/Log.h"
#include "data/repositories/EntityRepository.h"
#include "model/Appointment.h"
#include "model/Prescription.h"
#include "model/Staff.h"

#include <QHash>
#include <QSet>

namespace tolvane::onboarding {

namespace {

// 250 appointments go out as 100, 100 and 50.
constexpr int kAppointmentBatch = 100;
constexpr qint64 kDefaultMinutes = 30;

// The trim removes the stray blank when one of the two names is empty.
QString joinedName(const QString& first, const QString& last) { return (first + u' ' + last).trimmed(); }

// Whether `words` (normalised) stands in `title` (normalised) as whole words.
bool containsWords(const QString& paddedTitle, const QString& words) {
  // The blanks make it a whole-word test: " anna berg " contains " berg ", while " anna bergmann "
  // does not. The caller must pad the title at both ends, or its first and last words would be
  // missed.
  return paddedTitle.contains(u' ' + words + u' ');
}

}  // namespace

// After folding, each run of characters other than a-z and 0-9 becomes one blank: "berg,  anna!"
// gives "berg anna". Titles and names must both pass through here to be comparable.
QString normalizeNameForMatch(const QString& text) {
  const QString lower = foldUmlauts(text);
  QString out;
  out.reserve(lower.size());
  bool blank = true;  // no blank at the start
  for (const QChar ch : lower) {
    if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')) {
      out.append(ch);
      blank = false;
    } else if (!blank) {
      out.append(u' ');
      blank = true;
    }
  }
  // Runs are already collapsed, so at most one blank can stand at the end.
  if (out.endsWith(u' ')) out.chop(1);
  return out;
}

namespace {

// The patients' names normalised once, and found by the first word of the
// last name, so that a calendar of thousands of events is matched without
// comparing every title with every patient.
class NameIndex {
 public:
  explicit NameIndex(const QList<Patient>& patients) : patients_(patients) {
    for (qsizetype i = 0; i < patients.size(); ++i) {
      // A match without an id could not be given an appointment, and the last name is the key, so
      // patients lacking either are left out.
      if (!patients[i].id) continue;
      const QString last = normalizeNameForMatch(patients[i].lastName);
      if (last.isEmpty()) continue;
      entries_.append(Entry{i, last, normalizeNameForMatch(patients[i].firstName)});
      // Filed under the first word only: "von der heide" is found at "von", and find() then checks
      // the full name.
      byFirstWord_[last.section(u' ', 0, 0)].append(int(entries_.size() - 1));
    }
  }

  // Scores each candidate by the letters matched. For "anna berg kg", Anna Berg gets 4 + 4 = 8 and
  // Bernd Berg only 4, so Anna wins. The last name is required, the first name merely adds. The
  // result points into the patient list.
  const Patient* find(const QString& summary) const {
    const QString title = normalizeNameForMatch(summary);
    if (title.isEmpty()) return nullptr;
    const QString padded = u' ' + title + u' ';
    const Entry* best = nullptr;
    qsizetype bestScore = 0;
    // A word repeated in the title would otherwise bring up the same entries again.
    QSet<int> seen;
    for (const QString& word : title.split(u' ')) {
      const auto it = byFirstWord_.constFind(word);
      if (it == byFirstWord_.cend()) continue;
      for (const int e : *it) {
        if (seen.contains(e)) continue;
        seen.insert(e);
        const Entry& entry = entries_[e];
        if (!containsWords(padded, entry.last)) continue;
        qsizetype score = entry.last.size();
        if (!entry.first.isEmpty() && containsWords(padded, entry.first)) score += entry.first.size();
        // The highest score wins; on a tie the patient met first stays.
        if (score > bestScore || (score == bestScore && best && entry.position < best->position)) {
          best = &entry;
          bestScore = score;
        }
      }
    }
    return best ? &patients_[best->position] : nullptr;
  }

 private:
  struct Entry {
    // Index into patients_, which differs from the index in entries_ once a patient has been left
    // out.
    qsizetype position;
    QString last;
    QString first;
  };
  // A reference, not a copy: the list must outlive the index and stay unchanged.
  const QList<Patient>& patients_;
  QList<Entry> entries_;
  QHash<QString, QList<int>> byFirstWord_;
};

}  // namespace

std::optional<Patient> findPatientForSummary(const QString& summary, const QList<Patient>& patients) {
  // The temporary index may go, as the match lies in the caller's list. It is rebuilt on each
  // call; for many events matchCalendarEvents builds it once.
  if (const Patient* found = NameIndex(patients).find(summary)) return *found;
  return std::nullopt;
}

CalendarMatchResult matchCalendarEvents(const QList<IcsEvent>& events, const QList<Patient>& patients, DateTime now) {
  CalendarMatchResult result;
  const DateTime today = now.dateOnly();
  const NameIndex index(patients);
  for (const IcsEvent& event : events) {
    // Compared with the day, not the moment: at 14:00 an event from 09:00 today is still taken.
    if (event.start.isBefore(today)) continue;
    // An all-day entry is no treatment time; a cancelled one no appointment.
    if (event.allDay || event.status == u"CANCELLED") continue;
    const Patient* patient = index.find(event.summary);
    if (!patient) {
      // Counts only events without a patient; past, all-day and cancelled ones are not included.
      ++result.skipped;
      continue;
    }
    // A missing end becomes the start, which the next line treats like any end not after the
    // start: 10:00 without an end runs to 10:30.
    DateTime end = event.end.value_or(event.start);
    if (!end.isAfter(event.start)) end = event.start.addSeconds(kDefaultMinutes * 60);
    MatchedCalendarEvent matched;
    matched.summary = event.summary;
    matched.start = event.start.toLocal();
    matched.end = end.toLocal();
    matched.patientId = patient->id;
    matched.patientName = joinedName(patient->firstName, patient->lastName);
    result.matched.append(matched);
  }
  return result;
}

CalendarMatchResult readCalendarFile(const QByteArray& bytes, const QList<Patient>& patients, DateTime now) {
  return matchCalendarEvents(parseIcsEvents(decodeImportText(bytes)), patients, now);
}

QStringList calendarTherapistOptions(const QList<Therapist>& existing, const QList<OnboardingTherapistDraft>& members) {
  QStringList options;
  // Existing therapists come first, then the drafts: with three existing, index 3 is the first
  // draft. Equal names are kept, so positions stay aligned with the two lists.
  for (const Therapist& therapist : existing) options << joinedName(therapist.firstName, therapist.lastName);
  for (const OnboardingTherapistDraft& member : members) options << joinedName(member.firstName, member.lastName);
  return options;
}

QCoro::Task<int> importCalendarAppointments(EntityRepository& repository, QList<MatchedCalendarEvent> events,
                                            qint64 officeId, qint64 therapistId) {
  if (events.isEmpty()) co_return 0;
  // The groups in the order their patients first appear.
  QList<qint64> order;
  QHash<qint64, QList<MatchedCalendarEvent>> groups;
  for (const MatchedCalendarEvent& event : events) {
    if (!event.patientId) continue;
    if (!groups.contains(*event.patientId)) order << *event.patientId;
    groups[*event.patientId] << event;
  }
  QList<Appointment> appointments;
  for (const qint64 patientId : order) {
    Prescription prescription;
    prescription.createdAt = DateTime::now();
    prescription.patientId = patientId;
    prescription.officeId = officeId;
    prescription.type = QStringLiteral("orphan");
    // Stays empty when the prescription is refused or throws; the patient's appointments are then
    // still created, without a link to one.
    std::optional<qint64> prescriptionId;
    try {
      const std::optional<Prescription> saved = co_await repository.add<Prescription>(prescription);
      if (saved) prescriptionId = saved->id;
      else log(QStringLiteral("⚠️ Rezept für Patient %1 nicht angelegt: vom Server abgelehnt").arg(patientId));
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Rezept für Patient %1 nicht angelegt: %2").arg(patientId).arg(QString::fromUtf8(e.what())));
    }
    for (const MatchedCalendarEvent& event : groups.value(patientId)) {
      Appointment appointment;
      appointment.patientId = patientId;
      appointment.therapistId = therapistId;
      appointment.officeId = officeId;
      appointment.prescriptionId = prescriptionId;
      appointment.start = event.start;
      appointment.end = event.end;
      appointment.status = QStringLiteral("planned");
      appointment.type = QStringLiteral("physiotherapie");
      appointments << appointment;
    }
  }
  int saved = 0;
  for (qsizetype from = 0; from < appointments.size(); from += kAppointmentBatch) {
    const QList<Appointment> stored = co_await repository.addAll<Appointment>(appointments.mid(from, kAppointmentBatch));
    // Counts what the repository returned, not what was sent.
    saved += int(stored.size());
  }
  if (saved > 0) {
    for (const char* table : {Prescription::kTable, Appointment::kTable}) {
      // A table without a loader is passed over.
      if (const auto reload = repository.tableLoader(QString::fromUtf8(table))) co_await reload();
    }
  }
  log(QStringLiteral("✅ %1 Termine (mit %2 Rezepten) aus Kalender importiert.").arg(saved).arg(order.size()));
  co_return saved;
}

QCoro::Task<void> saveImportedCalendar(EntityRepository* repository, QList<MatchedCalendarEvent> events,
                                       qint64 officeId, qint64 therapistId) {
  // Drops the count for callers that need only completion. The repository must not be null and
  // must live until the task ends.
  co_await importCalendarAppointments(*repository, std::move(events), officeId, therapistId);
}

}  // namespace tolvane::onboarding
