#include "data/readmodels/PatientReadModels.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"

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

// One patient's place in the list: patients with a next appointment first,
// by its start; on equal starts, and among those without one, by the
// lower-case last name; then in the order of the patient rows (what a
// stable sort keeps).
struct Entry {
  Shared<PatientWithDetails> item;
  QString sortName;
  qsizetype row = 0;
};

bool entryPrecedes(const Entry& a, const Entry& b) {
  const Appointment* na = a.item->nextAppointment.get();
  const Appointment* nb = b.item->nextAppointment.get();
  if (bool(na) != bool(nb)) return bool(na);
  if (na && !na->start.isAtSameMomentAs(nb->start)) return na->start.isBefore(nb->start);
  if (a.sortName != b.sortName) return a.sortName < b.sortName;
  return a.row < b.row;
}

// Patient id → the upcoming planned appointments of the patient (as of the
// time the candidates were gathered; later times only drop some).
using Candidates = QHash<qint64, QList<Shared<Appointment>>>;

// The earliest appointment: by start, on equal starts the lower id (the
// first in the id-ordered lists the stream delivers).
bool startsBefore(const Appointment& a, const Appointment& b) {
  if (!a.start.isAtSameMomentAs(b.start)) return a.start.isBefore(b.start);
  return a.id.value_or(0) < b.id.value_or(0);
}

// The therapist assigned to the patient, among `therapists` (none without).
Shared<Therapist> assignedTherapist(const Patient& patient, const QList<Therapist>& therapists) {
  if (!patient.therapistId) return nullptr;
  for (const Therapist& t : therapists)
    if (t.id == patient.therapistId) return std::make_shared<const Therapist>(t);
  return nullptr;
}

// The earliest of the candidates still ahead of `now`.
Shared<Appointment> nextOf(const QList<Shared<Appointment>>& candidates, const DateTime& now) {
  Shared<Appointment> next;
  for (const Shared<Appointment>& a : candidates)
    if (isUpcomingPlanned(*a, now) && (!next || startsBefore(*a, *next))) next = a;
  return next;
}

// Up to this many changed patients are moved one by one; more are merged
// into the order in one pass.
constexpr std::size_t kFewChanges = 16;

bool sameItem(const PatientWithDetails& a, const PatientWithDetails& b) {
  auto same = [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); };
  return a.patient == b.patient && same(a.therapist, b.therapist) && same(a.nextAppointment, b.nextAppointment);
}

}  // namespace

// The inputs and the ordered entries of the last build.
struct PatientListBuilder::State {
  SharedList<Patient> patients;
  QList<Therapist> therapists;
  TherapistsById therapistOf;
  SharedList<Appointment> appointments;
  DateTime now;
  Candidates candidates;
  std::vector<Entry> entries;  // in list order
  QHash<qint64, qsizetype> rowOfPatient;
  QHash<qint64, Shared<PatientWithDetails>> itemOfPatient;  // the item of `entries` of each patient
  // The list handed out: the items of `entries`, in their order.
  PatientItems delivered;
};

PatientListBuilder::PatientListBuilder() = default;
PatientListBuilder::~PatientListBuilder() = default;

