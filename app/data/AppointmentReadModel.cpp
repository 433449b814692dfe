/*
 * Joins appointments with their therapist, patient, room, treatments, prescription data and marks,
 * and delivers the result as live lists. combineAppointments gathers the input streams and hands
 * their latest rows to buildAppointmentsWithDetails, which works on plain lists and hash tables.
 * The calendar has one shared pipeline, memoised and kept running by the repository's own
 * listener, while the lists for a patient or a prescription are built per listener. The calendar's
 * last list and the focus window are both held, so that a change of either can call the rebuild
 * callback.
 */
#include "data/AppointmentReadModel.h"

#include "core/Log.h"
#include "data/ChildRepositories.h"
#include "data/EntityRepository.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"

#include <QHash>

#include <algorithm>

namespace tolvane {

namespace {

// A related input that was not given: delivers "nothing" once.
template <class T>
Stream<QList<T>> nothing() {
  return Stream<QList<T>>::value(QList<T>{});
}

QSet<qint64> toSet(const QList<qint64>& ids) { return QSet<qint64>(ids.begin(), ids.end()); }

}  // namespace

const Patient& blockerPlaceholderPatient() {
  static const Patient placeholder = [] {
    Patient p;
    p.firstName = QStringLiteral("Freier");
    p.lastName = QStringLiteral("Termin");
    p.officeId = 0;
    return p;
  }();
  return placeholder;
}

FocusWindow FocusWindow::around(const DateTime& date) {
  const DateTime local = date.toLocal();
  // Months counted from year 0 so that the roll-over into the neighbouring
  // years needs no special case.
  const int month = local.year() * 12 + (local.month() - 1);
  // Example: any day in January 2024 gives month 24288. 24287 is 2023 * 12 + 11, so the window
  // starts on 1 December 2023; 24292 is 2024 * 12 + 4, so it ends at 1 May 2024. Days of the same
  // local month give equal windows.
  auto firstOf = [](int m) { return DateTime::local(m / 12, m % 12 + 1, 1); };
  return FocusWindow{firstOf(month - 1), firstOf(month + 4)};
}

QList<qint64> patientsWithEarlierAppointments(db::AppDatabase& database, const DateTime& windowStart) {
  return database.patientsWithPastAppointments(windowStart);
}

// ---------------------------------------------------------------------------

AppointmentRepository::AppointmentRepository(EntityRepository& entities, JoinTableRepository& joins,
                                             const StreamCombiner& combiner, db::AppointmentDao& appointments,
                                             db::PrescriptionDao& prescriptions, Sources sources)
    : entities_(&entities),
      joins_(&joins),
      combiner_(&combiner),
      appointmentDao_(&appointments),
      prescriptionDao_(&prescriptions),
      sources_(std::move(sources)),
      focusWindow_(FocusWindow::around(DateTime::now())) {
  // Runs last because building the calendar stream reads sources_, entities_ and the DAOs. From
  // here on the calendar list is kept up to date even while no view listens.
  startKeepAlive();
}

AppointmentRepository::~AppointmentRepository() { keepAlive_.cancel(); }

Stream<QList<AppointmentWithDetails>> AppointmentRepository::watchAppointments() { return calendarStream(); }

Stream<QList<AppointmentWithDetails>> AppointmentRepository::calendarStream() {
  Stream<QList<Appointment>> source = entities_->watchWindowed<Appointment>();
  // The stream's identity is the key: as long as the entity repository hands out the same windowed
  // stream, callers share one pipeline. A different stream makes the held pipeline stale and it is
  // built anew.
  if (memoised_ && memoisedSource_ && memoisedSource_->isSameStream(source)) return *memoised_;
  memoisedSource_ = source;
  // memoised_ must be set before startKeepAlive() is called below, as that method calls back here
  // while it is empty and the two would recurse without end.
  memoised_ = StreamCombiner::shareLatest(
      combineAppointments(std::move(source), entities_->watchAll<Prescription>(), true));
  // A new calendar stream replaces the one the listener held: the old
  // pipeline is released, the new one kept running.
  startKeepAlive();
  return *memoised_;
}

void AppointmentRepository::startKeepAlive() {
  keepAlive_.cancel();
  if (!memoised_) {
    (void)calendarStream();  // builds the stream and comes back here
    return;
  }
  // Cancelled in the destructor, so `this` outlives every delivery.
  keepAlive_ = memoised_->listen(
      [this](const QList<AppointmentWithDetails>& list) {
        // Kept so that a move of the focus window can rebuild the events from the last list,
        // without waiting for a new delivery.
        calendarAppointments_ = list;
        log(QStringLiteral("Data changed. Rebuilding calendar events..."));
        rebuildCalendarEvents();
      },
      [](std::exception_ptr error) {
        log(QStringLiteral("Error observing data streams: ") + exceptionText(error));
      });
}

// Clearing both members forces a fresh pipeline even where the entity repository still returns the
// same stream. calendarAppointments_ keeps the old list until the new pipeline delivers, and a
// listener of the old stream has to call watchAppointments() again to get the new one.
void AppointmentRepository::resetStreams() {
  keepAlive_.cancel();
  memoised_.reset();
  memoisedSource_.reset();
  startKeepAlive();
}

void AppointmentRepository::setFocusDate(const DateTime& date) {
  const FocusWindow moved = FocusWindow::around(date);
  // Moving within one month changes nothing: from 3 to 28 March the window stays 1 February to 1
  // July and no rebuild runs.
  if (moved == focusWindow_) return;
  focusWindow_ = moved;
  rebuildCalendarEvents();
}

void AppointmentRepository::setCalendarRebuild(
    std::function<void(const QList<AppointmentWithDetails>&, const FocusWindow&)> rebuild) {
  rebuild_ = std::move(rebuild);
}

void AppointmentRepository::rebuildCalendarEvents() {
  if (rebuild_) rebuild_(calendarAppointments_, focusWindow_);
}

// Follows the prescriptions that the appointments name. The ids are sorted and freed of
// duplicates, so prescriptions 7, 3, none and 7 become [3, 7]. An appointment moved to another
// time yields the same list, distinct() drops it and the running table watch is kept.
Stream<QList<Prescription>> AppointmentRepository::prescriptionsOf(Stream<QList<Appointment>> appointments) const {
  db::PrescriptionDao* dao = prescriptionDao_;
  Stream<QList<qint64>> ids = appointments
                                  .map([](const QList<Appointment>& rows) {
                                    QList<qint64> out;
                                    for (const Appointment& a : rows)
                                      if (a.prescriptionId) out.append(*a.prescriptionId);
                                    std::sort(out.begin(), out.end());
                                    out.erase(std::unique(out.begin(), out.end()), out.end());
                                    return out;
                                  })
                                  .distinct();
  return switchToLatest<QList<qint64>, QList<Prescription>>(ids, [dao](const QList<qint64>& idList) {
    if (idList.isEmpty()) return nothing<Prescription>();
    return db::watchTables<Prescription>(
        dao->appDatabase(),
        [dao, idList] {
          // Bounded statements: at most one chunk of ids per statement.
          QList<Prescription> out;
          for (qsizetype from = 0; from < idList.size(); from += kPrescriptionChunk)
            out += dao->findByIds(idList.mid(from, kPrescriptionChunk));
          return out;
        },
        {QStringLiteral("prescription")});
  });
}

// Each listener gets a pipeline of its own, built when it starts to listen. The repository may be
// gone by then; the weak pointer to alive_ tells so before this is used, and the listener gets an
// empty stream.
Stream<QList<AppointmentWithDetails>> AppointmentRepository::watchAppointmentsOfPatient(qint64 patientId) {
  std::weak_ptr<int> alive = alive_;
  db::AppointmentDao* dao = appointmentDao_;
  return perListener<QList<AppointmentWithDetails>>([this, alive, dao, patientId] {
    if (alive.expired()) return Stream<QList<AppointmentWithDetails>>::empty();
    // Shared because the list is used twice, as the rows to join and as the source of the
    // prescription ids; both then come from one watch.
    auto base = StreamCombiner::shareLatest(dao->watchByPatientId(patientId));
    return combineAppointments(base, prescriptionsOf(base), false);
  });
}

Stream<QList<AppointmentWithDetails>> AppointmentRepository::watchAppointmentsOfPrescription(qint64 prescriptionId) {
  std::weak_ptr<int> alive = alive_;
  db::AppointmentDao* dao = appointmentDao_;
  return perListener<QList<AppointmentWithDetails>>([this, alive, dao, prescriptionId] {
    if (alive.expired()) return Stream<QList<AppointmentWithDetails>>::empty();
    // The marks for a patient's first and last appointment need more than the prescription's own
    // appointments, so the query is wider than the result. The filter must therefore come after
    // the join, not before it.
    auto base = StreamCombiner::shareLatest(dao->watchOfPrescriptionOrItsPatients(prescriptionId));
    return combineAppointments(base, prescriptionsOf(base), false)
        .map([prescriptionId](const QList<AppointmentWithDetails>& items) {
          // The patients' other appointments were only read for the marks.
          QList<AppointmentWithDetails> own;
          for (const AppointmentWithDetails& item : items)
            if (item.appointment.prescriptionId == prescriptionId) own.append(item);
          return own;
        });
  });
}

Stream<QList<AppointmentWithDetails>> AppointmentRepository::combineAppointments(
    Stream<QList<Appointment>> appointments, Stream<QList<Prescription>> prescriptions, bool withEarlierPatients) {
  // Sources left unset are replaced by a stream that delivers one empty list, so that the
  // combination below still has a value for that input.
  Stream<QList<qint64>> baseConsent = sources_.patientsWithCompleteBaseConsent
                                          ? sources_.patientsWithCompleteBaseConsent().distinct()
                                          : nothing<qint64>();
  Stream<QList<OfficeFlags>> officeFlags = entities_->watchAll<Office>()
                                               .map([](const QList<Office>& offices) {
                                                 // Only the first office counts. The flags travel as
                                                 // a list of one because the combiner joins lists,
                                                 // and distinct() stops edits to the office's other
                                                 // fields from rebuilding the appointments.
                                                 OfficeFlags flags;
                                                 if (!offices.isEmpty()) {
                                                   flags.roomManagementEnabled = offices.front().roomManagementEnabled;
                                                   flags.gkvEnabled = offices.front().gkvEnabled;
                                                 }
                                                 return QList<OfficeFlags>{flags};
                                               })
                                               .distinct();
  Stream<QList<qint64>> heldEmails = sources_.heldEmailAppointmentIds
                                         ? sources_.heldEmailAppointmentIds().distinct()
                                         : nothing<qint64>();
  Stream<QList<qint64>> earlier = nothing<qint64>();
  // The calendar holds just a window of appointments, so the first one in it need not be the
  // patient's first. These ids name the patients who have older ones. The lists per patient or
  // prescription pass false and get no ids.
  if (withEarlierPatients) {
    const std::optional<DateTime> start = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
    if (start) {
      db::AppDatabase* database = &appointmentDao_->appDatabase();
      earlier = db::watchTables<qint64>(
                    *database, [database, s = *start] { return patientsWithEarlierAppointments(*database, s); },
                    {QStringLiteral("appointment")})
                    .distinct();
    }
  }
  Stream<QList<ConsentRules>> rules =
      sources_.consentRules ? sources_.consentRules().distinct() : nothing<ConsentRules>();

  auto fieldCheck = std::make_shared<const PrescriptionFieldCheckFn>(sources_.prescriptionFieldCheck);
  // The order of the streams in the tuple must match the order of the lambda's parameters after
  // primary. Three of them carry lists of qint64, so the compiler does not notice when two of
  // these are swapped.
  return combiner_->combineList<AppointmentWithDetails>(
      QStringLiteral("appointments"), std::move(appointments),
      std::tuple{entities_->watchWindowed<Therapist>(), entities_->watchWindowed<Patient>(),
                 joins_->watchAll<AppointmentTreatment>(), entities_->watchWindowed<Treatment>(),
                 entities_->watchWindowed<PainArea>(), baseConsent, std::move(prescriptions),
                 entities_->watchWindowed<Room>(), officeFlags, heldEmails, earlier, rules},
      [fieldCheck](QList<Appointment> primary, QList<Therapist> therapists, QList<Patient> patients,
                   QList<AppointmentTreatment> links, QList<Treatment> treatments, QList<PainArea> complaints,
                   QList<qint64> consented, QList<Prescription> prescriptionRows, QList<Room> rooms,
                   QList<OfficeFlags> office, QList<qint64> held, QList<qint64> earlierPatients,
                   QList<ConsentRules> consentRules) -> QCoro::Task<QList<AppointmentWithDetails>> {
        AppointmentRelatedData related;
        related.therapists = std::move(therapists);
        related.patients = std::move(patients);
        related.appointmentTreatments = std::move(links);
        related.treatments = std::move(treatments);
        related.complaints = std::move(complaints);
        related.patientsWithCompleteBaseConsent = toSet(consented);
        related.prescriptions = std::move(prescriptionRows);
        related.rooms = std::move(rooms);
        if (!office.isEmpty()) related.officeFlags = office.front();
        related.heldEmailAppointmentIds = toSet(held);
        related.patientsWithEarlierAppointments = toSet(earlierPatients);
        if (!consentRules.isEmpty()) related.consentRules = consentRules.front();
        // The time is taken anew for each combination, so marks that depend on it are as of the
        // last delivery, not of the moment they are shown.
        co_return buildAppointmentsWithDetails(primary, related, *fieldCheck, DateTime::now());
      });
}

// ---------------------------------------------------------------------------

QList<AppointmentWithDetails> AppointmentRepository::buildAppointmentsWithDetails(
    const QList<Appointment>& appointments, const AppointmentRelatedData& related,
    const PrescriptionFieldCheckFn& fieldCheck, const DateTime& now) {
  // Unknown room management counts as off, while gkvEnabled stays optional, so that the rules
  // further down can tell unknown from false.
  const bool roomManagement = related.officeFlags.roomManagementEnabled.value_or(false);
  const std::optional<bool> gkvEnabled = related.officeFlags.gkvEnabled;

  // Every join is one hash look-up, the tables built once per combination.
  // Therapists and patients are shared by all items that name them; a
  // patient object is made only when an appointment needs it.
  QHash<qint64, const Room*> rooms;
  // The tables with raw pointers point into related, which must stay unchanged until the function
  // returns. Rows without an id cannot be named by an appointment and are left out.
  rooms.reserve(related.rooms.size());
  for (const Room& r : related.rooms)
    if (r.id) rooms.insert(*r.id, &r);
  QHash<qint64, std::shared_ptr<const Therapist>> therapists;
  therapists.reserve(related.therapists.size());
  for (const Therapist& t : related.therapists)
    if (t.id) therapists.insert(*t.id, std::make_shared<const Therapist>(t));
  QHash<qint64, const Patient*> patientRows;
  patientRows.reserve(related.patients.size());
  for (const Patient& p : related.patients)
    if (p.id) patientRows.insert(*p.id, &p);
  QHash<qint64, std::shared_ptr<const Patient>> patients;
  QHash<qint64, const Treatment*> treatments;
  treatments.reserve(related.treatments.size());
  for (const Treatment& t : related.treatments)
    if (t.id) treatments.insert(*t.id, &t);
  const PrescriptionLookup prescriptions = prescriptionsById(related.prescriptions);

  const QHash<qint64, QList<PainArea>> complaints = complaintsByPatientNewestFirst(related.complaints);
  QHash<qint64, QSet<qint64>> upcomingClauses;
  if (related.consentRules)
    upcomingClauses =
        upcomingClauseTreatmentIds(*related.consentRules, related.appointmentTreatments, appointments, now);

  const QHash<qint64, UnitPosition> positions = unitPositionsOfAppointments(appointments, prescriptions);
  const QHash<qint64, qint64> firstPerPrescription = firstAppointmentPerPrescription(appointments);
  QHash<qint64, QStringList> missingFieldsCache;
  const FirstAndLastAppointments firstAndLast =
      firstAndLastPerPatient(appointments, related.patientsWithEarlierAppointments);

  QHash<qint64, QList<Treatment>> treatmentsOf;
  for (const AppointmentTreatment& link : related.appointmentTreatments) {
    // A link to a treatment that is not loaded is dropped, and the order of the links gives the
    // order of the treatments.
    const auto t = treatments.constFind(link.treatmentId);
    if (t != treatments.cend()) treatmentsOf[link.appointmentId].append(**t);
  }

  static const auto placeholder = std::make_shared<const Patient>(blockerPlaceholderPatient());
  auto roomOf = [&](const Appointment& a) -> std::optional<Room> {
    if (!roomManagement || !a.roomId) return std::nullopt;
    const Room* r = rooms.value(*a.roomId, nullptr);
    return r ? std::optional<Room>(*r) : std::nullopt;
  };

  QList<AppointmentWithDetails> out;
  out.reserve(appointments.size());
  for (const Appointment& a : appointments) {
    const auto therapist = therapists.constFind(a.therapistId);
    // An appointment whose therapist is not among the loaded ones is left out altogether, so the
    // result can be shorter than the input.
    if (therapist == therapists.cend()) continue;
    AppointmentWithDetails item;
    item.appointment = a;
    item.therapist = *therapist;
    item.room = roomOf(a);
    // A blocker gets its therapist, room and the placeholder; the patient marks keep their
    // defaults, and its patientId is not looked at.
    if (a.blocker) {
      item.patient = placeholder;
      out.append(std::move(item));
      continue;
    }
    std::shared_ptr<const Patient>& patient = patients[a.patientId];
    if (!patient) {
      const Patient* row = patientRows.value(a.patientId, nullptr);
      if (!row) {
        // operator[] above put an empty entry in for this patient, which is taken out again here.
        // The reference named patient is invalid after this, so the loop must go on to the next
        // appointment at once.
        patients.remove(a.patientId);
        continue;
      }
      patient = std::make_shared<const Patient>(*row);
    }
    item.patient = patient;
    const Prescription* prescription = prescriptionOf(a, prescriptions);
    if (a.id) {
      if (const auto t = treatmentsOf.constFind(*a.id); t != treatmentsOf.cend()) item.treatments = *t;
      if (const auto p = positions.constFind(*a.id); p != positions.cend()) item.unitPosition = *p;
    }
    if (const auto c = complaints.constFind(a.patientId); c != complaints.cend())
      item.complaint = complaintForAppointment(*c, a.end);
    item.isFirstOfPatient = firstAndLast.isFirstOfPatient(a);
    item.isLastOfPatient = firstAndLast.isLastOfPatient(a);
    item.anamnesisDue = isAnamnesisDue(a.prescriptionId, prescription);
    item.consentMissing =
        isConsentMissing(a.patientId, related.patientsWithCompleteBaseConsent, related.consentRules, upcomingClauses);
    item.prescriptionIncomplete = isPrescriptionIncomplete(a.prescriptionId, prescription);
    item.heldEmailPending = isHeldEmailPending(a, *patient, related.heldEmailAppointmentIds);
    if (prescription) {
      item.prescriptionFormType = prescription->formType;
      item.prescriptionInsuredType = prescription->insuredType;
    }
    item.coPaymentDue = isCoPaymentDueOn(gkvEnabled, patient.get(), prescription, now);
    // The cache lives as long as the loop and is handed to each call, so that work done for one
    // appointment can serve later ones.
    item.missingPrescriptionFields = missingPrescriptionFieldLabels(a, firstPerPrescription, prescriptions, gkvEnabled,
                                                                    fieldCheck, missingFieldsCache);
    out.append(std::move(item));
  }
  return out;
}

}  // namespace tolvane
