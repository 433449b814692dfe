#include "data/readmodels/PatientReadModels.h"

#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "data/readmodels/ReadModelStreams.h"
#include "db/TableDaos.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace tolvane {

namespace {

using TherapistsById = QHash<qint64, std::shared_ptr<const Therapist>>;

TherapistsById therapistsById(const QList<Therapist>& therapists) {
  TherapistsById out;
  out.reserve(therapists.size());
  for (const Therapist& t : therapists)
    if (t.id && !out.contains(*t.id)) out.insert(*t.id, std::make_shared<const Therapist>(t));
  return out;
}

bool isUpcomingPlanned(const Appointment& a, const DateTime& now) {
  return !a.deleted && a.status == QStringLiteral("planned") && a.start.isAfter(now);
}

}  // namespace

QList<PatientWithDetails> buildPatientList(const QList<Patient>& patients, const QList<Therapist>& therapists,
                                           const QList<Appointment>& appointments, const DateTime& now) {
  const TherapistsById therapistOf = therapistsById(therapists);
  // One pass over the appointments; on equal starts the first seen stays.
  QHash<qint64, const Appointment*> next;
  for (const Appointment& a : appointments) {
    if (!isUpcomingPlanned(a, now)) continue;
    const Appointment*& slot = next[a.patientId];
    if (!slot || a.start.isBefore(slot->start)) slot = &a;
  }

  struct Entry {
    PatientWithDetails item;
    QString sortName;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(patients.size()));
  for (const Patient& p : patients) {
    Entry e;
    e.item.patient = p;
    if (p.therapistId) e.item.therapist = therapistOf.value(*p.therapistId);
    if (p.id)
      if (const Appointment* a = next.value(*p.id, nullptr)) e.item.nextAppointment = std::make_shared<const Appointment>(*a);
    e.sortName = p.lastName.toLower();
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const Appointment* na = a.item.nextAppointment.get();
    const Appointment* nb = b.item.nextAppointment.get();
    if (bool(na) != bool(nb)) return bool(na);
    if (na && !na->start.isAtSameMomentAs(nb->start)) return na->start.isBefore(nb->start);
    return a.sortName < b.sortName;
  });
  QList<PatientWithDetails> out;
  out.reserve(qsizetype(entries.size()));
  for (Entry& e : entries) out.append(std::move(e.item));
  return out;
}

PatientRepository::PatientRepository(EntityRepository& entities, const StreamCombiner& combiner)
    : entities_(&entities), combiner_(&combiner) {}

Stream<QList<PatientWithDetails>> PatientRepository::watchPatientList() {
  Stream<QList<Patient>> source = entities_->watchAll<Patient>();
  if (memoised_ && memoisedSource_ && memoisedSource_->isSameStream(source)) return *memoised_;
  keepAlive_.cancel();
  memoisedSource_ = source;
  memoised_ = StreamCombiner::shareLatest(combiner_->combineList<PatientWithDetails>(
      QStringLiteral("patients"), std::move(source),
      std::tuple{entities_->watchAll<Therapist>(), entities_->watchAll<Appointment>()},
      [](QList<Patient> patients, QList<Therapist> therapists,
         QList<Appointment> appointments) -> QCoro::Task<QList<PatientWithDetails>> {
        co_return buildPatientList(patients, therapists, appointments, DateTime::now());
      }));
  // The shared list would end with its last screen and hand every later
  // screen a frozen list; the repository's own listener keeps it following
  // the tables for the whole run.
  keepAlive_ = memoised_->listen([](const QList<PatientWithDetails>&) {}, [](std::exception_ptr) {});
  return *memoised_;
}

void PatientRepository::resetStreams() {
  keepAlive_.cancel();
  memoised_.reset();
  memoisedSource_.reset();
}