PatientItems PatientListBuilder::build(const SharedList<Patient>& patients, const QList<Therapist>& therapists,
                                       const SharedList<Appointment>& appointments, const DateTime& now) {
  // The patients whose item must be made again; none for "all of them".
  std::optional<QSet<qint64>> dirty;
  if (state_ && therapists.isSharedWith(state_->therapists) && !now.isBefore(state_->now)) {
    State& s = *state_;
    dirty.emplace();
    // Patient rows: an edit in place keeps every row's place; rows added,
    // removed or moved order everything again.
    if (!patients.isSharedWith(s.patients)) {
      if (patients.size() != s.patients.size()) {
        dirty.reset();
      } else {
        // Chunks both lists share hold the very same rows: only the others
        // are compared.
        bool moved = false;
        forEachDifferentItem(patients, s.patients, [&](qsizetype i) {
          if (moved) return;
          const Shared<Patient>& now = patients[i];
          const Shared<Patient>& before = s.patients[i];
          if (now->id != before->id || !now->id) {
            moved = true;
          } else if (!(*now == *before)) {
            dirty->insert(*now->id);
          }
        });
        if (moved) dirty.reset();
      }
    }
    // Appointments: the rows that are not the very same shared row.
    if (dirty && !appointments.isSharedWith(s.appointments)) {
      const qsizetype common = std::min(appointments.size(), s.appointments.size());
      const qsizetype i = sharedPrefix(appointments, s.appointments);
      const qsizetype tail = sharedSuffix(appointments, s.appointments, common - i);
      const qsizetype changedRows = appointments.size() - i - tail + s.appointments.size() - i - tail;
      if (changedRows * 4 > appointments.size() + 64) {
        dirty.reset();
      } else {
        auto drop = [&](const Shared<Appointment>& a) {
          dirty->insert(a->patientId);
          auto c = s.candidates.find(a->patientId);
          if (c != s.candidates.end()) c->removeIf([&](const Shared<Appointment>& x) { return x == a; });
        };
        auto add = [&](const Shared<Appointment>& a) {
          dirty->insert(a->patientId);
          if (isUpcomingPlanned(*a, now)) s.candidates[a->patientId].append(a);
        };
        for (qsizetype k = i; k < s.appointments.size() - tail; ++k) drop(s.appointments[k]);
        for (qsizetype k = i; k < appointments.size() - tail; ++k) add(appointments[k]);
      }
    }
    // Time: next appointments that started since the last build. They lead
    // the list, so the walk stops at the first one still ahead.
    if (dirty) {
      for (const Entry& e : s.entries) {
        const Appointment* next = e.item->nextAppointment.get();
        if (!next || next->start.isAfter(now)) break;
        dirty->insert(e.item->patient.id.value_or(0));
      }
      if (dirty->size() * 4 > patients.size() + 64) dirty.reset();
    }
  }

  lastWasFull_ = !dirty;
  if (!dirty) {
    const std::vector<Entry> previous = state_ ? std::move(state_->entries) : std::vector<Entry>{};
    const bool hadPrevious = bool(state_);
    auto s = std::make_unique<State>();
    s->patients = patients;
    s->therapists = therapists;
    s->therapistOf = therapistsById(therapists);
    s->appointments = appointments;
    s->now = now;
    for (const Shared<Appointment>& a : appointments)
      if (isUpcomingPlanned(*a, now)) s->candidates[a->patientId].append(a);
    QHash<qint64, const Entry*> before;
    for (const Entry& e : previous)
      if (e.item->patient.id) before.insert(*e.item->patient.id, &e);
    QList<qint64> changed;
    QList<qint64> added;
    QSet<qint64> seen;
    s->entries.reserve(std::size_t(patients.size()));
    for (qsizetype row = 0; row < patients.size(); ++row) {
      const Patient& p = *patients[row];
      PatientWithDetails item;
      item.patient = p;
      if (p.therapistId) item.therapist = s->therapistOf.value(*p.therapistId);
      if (p.id) item.nextAppointment = nextOf(s->candidates.value(*p.id), now);
      Entry e{std::make_shared<const PatientWithDetails>(std::move(item)), p.lastName.toLower(), row};
      if (p.id) {
        s->rowOfPatient.insert(*p.id, row);
        seen.insert(*p.id);
        if (const Entry* old = before.value(*p.id, nullptr)) {
          if (sameItem(*old->item, *e.item)) {
            e.item = old->item;
          } else {
            changed.append(*p.id);
          }
        } else {
          added.append(*p.id);
        }
        s->itemOfPatient.insert(*p.id, e.item);
      }
      s->entries.push_back(std::move(e));
    }
    std::sort(s->entries.begin(), s->entries.end(), entryPrecedes);
    QList<qint64> removed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      if (!seen.contains(it.key())) removed.append(it.key());
    PatientItems::Builder out;
    for (const Entry& e : s->entries) out.append(e.item);
    s->delivered = out.take();
    state_ = std::move(s);
    if (!hadPrevious) return state_->delivered;
    std::sort(changed.begin(), changed.end());
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    return PatientItems(state_->delivered, ItemChanges{true, changed, added, removed});
  }

  State& s = *state_;
  s.patients = patients;
  s.appointments = appointments;
  s.now = now;
  // The dirty patients whose item came out different; a patient without an
  // item (an appointment of a patient not in the list) has none to change.
  struct Change {
    qint64 id = 0;
    Entry fresh;
  };
  std::vector<Change> changes;
  for (qint64 id : *dirty) {
    const auto old = s.itemOfPatient.constFind(id);
    if (old == s.itemOfPatient.cend()) continue;
    const Patient& p = *patients[s.rowOfPatient.value(id)];
    PatientWithDetails item;
    item.patient = p;
    if (p.therapistId) item.therapist = s.therapistOf.value(*p.therapistId);
    item.nextAppointment = nextOf(s.candidates.value(id), now);
    if (sameItem(*old.value(), item)) continue;
    changes.push_back({id, Entry{std::make_shared<const PatientWithDetails>(std::move(item)), p.lastName.toLower(),
                                 s.rowOfPatient.value(id)}});
  }
  QList<qint64> changed;
  for (const Change& c : changes) changed.append(c.id);
  std::sort(changed.begin(), changed.end());
  std::size_t done = 0;
  if (changes.size() <= kFewChanges) {
    // A few changes: each entry leaves its place and takes its new one
    // (found by bisection; every key is distinct, the row tells ties
    // apart), and the list handed out is the last one with that item
    // moved, its runs before and after carried over (whole chunks shared).
    PatientItems delivered = s.delivered;
    for (; done < changes.size(); ++done) {
      Change& c = changes[done];
      const Shared<PatientWithDetails> oldItem = s.itemOfPatient.value(c.id);
      const Entry old{oldItem, oldItem->patient.lastName.toLower(), c.fresh.row};
      const auto begin = s.entries.begin();
      const auto at = std::lower_bound(begin, s.entries.end(), old, entryPrecedes);
      // Not where its key says (a patient id that repeats): the merge
      // below takes the rest.
      if (at == s.entries.end() || at->item != oldItem) break;
      const qsizetype from = at - begin;
      const qsizetype n = qsizetype(s.entries.size());
      qsizetype to = from;
      if (from + 1 < n && entryPrecedes(s.entries[std::size_t(from + 1)], c.fresh)) {
        const auto after = std::partition_point(at + 1, s.entries.end(),
                                                [&](const Entry& x) { return entryPrecedes(x, c.fresh); });
        std::rotate(at, at + 1, after);
        to = (after - begin) - 1;
      } else if (from > 0 && entryPrecedes(c.fresh, s.entries[std::size_t(from - 1)])) {
        const auto place =
            std::partition_point(begin, at, [&](const Entry& x) { return entryPrecedes(x, c.fresh); });
        std::rotate(place, at, at + 1);
        to = place - begin;
      }
      PatientItems::Builder out;
      if (from <= to) {
        out.appendRange(delivered, 0, from);
        out.appendRange(delivered, from + 1, to + 1);
        out.append(c.fresh.item);
        out.appendRange(delivered, to + 1, n);
      } else {
        out.appendRange(delivered, 0, to);
        out.append(c.fresh.item);
        out.appendRange(delivered, to, from);
        out.appendRange(delivered, from + 1, n);
      }
      delivered = out.take();
      s.itemOfPatient.insert(c.id, c.fresh.item);
      s.entries[std::size_t(to)] = std::move(c.fresh);
    }
    s.delivered = PatientItems(delivered, ItemChanges{true, changed, {}, {}});
    if (done == changes.size()) return s.delivered;
  }

  // Many changes: the changed entries leave the order and come back at
  // their new place in one merge.
  QHash<qint64, Entry*> freshOf;
  for (std::size_t c = done; c < changes.size(); ++c) freshOf.insert(changes[c].id, &changes[c].fresh);
  std::vector<Entry> moved;
  std::vector<Entry> kept;
  std::vector<qsizetype> keptAt;  // each kept entry's place in the delivered list
  kept.reserve(s.entries.size());
  keptAt.reserve(s.entries.size());
  for (std::size_t at = 0; at < s.entries.size(); ++at) {
    Entry& e = s.entries[at];
    // The entry the fresh one replaces holds the patient's current item
    // (of a repeated id, only one entry does).
    Entry* fresh = nullptr;
    if (const std::optional<qint64>& id = e.item->patient.id;
        id && freshOf.contains(*id) && s.itemOfPatient.value(*id) == e.item)
      fresh = freshOf.take(*id);
    if (fresh) {
      s.itemOfPatient.insert(*e.item->patient.id, fresh->item);
      moved.push_back(std::move(*fresh));
    } else {
      kept.push_back(std::move(e));
      keptAt.push_back(qsizetype(at));
    }
  }
  std::sort(moved.begin(), moved.end(), entryPrecedes);
  // Merged as std::merge does (a kept entry first on a tie); the kept
  // entries are runs of the delivered list, whose untouched chunks the new
  // list shares.
  std::vector<Entry> entries;
  entries.reserve(kept.size() + moved.size());
  PatientItems::Builder out;
  // Each moved entry's place is found by bisection over the kept ones
  // (sorted), so a few moved entries cost a few comparisons each.
  std::size_t k = 0;
  auto keepUpTo = [&](std::size_t end) {
    for (; k < end; ++k) {
      out.appendFrom(s.delivered, keptAt[k]);
      entries.push_back(std::move(kept[k]));
    }
  };
  for (Entry& e : moved) {
    const auto place = std::partition_point(kept.begin() + qsizetype(k), kept.end(),
                                            [&](const Entry& x) { return !entryPrecedes(e, x); });
    keepUpTo(std::size_t(place - kept.begin()));
    out.append(e.item);
    entries.push_back(std::move(e));
  }
  keepUpTo(kept.size());
  s.entries = std::move(entries);
  s.delivered = out.take(ItemChanges{true, changed, {}, {}});
  return s.delivered;
}

