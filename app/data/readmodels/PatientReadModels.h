#pragma once
// The read sides of patients and therapists.
//
// PatientRepository: the patient list (every live patient with the assigned
// therapist and the next planned appointment, the patients who come next on
// top) and one patient. The list is built once, shared by every screen and
// kept running by the repository's own listener, so it goes on following
// the tables after the screen that first watched it has closed.
//
// TherapistRepository: every live therapist with the treatments offered,
// absences, weekly working hours, roster shifts and the practice's
// meetings; a new pipeline per call. UI thread only.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "data/repositories/StreamCombiner.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/Staff.h"

#include <QList>

#include <optional>

namespace tolvane {

class EntityRepository;
class JoinTableRepository;
class ChildTableRepository;

namespace db {
class TherapistDao;
}

// The patient list, sorted: patients with a next appointment first, by its
// start; on equal starts, and among those without one, by last name in
// lower case (plain character order). The next appointment is the earliest
// live appointment with the status "planned" that starts after `now`.
QList<PatientWithDetails> buildPatientList(const QList<Patient>& patients, const QList<Therapist>& therapists,
                                           const QList<Appointment>& appointments, const DateTime& now);

class PatientRepository {
 public:
  PatientRepository(EntityRepository& entities, const StreamCombiner& combiner);
  PatientRepository(const PatientRepository&) = delete;
  PatientRepository& operator=(const PatientRepository&) = delete;

  // Shared; the same stream until the entity repository hands out a new
  // patient stream or `resetStreams` runs.
  Stream<QList<PatientWithDetails>> watchPatientList();
  // One live patient; none when there is none (or no longer).
  Stream<std::optional<PatientWithDetails>> watchPatientWithDetails(qint64 patientId);

  // Drops the shared list and its listener; the next watch builds a new one.
  void resetStreams();

 private:
  EntityRepository* entities_;
  const StreamCombiner* combiner_;
  std::optional<Stream<QList<PatientWithDetails>>> memoised_;
  std::optional<Stream<QList<Patient>>> memoisedSource_;
  Subscription keepAlive_;
};

struct TherapistWithDetails {
  Therapist therapist;
  // Per treatment link of the therapist, in link order, the linked
  // treatment when it is in the treatment list.
  QList<Treatment> treatments;
  QList<TherapistAbsence> absences;
  QList<TherapistWorkingHours> workingHours;
  QList<TherapistShift> shifts;
  // Every meeting row of the practice, the same for each therapist.
  QList<TherapistMeeting> meetings;
};

QList<TherapistWithDetails> buildTherapistsWithDetails(const QList<Therapist>& therapists,
                                                       const QList<TherapistAbsence>& absences,
                                                       const QList<TherapistTreatment>& links,
                                                       const QList<TherapistWorkingHours>& workingHours,
                                                       const QList<Treatment>& treatments,
                                                       const QList<TherapistShift>& shifts,
                                                       const QList<TherapistMeeting>& meetings);

class TherapistRepository {
 public:
  TherapistRepository(EntityRepository& entities, JoinTableRepository& joins, ChildTableRepository& children,
                      const StreamCombiner& combiner, db::TherapistDao& therapists);

  // The live therapists in the therapist table's order; unshared.
  Stream<QList<TherapistWithDetails>> watchTherapists();

 private:
  EntityRepository* entities_;
  JoinTableRepository* joins_;
  ChildTableRepository* children_;
  const StreamCombiner* combiner_;
  db::TherapistDao* therapistDao_;
};

}  // namespace tolvane
