#include "data/readmodels/AppointmentReadModel.h"

#include "core/Log.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "db/AppointmentMarkRows.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QObject>

#include <algorithm>

namespace tolvane {

namespace {

// Runs `then` once every event posted before it and every event those post
// in turn has been handled, repaints included (they are posted at low
// priority; this goes below them): after the frame they bring.
class AfterPendingEvents : public QObject {
 public:
  explicit AfterPendingEvents(std::function<void()> then) : then_(std::move(then)) {
    QCoreApplication::postEvent(this, new QEvent(type()), Qt::LowEventPriority - 1);
  }
  bool event(QEvent* e) override {
    if (e->type() != type()) return QObject::event(e);
    auto then = std::move(then_);
    deleteLater();
    if (then) then();
    return true;
  }

 private:
  static QEvent::Type type() {
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }
  std::function<void()> then_;
};

// The rows of the first view, read once and shared by its inputs.
struct FirstViewRows {
  SharedList<Appointment> appointments;
  SharedList<Patient> patients;
  QList<Prescription> prescriptions;
};

// The rows the first view of [from, to) is mapped from: the appointments
// starting on those days, and of the data window's other appointments those
// the marks of AppointmentFlags.h look at for them, so that the rules find
// among these rows what they find among all:
//  - of each prescription booked on the days, its appointments up to its
//    last one on the days (unit positions, the prescription's first visit);
//  - of each patient, the earliest and the latest active appointment since
//    the window's start (first and last visit), read from the index with
//    just what orders them. A patient with an active visit before the window
//    has no first visit, so only a patient without an active visit since
//    can have a last one before it: then all of that patient's rows;
//  - the patients' bookings with treatments that do not end before `now`
//    (the consent marks look at upcoming treatments);
// with their patients and live prescriptions. The data window holds every
// appointment that starts at or after its start and every appointment of a
// prescription that has one of those, so only the other rows before its
// start are checked against it.
FirstViewRows readFirstViewRows(db::Connection& c, const DateTime& from, const DateTime& to,
                                const std::optional<DateTime>& since, const DateTime& now) {
  const auto idOf = [](const Appointment& a) { return a.id.value_or(0); };
  QMap<qint64, Appointment> rows;
  QSet<qint64> patientSet;
  QHash<qint64, Appointment> lastShownOfPrescription;
  for (Appointment& a : db::appointmentsStartingInRange(c, from, to)) {
    if (a.patientId != 0) patientSet.insert(a.patientId);
    if (a.prescriptionId) {
      const auto it = lastShownOfPrescription.constFind(*a.prescriptionId);
      if (it == lastShownOfPrescription.cend() || appointmentPrecedes(*it, a))
        lastShownOfPrescription.insert(*a.prescriptionId, a);
    }
    rows.insert(idOf(a), std::move(a));
  }
  QList<qint64> patients(patientSet.begin(), patientSet.end());
  std::sort(patients.begin(), patients.end());

  QList<qint64> toRead;
  for (const Appointment& a : db::startsOfPrescriptions(c, lastShownOfPrescription.keys())) {
    const Appointment& last = lastShownOfPrescription[*a.prescriptionId];
    if (!rows.contains(idOf(a)) && appointmentPrecedes(a, last)) toRead.append(idOf(a));
  }

  const QList<Appointment> ordered = db::orderOfPatients(c, patients, since);
  QHash<qint64, const Appointment*> first;
  QHash<qint64, const Appointment*> last;
  for (const Appointment& a : ordered) {
    if (!a.id || !isActiveAppointment(a)) continue;
    const Appointment*& earliest = first[a.patientId];
    if (!earliest || appointmentPrecedes(a, *earliest)) earliest = &a;
    const Appointment*& latest = last[a.patientId];
    if (!latest || appointmentPrecedes(*latest, a)) latest = &a;
  }
  QList<qint64> withoutActiveSince;
  for (const qint64 patient : patients)
    if (!first.contains(patient)) withoutActiveSince.append(patient);
  toRead += db::appointmentIdsOfPatients(c, withoutActiveSince);
  toRead += db::linkedAppointmentIdsOfPatientsEndingFrom(c, patients, now);
  std::sort(toRead.begin(), toRead.end());
  toRead.erase(std::unique(toRead.begin(), toRead.end()), toRead.end());
  toRead.removeIf([&rows](qint64 id) { return rows.contains(id); });
  for (Appointment& a : db::appointmentsWithIds(c, toRead)) rows.insert(idOf(a), std::move(a));
  // The bounds as read from the index, where no complete row holds them.
  for (const QHash<qint64, const Appointment*>* bounds : {&first, &last})
    for (const Appointment* a : *bounds)
      if (!rows.contains(idOf(*a))) rows.insert(idOf(*a), *a);

  if (since) {
    // A prescription with an appointment since the window's start keeps
    // all of its appointments in the window.
    QSet<qint64> prescriptionsInWindow;
    for (auto it = lastShownOfPrescription.cbegin(); it != lastShownOfPrescription.cend(); ++it)
      if (!it->start.isBefore(*since)) prescriptionsInWindow.insert(it.key());
    QList<qint64> before;
    for (const Appointment& a : rows)
      if (a.start.isBefore(*since) && !(a.prescriptionId && prescriptionsInWindow.contains(*a.prescriptionId)))
        before.append(idOf(a));
    const QList<qint64> inWindow = db::appointmentIdsInDataWindowAmong(c, *since, before);
    const QSet<qint64> kept(inWindow.begin(), inWindow.end());
    for (const qint64 id : before)
      if (!kept.contains(id)) rows.remove(id);
  }

  FirstViewRows out;
  QSet<qint64> prescriptionIds;
  patientSet.clear();
  QList<Appointment> appointments;
  appointments.reserve(rows.size());
  for (const Appointment& a : rows) {
    if (a.patientId != 0) patientSet.insert(a.patientId);
    if (a.prescriptionId) prescriptionIds.insert(*a.prescriptionId);
    appointments.append(a);
  }
  out.appointments = shareEach(appointments);
  QList<Patient> patientRows = db::patientsWithIds(c, QList<qint64>(patientSet.begin(), patientSet.end()));
  std::sort(patientRows.begin(), patientRows.end(),
            [](const Patient& a, const Patient& b) { return a.id.value_or(0) < b.id.value_or(0); });
  out.patients = shareEach(patientRows);
  for (Prescription& p : db::prescriptionsWithIds(c, QList<qint64>(prescriptionIds.begin(), prescriptionIds.end())))
    if (!p.deleted) out.prescriptions.append(std::move(p));
  std::sort(out.prescriptions.begin(), out.prescriptions.end(),
            [](const Prescription& a, const Prescription& b) { return a.id.value_or(0) < b.id.value_or(0); });
  return out;
}

// A related input that was not given: delivers "nothing" once.
template <class T>
Stream<QList<T>> nothing() {
  return Stream<QList<T>>::value(QList<T>{});
}

QSet<qint64> toSet(const QList<qint64>& ids) { return QSet<qint64>(ids.begin(), ids.end()); }

// An id set kept as long as its list is the very same one, so that an
// unchanged set stays shared with the builder's copy and compares at once.
struct SharedIdSet {
  QList<qint64> list;
  QSet<qint64> set;
  const QSet<qint64>& of(const QList<qint64>& ids) {
    if (!ids.isSharedWith(list)) {
      list = ids;
      set = toSet(ids);
    }
    return set;
  }
};

// What one pipeline keeps between its combinations.
struct PipelineState {
  explicit PipelineState(PrescriptionFieldCheckFn fieldCheck) : builder(std::move(fieldCheck)) {}
  AppointmentDetailsBuilder builder;
  SharedIdSet baseConsent;
  SharedIdSet heldEmails;
  SharedIdSet earlierPatients;
};

// The items of one prescription. Their changes are worked out against the
// previous list of the same listener: equal items are the same shared
// object, so a pointer that differs is a change.
AppointmentItems ownItems(const AppointmentItems& items, qint64 prescriptionId,
                          std::optional<AppointmentItems>& previous) {
  AppointmentItems::Builder kept;
  for (const Shared<AppointmentWithDetails>& item : items)
    if (item->appointment.prescriptionId == prescriptionId) kept.append(item);
  AppointmentItems own = kept.take();
  std::optional<ItemChanges> changes;
  if (previous)
    changes = changesByItem(*previous, own, [](const AppointmentWithDetails& i) { return i.appointment.id.value_or(0); });
  previous = own;
  return changes ? AppointmentItems(own, std::move(*changes)) : own;
}

}  // namespace

FocusWindow FocusWindow::around(const DateTime& date) {
  const DateTime local = date.toLocal();
  // Months counted from year 0 so that the roll-over into the neighbouring
  // years needs no special case.
  const int month = local.year() * 12 + (local.month() - 1);
  auto firstOf = [](int m) { return DateTime::local(m / 12, m % 12 + 1, 1); };
  return FocusWindow{firstOf(month - 1), firstOf(month + 4)};
}

QList<qint64> patientsWithEarlierAppointments(db::AppDatabase& database, const DateTime& windowStart) {
  return database.patientsWithPastAppointments(windowStart);
}

Stream<QList<qint64>> watchPatientsWithEarlierAppointments(db::AppDatabase& database, const DateTime& windowStart) {
  // Beyond this many written rows one read of everything is cheaper.
  constexpr qsizetype kMostRowsLookedAt = 5000;
  struct Run {
    bool active = true;
    bool loaded = false;
    quint64 position = 0;
    QHash<qint64, qint64> patientOf;  // counted appointment → its patient
    QHash<qint64, int> counts;        // patient → counted appointments
    // Bool: whether the last call started the patient's count.
    bool count(qint64 appointment, qint64 patient) {
      patientOf.insert(appointment, patient);
      return ++counts[patient] == 1;
    }
  };
  db::AppDatabase* db = &database;
  const QString table = QStringLiteral("appointment");
  return Stream<QList<qint64>>::create([db, windowStart, table](StreamSink<QList<qint64>> sink) {
    auto run = std::make_shared<Run>();
    auto once = [db, windowStart, table, run, sink] {
      if (!run->active || !sink.isActive()) return;
      try {
        std::optional<QSet<qint64>> written;
        if (run->loaded) written = db->rowChanges().changedSince(table, run->position);
        run->position = db->rowChanges().position(table);
        bool changed = true;
        if (!written || written->size() > kMostRowsLookedAt) {
          run->patientOf.clear();
          run->counts.clear();
          for (const auto& [id, patient] : db->pastAppointmentPatients(windowStart)) run->count(id, patient);
          run->loaded = true;
        } else {
          // Each written row leaves the count and comes back when it still
          // counts; only a patient whose count ends and does not start
          // again (or the other way round) changes the set.
          QSet<qint64> ended;
          QSet<qint64> started;
          for (const qint64 id : *written) {
            const auto it = run->patientOf.find(id);
            if (it == run->patientOf.end()) continue;
            if (--run->counts[it.value()] == 0) {
              run->counts.remove(it.value());
              ended.insert(it.value());
            }
            run->patientOf.erase(it);
          }
          const QList<qint64> ids(written->begin(), written->end());
          for (const auto& [id, patient] : db->pastAppointmentPatientsAmong(windowStart, ids))
            if (run->count(id, patient)) started.insert(patient);
          changed = ended != started;
        }
        if (!changed) return;
        QList<qint64> patients = run->counts.keys();
        std::sort(patients.begin(), patients.end());
        sink.add(std::move(patients));
      } catch (...) {
        run->loaded = false;  // the next run reads everything again
        sink.addError(std::current_exception());
      }
    };
    return db::watch_detail::runOnTableChanges<QList<qint64>>(
        db->tableChanges(), [table](const QString& name) { return name == table; }, once, sink,
        [run] { run->active = false; });
  });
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
  const std::optional<std::pair<DateTime, DateTime>> days =
      sources_.firstViewDays ? sources_.firstViewDays() : std::nullopt;
  if (!days) {
    fullReadOpen_ = true;
    fullReadGate_->add(true);
    if (sources_.wholeReadStarted) sources_.wholeReadStarted();
  }
  startKeepAlive();
  if (days) startFirstView(*days);
}

AppointmentRepository::~AppointmentRepository() {
  firstView_.cancel();
  keepAlive_.cancel();
  heldAlive_.cancel();
}

Stream<AppointmentItems> AppointmentRepository::watchAppointments() { return calendarStream(); }

Stream<AppointmentItems> AppointmentRepository::calendarStream() {
  if (!fullReadOpen_) {
    // Until the first view is on screen no table is read whole: the
    // stream handed out waits, then follows the calendar stream of then.
    if (memoised_) return *memoised_;
    std::weak_ptr<int> alive = alive_;
    memoised_ = StreamCombiner::shareLatest(heldUntil<AppointmentItems>(
        fullReadGate_->stream(), perListener<AppointmentItems>([this, alive] {
          if (alive.expired()) return Stream<AppointmentItems>::empty();
          return calendarStream();
        })));
    // Held for the run: a screen that took this stream and listens later
    // still gets the calendar list (a shared stream ends with its last
    // listener).
    heldAlive_ = memoised_->listen([](const AppointmentItems&) {});
    startKeepAlive();
    return *memoised_;
  }
  Stream<SharedList<Appointment>> source = entities_->watchWindowedShared<Appointment>();
  if (memoised_ && memoisedSource_ && memoisedSource_->isSameStream(source)) return *memoised_;
  memoisedSource_ = source;
  memoised_ = StreamCombiner::shareLatest(
      combineAppointments(std::move(source), entities_->watchAll<Prescription>(), true));
  // A new calendar stream replaces the one the listener held: the old
  // pipeline is released, the new one kept running.
  startKeepAlive();
  return *memoised_;
}

void AppointmentRepository::startFirstView(const std::pair<DateTime, DateTime>& days) {
  std::weak_ptr<int> alive = alive_;
  // After the frame that shows the first view (or at once when there is
  // none), the whole list is read.
  auto afterTheFrame = [this, alive] {
    new AfterPendingEvents([this, alive] {
      if (!alive.expired()) openFullRead();
    });
  };
  firstView_ = watchFirstView(days.first, days.second)
                   .listen(
                       [this, afterTheFrame](const AppointmentItems& items) {
                         if (!wholeListArrived_) {
                           calendarAppointments_ = items;
                           log(QStringLiteral("First calendar view ready. Rebuilding calendar events..."));
                           rebuildCalendarEvents();
                         }
                         afterTheFrame();
                       },
                       [afterTheFrame](std::exception_ptr error) {
                         log(QStringLiteral("Error reading the first calendar view: ") + exceptionText(error));
                         afterTheFrame();
                       });
}

void AppointmentRepository::openFullRead() {
  firstView_.cancel();
  if (fullReadOpen_) return;
  fullReadOpen_ = true;
  if (sources_.wholeReadStarted) sources_.wholeReadStarted();
  (void)calendarStream();  // the calendar stream of now, and the listener on it
  fullReadGate_->add(true);
}

Stream<AppointmentItems> AppointmentRepository::watchFirstView(const DateTime& from, const DateTime& to) {
  db::AppointmentDao* appointments = appointmentDao_;
  const std::optional<DateTime> since = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
  // The rows as the calendar list holds them (soft-deleted ones too), with
  // every patient row they name and the live prescriptions they are booked
  // on.
  auto rows = StreamCombiner::shareLatest(Stream<FirstViewRows>::create(
      [appointments, since, from, to](StreamSink<FirstViewRows> sink) {
        try {
          sink.add(readFirstViewRows(appointments->core().connection(), from, to, since, DateTime::now()));
          sink.close();
        } catch (...) {
          sink.addError(std::current_exception());
          sink.close();
        }
        return Subscription();
      }));
  const DateTime start = from;
  const DateTime end = to;
  return combineWith(rows.map([](const FirstViewRows& r) { return r.appointments; }),
                     rows.map([](const FirstViewRows& r) { return r.prescriptions; }),
                     rows.map([](const FirstViewRows& r) { return r.patients; }), true)
      .map([start, end](const AppointmentItems& items) {
        // Only the days asked for: the other rows were read for their marks.
        AppointmentItems::Builder kept;
        for (const Shared<AppointmentWithDetails>& item : items) {
          const DateTime& at = item->appointment.start;
          if (!at.isBefore(start) && at.isBefore(end)) kept.append(item);
        }
        return kept.take();
      });
}

void AppointmentRepository::startKeepAlive() {
  keepAlive_.cancel();
  if (!memoised_) {
    (void)calendarStream();  // builds the stream and comes back here
    return;
  }
  // Cancelled in the destructor, so `this` outlives every delivery.
  keepAlive_ = memoised_->listen(
      [this](const AppointmentItems& list) {
        wholeListArrived_ = true;
        calendarAppointments_ = list;
        log(QStringLiteral("Data changed. Rebuilding calendar events..."));
        rebuildCalendarEvents();
      },
      [](std::exception_ptr error) {
        log(QStringLiteral("Error observing data streams: ") + exceptionText(error));
      });
}

void AppointmentRepository::resetStreams() {
  keepAlive_.cancel();
  memoised_.reset();
  memoisedSource_.reset();
  startKeepAlive();
}

void AppointmentRepository::setFocusDate(const DateTime& date) {
  const FocusWindow moved = FocusWindow::around(date);
  if (moved == focusWindow_) return;
  focusWindow_ = moved;
  rebuildCalendarEvents();
}

void AppointmentRepository::resetFocusToNow() { setFocusDate(DateTime::now()); }

void AppointmentRepository::setCalendarRebuild(
    std::function<void(const AppointmentItems&, const FocusWindow&)> rebuild) {
  rebuild_ = std::move(rebuild);
}

void AppointmentRepository::rebuildCalendarEvents() {
  if (rebuild_) rebuild_(calendarAppointments_, focusWindow_);
}

Stream<QList<Prescription>> AppointmentRepository::prescriptionsOf(
    Stream<SharedList<Appointment>> appointments) const {
  db::PrescriptionDao* dao = prescriptionDao_;
  Stream<QList<qint64>> ids = appointments
                                  .map([](const SharedList<Appointment>& rows) {
                                    QList<qint64> out;
                                    for (const Shared<Appointment>& a : rows)
                                      if (a->prescriptionId) out.append(*a->prescriptionId);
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

Stream<AppointmentItems> AppointmentRepository::watchAppointmentsUnwindowed() {
  const std::optional<DateTime> start = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
  if (!start) return watchAppointments();
  auto base = StreamCombiner::shareLatest(entities_->watchAllUnwindowed<Appointment>().map(&shareEach<Appointment>));
  return combineAppointments(base, entities_->watchAllUnwindowed<Prescription>(), false);
}

Stream<AppointmentItems> AppointmentRepository::watchAppointmentsOfPatient(qint64 patientId) {
  std::weak_ptr<int> alive = alive_;
  db::AppointmentDao* dao = appointmentDao_;
  return perListener<AppointmentItems>([this, alive, dao, patientId] {
    if (alive.expired()) return Stream<AppointmentItems>::empty();
    auto base = StreamCombiner::shareLatest(dao->watchByPatientId(patientId).map(&shareEach<Appointment>));
    return combineAppointments(base, prescriptionsOf(base), false);
  });
}

Stream<AppointmentItems> AppointmentRepository::watchAppointmentsOfPrescription(qint64 prescriptionId) {
  std::weak_ptr<int> alive = alive_;
  db::AppointmentDao* dao = appointmentDao_;
  return perListener<AppointmentItems>([this, alive, dao, prescriptionId] {
    if (alive.expired()) return Stream<AppointmentItems>::empty();
    auto base = StreamCombiner::shareLatest(
        dao->watchOfPrescriptionOrItsPatients(prescriptionId).map(&shareEach<Appointment>));
    return combineAppointments(base, prescriptionsOf(base), false)
        .map([prescriptionId, previous = std::make_shared<std::optional<AppointmentItems>>()](
                 const AppointmentItems& items) { return ownItems(items, prescriptionId, *previous); });
  });
}

Stream<AppointmentItems> AppointmentRepository::combineAppointments(Stream<SharedList<Appointment>> appointments,
                                                                   Stream<QList<Prescription>> prescriptions,
                                                                   bool withEarlierPatients) {
  return combineWith(std::move(appointments), std::move(prescriptions), entities_->watchWindowedShared<Patient>(),
                     withEarlierPatients);
}

Stream<AppointmentItems> AppointmentRepository::combineWith(Stream<SharedList<Appointment>> appointments,
                                                           Stream<QList<Prescription>> prescriptions,
                                                           Stream<SharedList<Patient>> patients,
                                                           bool withEarlierPatients) {
  Stream<QList<qint64>> baseConsent = sources_.patientsWithCompleteBaseConsent
                                          ? sources_.patientsWithCompleteBaseConsent().distinct()
                                          : nothing<qint64>();
  Stream<QList<OfficeFlags>> officeFlags = entities_->watchAll<Office>()
                                               .map([](const QList<Office>& offices) {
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
  if (withEarlierPatients) {
    const std::optional<DateTime> start = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
    if (start) {
      db::AppDatabase* database = &appointmentDao_->appDatabase();
      earlier = watchPatientsWithEarlierAppointments(*database, *start).distinct();
    }
  }
  Stream<QList<ConsentRules>> rules =
      sources_.consentRules ? sources_.consentRules().distinct() : nothing<ConsentRules>();

  // The pipeline's own builder: it keeps the last inputs and items, so the
  // next combination maps only the appointments a change can affect.
  auto state = std::make_shared<PipelineState>(sources_.prescriptionFieldCheck);
  return combiner_->combineInto<AppointmentItems>(
      QStringLiteral("appointments"), std::move(appointments),
      std::tuple{entities_->watchWindowed<Therapist>(), std::move(patients),
                 joins_->watchAll<AppointmentTreatment>(), entities_->watchWindowed<Treatment>(),
                 entities_->watchWindowed<PainArea>(), baseConsent, std::move(prescriptions),
                 entities_->watchWindowed<Room>(), officeFlags, heldEmails, earlier, rules},
      [state](SharedList<Appointment> primary, QList<Therapist> therapists, SharedList<Patient> patients,
              QList<AppointmentTreatment> links, QList<Treatment> treatments, QList<PainArea> complaints,
              QList<qint64> consented, QList<Prescription> prescriptionRows, QList<Room> rooms,
              QList<OfficeFlags> office, QList<qint64> held, QList<qint64> earlierPatients,
              QList<ConsentRules> consentRules) -> QCoro::Task<AppointmentItems> {
        AppointmentRelatedData related;
        related.therapists = std::move(therapists);
        related.patients = std::move(patients);
        related.appointmentTreatments = std::move(links);
        related.treatments = std::move(treatments);
        related.complaints = std::move(complaints);
        related.patientsWithCompleteBaseConsent = state->baseConsent.of(consented);
        related.prescriptions = std::move(prescriptionRows);
        related.rooms = std::move(rooms);
        if (!office.isEmpty()) related.officeFlags = office.front();
        related.heldEmailAppointmentIds = state->heldEmails.of(held);
        related.patientsWithEarlierAppointments = state->earlierPatients.of(earlierPatients);
        if (!consentRules.isEmpty()) related.consentRules = consentRules.front();
        co_return state->builder.build(primary, related, DateTime::now());
      });
}

// ---------------------------------------------------------------------------

AppointmentItems AppointmentRepository::buildAppointmentsWithDetails(
    const QList<Appointment>& appointments, const AppointmentRelatedData& related,
    const PrescriptionFieldCheckFn& fieldCheck, const DateTime& now) {
  return buildAllAppointmentDetails(appointments, related, fieldCheck, now);
}

}  // namespace tolvane