PatientItems buildPatientList(const QList<Patient>& patients, const QList<Therapist>& therapists,
                              const QList<Appointment>& appointments, const DateTime& now) {
  PatientListBuilder builder;
  return builder.build(shareEach(patients), therapists, shareEach(appointments), now);
}

PatientRepository::PatientRepository(EntityRepository& entities, const StreamCombiner& combiner)
    : entities_(&entities), combiner_(&combiner) {}

namespace {
// Built outside the coroutine: GCC 12 refuses some literal initialisers in
// coroutine bodies.
Json geocodeParams(const QString& code) { return Json{{"p_zip", code.toStdString()}}; }
}  // namespace

QCoro::Task<std::optional<QString>> PatientRepository::geocodeZip(QString code) {
  const QString trimmed = code.trimmed();
  try {
    const Json answer = co_await entities_->client().rpc(QString::fromUtf8("geocode_zip"), geocodeParams(trimmed));
    if (answer.is_null()) co_return std::nullopt;
    const QString text =
        (answer.is_string() ? QString::fromStdString(answer.get<std::string>()) : QString::fromStdString(answer.dump()))
            .trimmed();
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
  } catch (const std::exception& e) {
    // The code is part of the patient's address: the log names none.
    log(QString::fromUtf8("⚠️ geocode_zip fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    co_return std::nullopt;
  } catch (...) {
    log(QString::fromUtf8("⚠️ geocode_zip fehlgeschlagen: unbekannter Fehler"));
    co_return std::nullopt;
  }
}

Stream<PatientItems> PatientRepository::watchPatientList() {
  Stream<SharedList<Patient>> source = entities_->watchAllShared<Patient>();
  if (memoised_ && memoisedSource_ && memoisedSource_->isSameStream(source)) return *memoised_;
  keepAlive_.cancel();
  memoisedSource_ = source;
  // The pipeline's own builder: after a write it recombines only the
  // patients the write can touch.
  auto builder = std::make_shared<PatientListBuilder>();
  memoised_ = StreamCombiner::shareLatest(combiner_->combineInto<PatientItems>(
      QStringLiteral("patients"), std::move(source),
      std::tuple{entities_->watchAll<Therapist>(), entities_->watchAllShared<Appointment>()},
      ownedCoroutine([builder](SharedList<Patient> patients, QList<Therapist> therapists,
                SharedList<Appointment> appointments) -> QCoro::Task<PatientItems> {
        co_return builder->build(patients, therapists, appointments, DateTime::now());
      })));
  // The shared list would end with its last screen and hand every later
  // screen a frozen list; the repository's own listener keeps it following
  // the tables for the whole run.
  keepAlive_ = memoised_->listen([](const PatientItems&) {}, [](std::exception_ptr) {});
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
        // Soft-deleted therapists too: a patient keeps showing the therapist
        // assigned to it after that therapist's row was deleted.
        std::tuple{entities->watchWindowed<Therapist>(), entities->watchAllShared<Appointment>()},
        ownedCoroutine([patientId](std::optional<Patient> patient, QList<Therapist> therapists,
                    SharedList<Appointment> appointments) -> QCoro::Task<std::optional<PatientWithDetails>> {
          if (!patient) co_return std::nullopt;
          PatientWithDetails item;
          item.patient = *patient;
          item.therapist = assignedTherapist(*patient, therapists);
          const DateTime now = DateTime::now();
          QList<Shared<Appointment>> own;
          for (const Shared<Appointment>& a : appointments)
            if (a->patientId == patientId) own.append(a);
          item.nextAppointment = nextOf(own, now);
          co_return item;
        }));
  });
}