Stream<std::optional<PatientWithDetails>> PatientRepository::watchPatientWithDetails(qint64 patientId) {
  EntityRepository* entities = entities_;
  const StreamCombiner* combiner = combiner_;
  return perListener<std::optional<PatientWithDetails>>([entities, combiner, patientId] {
    return combiner->combineSingle<PatientWithDetails>(
        QStringLiteral("patient"), entities->watchEntityById<Patient>(patientId),
        std::tuple{entities->watchAll<Therapist>(), entities->watchAll<Appointment>()},
        [patientId](std::optional<Patient> patient, QList<Therapist> therapists,
                    QList<Appointment> appointments) -> QCoro::Task<std::optional<PatientWithDetails>> {
          if (!patient) co_return std::nullopt;
          PatientWithDetails item;
          item.patient = *patient;
          if (patient->therapistId) {
            for (const Therapist& t : therapists) {
              if (t.id == patient->therapistId) {
                item.therapist = std::make_shared<const Therapist>(t);
                break;
              }
            }
          }
          const DateTime now = DateTime::now();
          const Appointment* next = nullptr;
          for (const Appointment& a : appointments) {
            if (a.patientId != patientId || !isUpcomingPlanned(a, now)) continue;
            if (!next || a.start.isBefore(next->start)) next = &a;
          }
          if (next) item.nextAppointment = std::make_shared<const Appointment>(*next);
          co_return item;
        });
  });
}

// ---------------------------------------------------------------------------

QList<TherapistWithDetails> buildTherapistsWithDetails(const QList<Therapist>& therapists,
                                                       const QList<TherapistAbsence>& absences,
                                                       const QList<TherapistTreatment>& links,
                                                       const QList<TherapistWorkingHours>& workingHours,
                                                       const QList<Treatment>& treatments,
                                                       const QList<TherapistShift>& shifts,
                                                       const QList<TherapistMeeting>& meetings) {
  QHash<qint64, const Treatment*> treatmentsById;
  for (const Treatment& t : treatments)
    if (t.id) treatmentsById.insert(*t.id, &t);
  QHash<qint64, QList<TherapistAbsence>> absencesOf;
  for (const TherapistAbsence& a : absences) absencesOf[a.therapistId].append(a);
  QHash<qint64, QList<TherapistWorkingHours>> hoursOf;
  for (const TherapistWorkingHours& h : workingHours) hoursOf[h.therapistId].append(h);
  QHash<qint64, QList<TherapistShift>> shiftsOf;
  for (const TherapistShift& s : shifts) shiftsOf[s.therapistId].append(s);
  QHash<qint64, QList<Treatment>> treatmentsOf;
  for (const TherapistTreatment& link : links)
    if (const Treatment* t = treatmentsById.value(link.treatmentId, nullptr)) treatmentsOf[link.therapistId].append(*t);

  QList<TherapistWithDetails> out;
  out.reserve(therapists.size());
  for (const Therapist& t : therapists) {
    TherapistWithDetails item;
    item.therapist = t;
    if (t.id) {
      item.treatments = treatmentsOf.value(*t.id);
      item.absences = absencesOf.value(*t.id);
      item.workingHours = hoursOf.value(*t.id);
      item.shifts = shiftsOf.value(*t.id);
    }
    item.meetings = meetings;
    out.append(std::move(item));
  }
  return out;
}

TherapistRepository::TherapistRepository(EntityRepository& entities, JoinTableRepository& joins,
                                         ChildTableRepository& children, const StreamCombiner& combiner,
                                         db::TherapistDao& therapists)
    : entities_(&entities), joins_(&joins), children_(&children), combiner_(&combiner), therapistDao_(&therapists) {}

Stream<QList<TherapistWithDetails>> TherapistRepository::watchTherapists() {
  EntityRepository* entities = entities_;
  JoinTableRepository* joins = joins_;
  ChildTableRepository* children = children_;
  const StreamCombiner* combiner = combiner_;
  db::TherapistDao* dao = therapistDao_;
  return perListener<QList<TherapistWithDetails>>([=] {
    return combiner->combineList<TherapistWithDetails>(
        QStringLiteral("therapists"), dao->watchAll(),
        std::tuple{children->watchAll<TherapistAbsence>(), joins->watchAll<TherapistTreatment>(),
                   children->watchAll<TherapistWorkingHours>(), entities->watchWindowed<Treatment>(),
                   children->watchAll<TherapistShift>(), children->watchAll<TherapistMeeting>()},
        [](QList<Therapist> therapists, QList<TherapistAbsence> absences, QList<TherapistTreatment> links,
           QList<TherapistWorkingHours> hours, QList<Treatment> treatments, QList<TherapistShift> shifts,
           QList<TherapistMeeting> meetings) -> QCoro::Task<QList<TherapistWithDetails>> {
          co_return buildTherapistsWithDetails(therapists, absences, links, hours, treatments, shifts, meetings);
        });
  });
}

}  // namespace tolvane
