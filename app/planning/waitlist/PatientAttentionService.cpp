/*
 * Keeps one snapshot of the latest source values and works out from it which waitlist entries have
 * a free slot. Each value from a source stream is stored first and then triggers a full recompute,
 * as does the minute timer. The match itself is done by functions that get their practice
 * knowledge through a set of callbacks reading the snapshot. A new set is sent on only if it
 * differs from the last one. The question for one entry's next slot runs over the same inputs but
 * changes no state.
 */
#include "planning/waitlist/PatientAttentionService.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BusyRanges.h"
#include "appointments/TherapistPredicates.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/availability/ParsedAvailability.h"
#include "absences/HolidayService.h"
#include "slotgrid/SlotGridModel.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"

#include <QTimer>

namespace tolvane {

namespace {

// Copies the rows behind the shared pointers, because the snapshot holds therapists by value.
template <class T>
QList<T> itemValues(const SharedList<T>& items) {
  QList<T> out;
  out.reserve(items.size());
  for (const auto& item : items) out << *item;
  return out;
}

// The pointer leads into the snapshot's list and is valid only until that list is replaced. Null
// means the therapist has no schedule there.
const TherapistWithDetails* scheduleOf(const WaitlistSnapshot& s, const Therapist& therapist) {
  for (const TherapistWithDetails& t : s.therapists) {
    if (t.therapist.id == therapist.id) return &t;
  }
  return nullptr;
}

}  // namespace

// Collecting the ids first keeps this to one pass over the patients. The result follows the order
// of the patients, a patient with several entries appears once, and rows without an id are left
// out.
QList<Patient> patientsOfEntries(const SharedList<Patient>& patients, const QList<WaitlistEntry>& entries) {
  QSet<qint64> named;
  for (const WaitlistEntry& entry : entries) named.insert(entry.patientId);
  QList<Patient> out;
  for (const Shared<Patient>& p : patients) {
    if (p->id && named.contains(*p->id)) out << *p;
  }
  return out;
}

QList<Appointment> appointmentsOfTheNextTwoWeeks(const SharedList<Appointment>& appointments, const DateTime& now) {
  // Counts whole local days. On 10 March at 8:00 the window runs from 10 March 0:00 up to, but not
  // including, 25 March 0:00, which is today and the 14 days after it.
  const DateTime from = now.toLocal().dateOnly();
  const DateTime to = from.addDays(15);
  QList<Appointment> out;
  for (const Shared<Appointment>& a : appointments) {
    // Tests for overlap, not for the start alone: an appointment that began yesterday and runs
    // past midnight is kept, one that ended exactly at midnight is not.
    if (a->end.isAfter(from) && a->start.isBefore(to)) out << *a;
  }
  return out;
}

// The callbacks refer to the snapshot, the parser and the holiday service, and `office` points
// into the snapshot's optional. The rules must therefore not outlive the snapshot or be used after
// its office is replaced. Both callers in the service build them anew for each calculation. Mode,
// zip and slot settings are copied.
WaitlistMatchRules waitlistRulesFor(const WaitlistSnapshot& s, const AvailabilityTextParser& parser,
                                    HolidayService& holidays) {
  WaitlistMatchRules r;
  const SchedulingMode mode = schedulingModeOf(s.office);
  const std::optional<QString> zip = s.office ? s.office->zip : std::nullopt;
  const Office* office = s.office ? &*s.office : nullptr;
  // The entry's creation time goes along with the text, not the current time.
  r.availabilityOf = [&parser](const WaitlistEntry& entry) {
    return ParsedAvailability::parse(entry.availabilityText, entry.createdAt, &parser).toPatientAvailability();
  };
  r.acceptsTherapist = [](const Patient& patient, const Therapist& therapist) {
    return acceptsTherapistGender(patient, therapist.gender);
  };
  // The first fitting prescription in snapshot order wins. Without a type, any kind of therapy
  // fits. One that is used up does not end the search: with 0 appointments left on the first and 4
  // on the second, the second is returned.
  r.openPrescriptionOf = [&s, office](qint64 patientId,
                                      std::optional<AppointmentType> type) -> std::optional<OpenPrescriptionShare> {
    for (const Shared<PrescriptionWithDetails>& item : s.prescriptions) {
      const PrescriptionWithDetails& p = *item;
      const Prescription& rx = p.prescription;
      if (rx.deleted || rx.patientId != patientId || isOrphanPrescription(rx)) continue;
      if (type && therapyKindFromText(rx.therapyType) != *type) continue;
      const int remaining = remainingAppointmentCount(p);
      if (remaining <= 0) continue;
      return OpenPrescriptionShare{remaining, unitsPerAppointment(&rx, office)};
    }
    return std::nullopt;
  };
  r.isPublicHoliday = [&holidays, zip](const DateTime& day) { return holidays.isHoliday(day, zip); };
  // A therapist without a schedule has no working windows. In the absence callback below, the same
  // missing schedule means that no absence is reported.
  r.workingRangesOn = [&s, mode](const Therapist& t, const DateTime& day) {
    const TherapistWithDetails* schedule = scheduleOf(s, t);
    return schedule ? workingWindowsOn(*schedule, day, mode) : QList<MinuteRange>{};
  };
  r.absenceRangesOn = [&s](const Therapist& t, const DateTime& day) {
    const TherapistWithDetails* schedule = scheduleOf(s, t);
    return schedule ? absenceMinuteRangesOn(*schedule, day) : QList<MinuteRange>{};
  };
  r.meetingsOf = [&s](const Therapist& t) {
    QList<TherapistMeeting> out;
    if (const TherapistWithDetails* schedule = scheduleOf(s, t)) {
      for (const TherapistMeeting& m : schedule->meetings) {
        // A meeting without a therapist id applies to whichever therapist's schedule it is listed
        // in; one that names somebody else is skipped.
        if (!m.therapistId || m.therapistId == t.id) out << m;
      }
    }
    return out;
  };
  const SlotSettings settings = SlotSettings::fromOffice(office);
  // Occupied times are the busy periods derived with the practice's slot settings, not the bare
  // start and end of each appointment.
  r.occupiedTimesOf = [settings](const QList<Appointment>& appointments) {
    QList<OccupiedTime> out;
    for (const TimeRange& range : busyPeriodsOfAppointments(appointments, settings)) out << OccupiedTime{range.start, range.end};
    return out;
  };
  r.defaultAppointmentMinutes = defaultAppointmentMinutes(office);
  return r;
}

// `minuteTimer` keeps its default of true, so a service built from these sources ticks by itself.
PatientAttentionSources patientAttentionSourcesFrom(ServiceLocator& locator) {
  PatientAttentionSources s;
  auto entities = locator.get<EntityRepository>();
  s.entries = entities->watchAll<WaitlistEntry>();
  s.patients = entities->watchAllShared<Patient>();
  s.appointments = entities->watchAllShared<Appointment>();
  s.invoices = entities->watchAll<Invoice>();
  s.therapists = locator.get<TherapistRepository>()->watchTherapists();
  s.prescriptions = locator.get<PrescriptionRepository>()->watchPrescriptionsWithDetails();
  s.office = locator.get<OfficeService>()->watchOffice();
  s.now = [] { return DateTime::now(); };
  return s;
}

PatientAttentionService::PatientAttentionService(PatientAttentionSources sources, const AvailabilityTextParser& parser,
                                                 HolidayService& holidays)
    : sources_(std::move(sources)), parser_(parser), holidays_(holidays) {
  // Storing comes before recomputing, otherwise the match would run on the old value. If a source
  // delivers as soon as it is listened to, the match runs while later sources are still empty, and
  // their values then correct the set. An error from a source is ignored and its last value stays
  // in use.
  const auto keep = [this](auto stream, auto store) {
    subscriptions_.push_back(stream.listen(
        [this, store](const auto& value) {
          store(value);
          recompute();
        },
        [](std::exception_ptr) {}));
  };
  keep(sources_.entries, [this](const QList<WaitlistEntry>& v) { snapshot_.entries = v; });
  keep(sources_.therapists, [this](const TherapistItems& v) { snapshot_.therapists = itemValues(v); });
  keep(sources_.patients, [this](const SharedList<Patient>& v) { snapshot_.patients = v; });
  keep(sources_.appointments, [this](const SharedList<Appointment>& v) { snapshot_.appointments = v; });
  keep(sources_.office, [this](const std::optional<Office>& v) { snapshot_.office = v; });
  keep(sources_.prescriptions, [this](const PrescriptionItems& v) { snapshot_.prescriptions = v; });
  keep(sources_.invoices, [this](const QList<Invoice>& v) { snapshot_.invoices = v; });
  if (sources_.minuteTimer) {
    // A slot earlier today passes with the clock alone.
    minute_ = new QTimer(this);
    minute_->setInterval(60 * 1000);
    // A tick that finds the same set sends nothing, so listeners hear of it only when a slot has
    // really come or gone.
    connect(minute_, &QTimer::timeout, this, [this] { recompute(); });
    minute_->start();
  }
}

PatientAttentionService::~PatientAttentionService() = default;

// The subscription is stored with the others and lasts as long as the service, so whatever the
// sink captures must stay valid for that time.
void PatientAttentionService::forwardTo(std::function<void(const QSet<qint64>&)> sink) {
  subscriptions_.push_back(watch().listen([sink = std::move(sink)](const QSet<qint64>& matched) { sink(matched); },
                                          [](std::exception_ptr) {}));
}

Stream<QSet<qint64>> PatientAttentionService::watch() const { return changes_.stream(); }

// Works everything out from the snapshot each time, with a single `now` for both the appointment
// window and the match so that the two agree.
void PatientAttentionService::recompute() {
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  const QList<Appointment> near = appointmentsOfTheNextTwoWeeks(snapshot_.appointments, now);
  QList<Therapist> therapists;
  for (const TherapistWithDetails& t : snapshot_.therapists) therapists << t.therapist;
  const WaitlistMatchRules rules = waitlistRulesFor(snapshot_, parser_, holidays_);
  const QList<Patient> patients = patientsOfEntries(snapshot_.patients, snapshot_.entries);
  QSet<qint64> matched = matchWaitlist(snapshot_.entries, therapists, patients, near, now, rules);
  // `matched_` starts out empty, so an empty first result would look unchanged. The flag makes
  // sure that the first result is sent even then.
  if (computed_ && matched == matched_) return;
  computed_ = true;
  // The member is set before the set is sent, so a listener that calls `matched()` already reads
  // the new value.
  matched_ = std::move(matched);
  changes_.add(matched_);
}

// Only the patient of the given entry is looked up, and the entry itself does not have to be in
// the snapshot. Appointments are cut to the same two weeks as in `recompute`, so the mark and the
// slot rest on the same data.
std::optional<WaitlistSlot> PatientAttentionService::nextFreeSlot(const WaitlistEntry& entry) const {
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  const QList<Appointment> near = appointmentsOfTheNextTwoWeeks(snapshot_.appointments, now);
  QList<Therapist> therapists;
  for (const TherapistWithDetails& t : snapshot_.therapists) therapists << t.therapist;
  return nextWaitlistSlot(entry, therapists, patientsOfEntries(snapshot_.patients, {entry}), near, now,
                          waitlistRulesFor(snapshot_, parser_, holidays_));
}

}  // namespace tolvane