Stream<std::optional<PatientWithDetails>> PatientRepository::watchPatientWithDetailsFromRows(
    qint64 patientId, Stream<QList<Appointment>> ownAppointments) {
  EntityRepository* entities = entities_;
  const StreamCombiner* combiner = combiner_;
  return perListener<std::optional<PatientWithDetails>>([entities, combiner, patientId, ownAppointments] {
    return combiner->combineSingle<PatientWithDetails>(
        QStringLiteral("patient"), entities->watchEntityById<Patient>(patientId),
        std::tuple{entities->watchWindowed<Therapist>(), ownAppointments},
        ownedCoroutine([patientId](std::optional<Patient> patient, QList<Therapist> therapists,
                                   QList<Appointment> appointments) -> QCoro::Task<std::optional<PatientWithDetails>> {
          if (!patient) co_return std::nullopt;
          PatientWithDetails item;
          item.patient = *patient;
          item.therapist = assignedTherapist(*patient, therapists);
          QList<Shared<Appointment>> own;
          for (const Appointment& a : appointments)
            if (a.patientId == patientId) own.append(std::make_shared<const Appointment>(a));
          item.nextAppointment = nextOf(own, DateTime::now());
          co_return item;
        }));
  });
}

// ---------------------------------------------------------------------------

TherapistItems buildTherapistsWithDetails(const QList<Therapist>& therapists,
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

  QList<Shared<TherapistWithDetails>> out;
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
    out.append(std::make_shared<const TherapistWithDetails>(std::move(item)));
  }
  return TherapistItems(std::move(out));
}

TherapistRepository::TherapistRepository(EntityRepository& entities, JoinTableRepository& joins,
                                         ChildTableRepository& children, const StreamCombiner& combiner,
                                         db::TherapistDao& therapists)
    : entities_(&entities), joins_(&joins), children_(&children), combiner_(&combiner), therapistDao_(&therapists) {}

Stream<TherapistItems> TherapistRepository::watchTherapists() {
  if (memoised_) return *memoised_;
  memoised_ = StreamCombiner::shareLatest(combiner_->combineInto<TherapistItems>(
      QStringLiteral("therapists"), therapistDao_->watchAll(),
      std::tuple{children_->watchAll<TherapistAbsence>(), joins_->watchAll<TherapistTreatment>(),
                 children_->watchAll<TherapistWorkingHours>(), entities_->watchWindowed<Treatment>(),
                 children_->watchAll<TherapistShift>(), children_->watchAll<TherapistMeeting>()},
      [](QList<Therapist> therapists, QList<TherapistAbsence> absences, QList<TherapistTreatment> links,
         QList<TherapistWorkingHours> hours, QList<Treatment> treatments, QList<TherapistShift> shifts,
         QList<TherapistMeeting> meetings) -> QCoro::Task<TherapistItems> {
        co_return buildTherapistsWithDetails(therapists, absences, links, hours, treatments, shifts, meetings);
      }));
  // The shared list would end with its last screen and hand every later
  // one a stale value: the repository keeps one listener of its own.
  keepAlive_ = memoised_->listen([](const TherapistItems&) {}, [](std::exception_ptr) {});
  return *memoised_;
}

TherapistItems TherapistRepository::readTherapists(db::Connection& c) {
  const db::ScheduleRows rows = db::readScheduleRows(c);
  return buildTherapistsWithDetails(rows.therapists, rows.absences, rows.links, rows.workingHours, rows.treatments,
                                    rows.shifts, rows.meetings);
}

Stream<std::optional<Shared<TherapistWithDetails>>> TherapistRepository::watchTherapistWithDetails(qint64 id) {
  using Entry = std::optional<Shared<TherapistWithDetails>>;
  return watchTherapists()
      .map([id](const TherapistItems& items) -> Entry {
        for (const auto& item : items)
          if (item && item->therapist.id == id) return item;
        return std::nullopt;
      })
      .distinct([](const Entry& a, const Entry& b) { return a.has_value() == b.has_value() && (!a || *a == *b); });
}

void TherapistRepository::resetStreams() {
  keepAlive_.cancel();
  memoised_.reset();
}

}  // namespace tolvane
