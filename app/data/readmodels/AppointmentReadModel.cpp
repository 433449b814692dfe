#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/AppointmentItemsWithin.h"

#include "core/StoredCall.h"
#include "model/Communication.h"

#include "core/Allocator.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "db/AppointmentMarkRows.h"
#include "db/PrescriptionMarkColumns.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFutureWatcher>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QUnhandledException>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <future>
#include <vector>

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
  SharedList<Prescription> prescriptions;
  // Their digests, made where the rows were read (withDigests).
  SharedList<PrescriptionDigest> digests;
  // The treatment links of these appointments that start on the days or
  // have not ended when they are read: no other link reaches an item of
  // theirs or their patients' upcoming treatments.
  QList<AppointmentTreatment> links;
  // Of these appointments' patients those with a visit before the data
  // window (the marks look at no other patient's).
  QList<qint64> earlierPatients;
};

qint64 appointmentIdOf(const Appointment& a) { return a.id.value_or(0); }

// The rows read, one under each id: kept in the order they come (a row
// stays where it is, so a pointer to it stays good), found by id, and
// taken in the order of their ids at the end. Thousands of rows of many
// columns: a map ordered by id moved each into a node of its own and went
// through them node by node three times.
class RowsById {
 public:
  bool contains(qint64 id) const { return at_.contains(id); }
  // The row read first under an id stays: a later read of it (a patient's
  // first or last visit from the index) holds fewer of its columns.
  const Appointment* add(Appointment&& a) {
    const qint64 id = appointmentIdOf(a);
    if (const auto it = at_.constFind(id); it != at_.cend()) return &rows_[std::size_t(*it)];
    at_.insert(id, qsizetype(rows_.size()));
    rows_.push_back(std::move(a));
    return &rows_.back();
  }
  void remove(qint64 id) { at_.remove(id); }
  template <class F>
  void forEach(F&& f) const {
    for (const qsizetype at : at_) f(rows_[std::size_t(at)]);
  }
  QList<Appointment> takeInIdOrder() {
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(std::size_t(at_.size()));
    for (auto it = at_.cbegin(); it != at_.cend(); ++it) order.emplace_back(it.key(), it.value());
    std::sort(order.begin(), order.end());
    QList<Appointment> out;
    out.reserve(qsizetype(order.size()));
    for (const auto& [id, at] : order) out.append(std::move(rows_[std::size_t(at)]));
    rows_.clear();
    at_.clear();
    return out;
  }

 private:
  std::deque<Appointment> rows_;
  QHash<qint64, qsizetype> at_;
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
// with their patients and live prescriptions, and which of those patients
// have a visit before the window's start (no first visit). The data window holds every
// appointment that starts at or after its start and every appointment of a
// prescription that has one of those, so only the other rows before its
// start are checked against it.
struct ShownDays {
  RowsById rows;
  // Each prescription's last row on the days, among `rows`.
  QHash<qint64, const Appointment*> lastOfPrescription;
};

bool startsWithin(const Appointment& a, const DateTime& from, const DateTime& to) {
  return !a.start.isBefore(from) && a.start.isBefore(to);
}

QList<qint64> ascendingIds(const QSet<qint64>& ids) {
  QList<qint64> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

ShownDays readShownDays(db::Connection& c, const DateTime& from, const DateTime& to) {
  ShownDays shown;
  for (Appointment& row : db::appointmentsStartingInRange(c, from, to)) {
    const Appointment* a = shown.rows.add(std::move(row));
    if (a->prescriptionId) {
      const auto it = shown.lastOfPrescription.constFind(*a->prescriptionId);
      if (it == shown.lastOfPrescription.cend() || appointmentPrecedes(**it, *a))
        shown.lastOfPrescription.insert(*a->prescriptionId, a);
    }
  }
  return shown;
}

// Whether `a` is one of the prescriptions' appointments before their last
// one on the days, not itself on the days.
bool isEarlierOfShownPrescription(const Appointment& a, const ShownDays& shown) {
  const auto last = shown.lastOfPrescription.constFind(a.prescriptionId.value_or(0));
  return last != shown.lastOfPrescription.cend() && !shown.rows.contains(appointmentIdOf(a)) &&
         appointmentPrecedes(a, **last);
}

// The ids of the prescriptions' appointments before their last one on the
// days.
QList<qint64> earlierOfPrescriptions(db::Connection& c, const ShownDays& shown) {
  QList<qint64> ids;
  for (const Appointment& a : db::startsOfPrescriptions(c, shown.lastOfPrescription.keys()))
    if (isEarlierOfShownPrescription(a, shown)) ids.append(appointmentIdOf(a));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Of the patients: the first and the last active appointment since the
// window's start as the index holds them, and the ids of the rows of the
// patients without such an appointment and of the upcoming bookings with
// treatments.
struct PatientRows {
  QList<Appointment> bounds;
  QList<qint64> ids;
  QList<qint64> withVisitsBefore;  // with a visit before `since`
};

PatientRows readOfPatients(db::Connection& c, const QList<qint64>& patients, const std::optional<DateTime>& since,
                           const DateTime& now) {
  PatientRows out;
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
  for (const QHash<qint64, const Appointment*>* bounds : {&first, &last})
    for (const Appointment* a : *bounds) out.bounds.append(*a);
  QList<qint64> withoutActiveSince;
  for (const qint64 patient : patients)
    if (!first.contains(patient)) withoutActiveSince.append(patient);
  out.ids = db::appointmentIdsOfPatients(c, withoutActiveSince);
  out.ids += db::linkedAppointmentIdsOfPatientsEndingFrom(c, patients, now);
  if (since) out.withVisitsBefore = db::patientsWithVisitsBeforeAmong(c, *since, patients);
  return out;
}

// The patient and the live prescription rows these appointments name, each
// list in id order (kept as read: a table's rows by id, a thousand each,
// went into a hash each and out again).
struct RelatedRows {
  QList<Patient> patients;
  QList<Prescription> prescriptions;
};

template <class T>
bool precedesById(const T& a, const T& b) {
  return a.id.value_or(0) < b.id.value_or(0);
}

// `rows` in id order: as the read by ids gives them, else sorted.
template <class T>
void putInIdOrder(QList<T>& rows) {
  if (!std::is_sorted(rows.begin(), rows.end(), precedesById<T>))
    std::sort(rows.begin(), rows.end(), precedesById<T>);
}

// Whether `rows`, in id order, hold a row with this id.
template <class T>
bool holdsRowWithId(const QList<T>& rows, qint64 id) {
  const auto at = std::lower_bound(rows.begin(), rows.end(), id,
                                   [](const T& row, qint64 wanted) { return row.id.value_or(0) < wanted; });
  return at != rows.end() && at->id.value_or(0) == id;
}

// `more` (rows of other ids) into `rows`, both in id order.
template <class T>
void mergeInIdOrder(QList<T>& rows, QList<T> more) {
  if (more.isEmpty()) return;
  const qsizetype mid = rows.size();
  for (T& row : more) rows.append(std::move(row));
  std::inplace_merge(rows.begin(), rows.begin() + mid, rows.end(), precedesById<T>);
}

RelatedRows readRelated(db::Connection& c, const QList<qint64>& patients, const QList<qint64>& prescriptions) {
  RelatedRows out;
  out.patients = db::patientsWithIds(c, patients);
  out.prescriptions = db::prescriptionsWithIds(c, prescriptions);
  out.prescriptions.removeIf([](const Prescription& p) { return p.deleted; });
  putInIdOrder(out.patients);
  putInIdOrder(out.prescriptions);
  return out;
}

// Every row as its own shared item, in order, moved rather than copied: the
// rows were read for this list alone.
template <class T>
SharedList<T> shareMoved(QList<T> rows) {
  typename SharedList<T>::Builder out;
  for (T& row : rows) out.append(std::make_shared<const T>(std::move(row)));
  return out.take();
}

// The page cache of the connections the first view's reads beside the
// first one run on (KiB), but the patients' one: the patients' and the
// prescriptions' rows by id read each table page once (a week's rows lie
// one or two on a page, read in id order), so SQLite's default of 2 MB
// filled with pages never asked for again, about 1,000 fresh pages of
// memory faulted in beside the window's build. This many still keep the
// tables' inner pages, which every look-up goes through: the same pages are
// read. The first connection keeps the default: the week's rows come in the
// order of their start, and a smaller cache lets go of a table page before
// a second row on it is read (about 60 more pages read at this size).
constexpr int kReadOnceCacheKiB = 512;

void keepAFewPages(db::Connection& c) {
  c.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kReadOnceCacheKiB));
}

// Runs `read` on `c`, or, with `openAnother`, on a connection of its own on
// a thread of its own while the caller goes on.
template <class R>
std::future<R> readBeside(db::Connection& c, const std::function<db::Connection()>& openAnother,
                          std::function<R(db::Connection&)> read) {
  if (!openAnother) {
    std::promise<R> done;
    try {
      done.set_value(read(c));
    } catch (...) {
      done.set_exception(std::current_exception());
    }
    return done.get_future();
  }
  return std::async(std::launch::async, [openAnother, read = std::move(read)] {
    db::Connection own = openAnother();
    keepAFewPages(own);
    return read(own);
  });
}

// The prescriptions' appointments before their last one on the days, into
// `rows`. The marks read only a few of their columns (AppointmentFlags.h:
// the unit positions, the prescription's first visit, the patients' first
// and last visits and upcoming bookings), and no item of theirs is shown:
// with the marks' index those columns alone, from its pages; without it
// (a file whose load ended before the index was built) the whole rows by
// id, in two halves side by side.
void readEarlierOfPrescriptions(db::Connection& c, const std::function<db::Connection()>& openAnother,
                                const ShownDays& shown, RowsById& rows) {
  if (db::hasPrescriptionMarksIndex(c)) {
    // Kept as they are stepped (7,000 rows of a large practice's week, of
    // which a fifth are dropped), not gathered in a list first. `rows` are
    // `shown.rows`: a row kept is not on the days, and the index gives each
    // appointment once, so the next row is judged as before any was kept.
    db::forEachMarkColumnsRow(c, shown.lastOfPrescription.keys(), [&shown, &rows](Appointment&& a) {
      if (isEarlierOfShownPrescription(a, shown)) rows.add(std::move(a));
    });
    return;
  }
  const QList<qint64> earlier = earlierOfPrescriptions(c, shown);
  std::future<QList<Appointment>> laterHalf = readBeside<QList<Appointment>>(
      c, openAnother,
      [ids = earlier.mid(earlier.size() / 2)](db::Connection& own) { return db::appointmentsWithIds(own, ids); });
  for (Appointment& a : db::appointmentsWithIds(c, earlier.first(earlier.size() / 2)))
    rows.add(std::move(a));
  for (Appointment& a : laterHalf.get()) rows.add(std::move(a));
}

// The page cache of the connection the patients' reads run on when it is
// one of its own (KiB; in place of kReadOnceCacheKiB): those reads go
// through the same leaf pages of the (patientId, start, …) index three
// times (the order since the window, the upcoming bookings, the visits
// before it), about a thousand pages for a week's patients, one or two
// each. SQLite's default cache of 2 MB keeps fewer than half of them, so
// each pass read and decrypted them again. The pages are taken only as they
// are read and go with the connection at the read's end. The other reading
// connections read each page once: a larger cache would only take fresh
// memory for pages that are not read again.
constexpr int kPatientReadsCacheKiB = 16 * 1024;

// With `openAnother` the independent reads run side by side, each on a
// connection of its own: the patients' reads (their order, bookings,
// earlier visits and their own rows, from the days' patients as the index
// on start and patient gives them) from the first moment, so that the
// patients' table is not read after the days' rows on the longest path;
// the prescriptions' rows once the days' rows name them, beside the
// prescriptions' earlier appointments.
FirstViewRows readFirstViewRows(db::Connection& c, const std::function<db::Connection()>& openAnother,
                                const DateTime& from, const DateTime& to, const std::optional<DateTime>& since,
                                const DateTime& now) {
  const QList<qint64> patients = db::patientIdsStartingInRange(c, from, to);
  std::future<PatientRows> ofPatients = readBeside<PatientRows>(
      c, openAnother, [patients, since, now, ownConnection = bool(openAnother)](db::Connection& own) {
        if (ownConnection) own.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kPatientReadsCacheKiB));
        return readOfPatients(own, patients, since, now);
      });
  std::future<RelatedRows> patientsRead = readBeside<RelatedRows>(
      c, openAnother, [patients](db::Connection& own) { return readRelated(own, patients, {}); });
  ShownDays shown = readShownDays(c, from, to);
  QSet<qint64> shownPrescriptions;
  for (auto it = shown.lastOfPrescription.cbegin(); it != shown.lastOfPrescription.cend(); ++it)
    shownPrescriptions.insert(it.key());
  std::future<RelatedRows> related = readBeside<RelatedRows>(
      c, openAnother, [prescriptions = ascendingIds(shownPrescriptions)](db::Connection& own) {
        return readRelated(own, {}, prescriptions);
      });
  RowsById& rows = shown.rows;
  readEarlierOfPrescriptions(c, openAnother, shown, rows);
  PatientRows patientRows = ofPatients.get();
  QList<qint64> ofPatientIds;
  for (const qint64 id : patientRows.ids)
    if (!rows.contains(id)) ofPatientIds.append(id);
  std::sort(ofPatientIds.begin(), ofPatientIds.end());
  ofPatientIds.erase(std::unique(ofPatientIds.begin(), ofPatientIds.end()), ofPatientIds.end());
  for (Appointment& a : db::appointmentsWithIds(c, ofPatientIds)) rows.add(std::move(a));
  // The bounds as read from the index, where no complete row holds them.
  for (Appointment& a : patientRows.bounds) rows.add(std::move(a));
  RelatedRows relatedRows = related.get();
  relatedRows.patients = std::move(patientsRead.get().patients);

  if (since) {
    // A prescription with an appointment since the window's start keeps
    // all of its appointments in the window.
    QSet<qint64> prescriptionsInWindow;
    for (auto it = shown.lastOfPrescription.cbegin(); it != shown.lastOfPrescription.cend(); ++it)
      if (!(*it)->start.isBefore(*since)) prescriptionsInWindow.insert(it.key());
    QList<qint64> before;
    rows.forEach([&](const Appointment& a) {
      if (a.start.isBefore(*since) && !(a.prescriptionId && prescriptionsInWindow.contains(*a.prescriptionId)))
        before.append(appointmentIdOf(a));
    });
    const QList<qint64> inWindow = db::appointmentIdsInDataWindowAmong(c, *since, before);
    const QSet<qint64> kept(inWindow.begin(), inWindow.end());
    for (const qint64 id : before)
      if (!kept.contains(id)) rows.remove(id);
  }

  // The patients and prescriptions of rows beyond the days' own (few, if any).
  QSet<qint64> named;
  QSet<qint64> morePatients;
  QSet<qint64> morePrescriptions;
  QList<Appointment> appointments = rows.takeInIdOrder();
  for (const Appointment& a : appointments) {
    named.insert(a.patientId);
    if (a.patientId != 0 && !holdsRowWithId(relatedRows.patients, a.patientId)) morePatients.insert(a.patientId);
    if (a.prescriptionId && !shownPrescriptions.contains(*a.prescriptionId))
      morePrescriptions.insert(*a.prescriptionId);
  }
  // The patients were read from the index on start and patient, the days'
  // rows from the table by start, each in a read of its own: a patient whom
  // a write in between took off the days is named by no row here and left
  // out (one whom a write put on them is among the patients read below).
  relatedRows.patients.removeIf([&named](const Patient& p) { return !named.contains(p.id.value_or(0)); });
  RelatedRows more = readRelated(c, ascendingIds(morePatients), ascendingIds(morePrescriptions));
  mergeInIdOrder(relatedRows.patients, std::move(more.patients));
  mergeInIdOrder(relatedRows.prescriptions, std::move(more.prescriptions));

  FirstViewRows out;
  if (since) {
    out.earlierPatients = std::move(patientRows.withVisitsBefore);
    if (!morePatients.isEmpty()) {
      out.earlierPatients += db::patientsWithVisitsBeforeAmong(c, *since, ascendingIds(morePatients));
      std::sort(out.earlierPatients.begin(), out.earlierPatients.end());
    }
  }
  // The links of the rows a link can matter for: the items are made for the
  // days' rows alone, and a patient's upcoming treatments come from bookings
  // that have not ended (AppointmentFlags.h). The prescriptions' earlier
  // visits, most of these rows, are read for their marks alone; their links
  // would be read and dropped.
  QList<qint64> ids;
  ids.reserve(appointments.size());
  for (const Appointment& a : appointments)
    if (startsWithin(a, from, to) || !a.end.isBefore(now)) ids.append(appointmentIdOf(a));
  out.links = db::treatmentLinksOfAppointments(c, ids);
  out.appointments = shareMoved(std::move(appointments));
  out.patients = shareMoved(std::move(relatedRows.patients));
  out.prescriptions = shareMoved(std::move(relatedRows.prescriptions));
  return out;
}

// The rows with their prescriptions' digests, made on the thread that read
// them rather than on the UI thread when they are handed over.
FirstViewRows withDigests(FirstViewRows rows, const PrescriptionFieldCheckFn& check) {
  rows.digests = prescriptionDigestsOf(rows.prescriptions, check);
  return rows;
}

// The first view's rows handed to all its inputs in the turn the read ends:
// that is already a turn of this thread's event loop, and the first frame
// waits for the combination of these rows. Through a queued stream and a
// shared one each layer took a turn of its own, and what else had come
// meanwhile (paints of the calendar without rows) ran first. The first
// listener starts the read; every input of the combination listens before it
// can end. A listener that comes after the end gets the rows (or the error)
// and the end from the event loop; the read is dropped when the last leaves.
class FirstViewHandOver : public std::enable_shared_from_this<FirstViewHandOver> {
 public:
  using Start = std::function<Subscription(std::weak_ptr<FirstViewHandOver>)>;

  static Stream<FirstViewRows> stream(Start start) {
    auto handOver = std::make_shared<FirstViewHandOver>(std::move(start));
    return Stream<FirstViewRows>(
        [handOver](detail::Sink<FirstViewRows> sink) { return handOver->listen(std::move(sink)); });
  }

  explicit FirstViewHandOver(Start start) : start_(std::move(start)) {}

  void deliver(FirstViewRows rows) {
    if (ended_) return;
    rows_ = std::make_shared<const FirstViewRows>(std::move(rows));
    end();
  }
  void fail(std::exception_ptr error) {
    if (ended_) return;
    error_ = std::move(error);
    end();
  }

 private:
  Subscription listen(detail::Sink<FirstViewRows> sink) {
    auto shared = std::make_shared<const detail::Sink<FirstViewRows>>(std::move(sink));
    if (ended_) {
      auto alive = std::make_shared<bool>(true);
      detail::post(detail::currentThreadContext(), [self = shared_from_this(), shared, alive] {
        if (*alive) self->pass(*shared);
      });
      return Subscription([alive] { *alive = false; });
    }
    const int id = nextId_++;
    listeners_.push_back({id, shared});
    if (!started_) {
      started_ = true;
      read_ = start_(weak_from_this());
    }
    return Subscription([id, keep = shared_from_this()] { keep->leave(id); });
  }
  // The last listener leaving before the end drops the read for good: a
  // later one gets only the end.
  void leave(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    if (!listeners_.empty() || ended_) return;
    ended_ = true;
    read_.cancel();
  }
  void end() {
    ended_ = true;
    auto keep = shared_from_this();
    // Each input in the order it listened; one that leaves meanwhile (a
    // combination that ended) gets nothing more.
    const std::vector<std::pair<int, std::shared_ptr<const detail::Sink<FirstViewRows>>>> listeners = listeners_;
    for (const auto& [id, sink] : listeners)
      if (listening(id)) passValue(*sink);
    for (const auto& [id, sink] : listeners)
      if (listening(id)) sink->done();
  }
  bool listening(int id) const {
    return std::any_of(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
  }
  void passValue(const detail::Sink<FirstViewRows>& sink) const {
    try {
      if (rows_)
        sink.data(*rows_);
      else if (error_)
        sink.error(error_);
    } catch (...) {
      reportUncaughtError(std::current_exception());
    }
  }
  void pass(const detail::Sink<FirstViewRows>& sink) const {
    passValue(sink);
    sink.done();
  }

  Start start_;
  Subscription read_;
  std::vector<std::pair<int, std::shared_ptr<const detail::Sink<FirstViewRows>>>> listeners_;
  int nextId_ = 0;
  bool started_ = false;
  bool ended_ = false;
  std::shared_ptr<const FirstViewRows> rows_;
  std::exception_ptr error_;
};

// Whole prescription rows made into digests as the lists come; a row of the
// last list keeps its digest (the field check judges each row once), so an
// unchanged row's digest is the very one of the last list.
std::function<SharedList<PrescriptionDigest>(const SharedList<Prescription>&)> digestsOfRows(
    PrescriptionFieldCheckFn check) {
  struct Last {
    SharedList<Prescription> rows;  // keeps the rows the keys point to
    QHash<const Prescription*, Shared<PrescriptionDigest>> digests;
  };
  return [check = std::move(check), last = std::make_shared<Last>()](const SharedList<Prescription>& rows) {
    QHash<const Prescription*, Shared<PrescriptionDigest>> digests;
    digests.reserve(rows.size());
    SharedList<PrescriptionDigest>::Builder out;
    for (const Shared<Prescription>& row : rows) {
      Shared<PrescriptionDigest> digest = last->digests.value(row.get());
      if (!digest) digest = std::make_shared<const PrescriptionDigest>(prescriptionDigestOf(*row, check));
      digests.insert(row.get(), digest);
      out.append(std::move(digest));
    }
    last->rows = rows;
    last->digests = std::move(digests);
    return out.take();
  };
}

// The digests of rows not soft-deleted, as the table's live rows are; the
// list itself when none is.
SharedList<PrescriptionDigest> liveDigests(const SharedList<PrescriptionDigest>& digests) {
  if (std::none_of(digests.begin(), digests.end(), [](const auto& d) { return d->deleted; })) return digests;
  SharedList<PrescriptionDigest>::Builder out;
  for (qsizetype i = 0; i < digests.size(); ++i)
    if (!digests[i]->deleted) out.appendFrom(digests, i);
  return out.take();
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
  // Only the items of the rows that start within these days.
  std::optional<std::pair<DateTime, DateTime>> startingWithin;
};

// The items of one prescription. Their changes are worked out against the
// previous list of the same listener: equal items are the same shared
// object, so a pointer that differs is a change.
AppointmentItems ownItems(const AppointmentItems& items, qint64 prescriptionId,
                          std::optional<AppointmentItems>& previous) {
  AppointmentItems::Builder kept;
  for (const Shared<AppointmentWithDetails>& item : items)
    if (item->appointment->prescriptionId == prescriptionId) kept.append(item);
  AppointmentItems own = kept.take();
  std::optional<ItemChanges> changes;
  if (previous)
    changes = changesByItem(*previous, own, [](const AppointmentWithDetails& i) { return i.appointment->id.value_or(0); });
  previous = own;
  return changes ? AppointmentItems(own, std::move(*changes)) : own;
}


// The read-ahead's rows with what they were read for.
struct RowsReadAhead {
  FirstViewRows rows;
  std::optional<DateTime> since;
};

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
  weekOnWrites_.cancel();
  weekRead_.cancel();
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
  // The prescriptions' digests come from the table's own watch, not from a
  // list made from the repository's rows: after a load they reach the
  // combination in the same turn as the appointments, where such a list
  // would come a turn later, after the combination had started without them.
  memoised_ = StreamCombiner::shareLatest(
      combineAppointmentDigests(std::move(source), calendarPrescriptions(), true));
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
      if (alive.expired()) return;
      // The first view is the first read of the stored week: a write
      // announced during it or before its frame is read now, once. Read at
      // once it ran beside the first view's hand-over and paint on the same
      // cores, and that frame shows the first view's rows either way.
      weekReading_ = false;
      if (weekWrittenAgain_) readStoredWeek();
      openFullRead();
    });
  };
  weekReading_ = true;
  weekWrittenAgain_ = false;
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
  // On an empty device the whole list comes only after the first load's
  // last indexes and a read of every row, seconds after the rows are
  // stored: the shown days are read again as soon as they are.
  firstViewDays_ = days;
  weekOnWrites_ = appointmentDao_->appDatabase().tableChanges().listen([this](const QString& table) {
    if (table == QLatin1String(Appointment::kTable)) readStoredWeek();
  });
}

void AppointmentRepository::readStoredWeek() {
  if (wholeListHasRows_ || !firstViewDays_) {
    weekOnWrites_.cancel();
    return;
  }
  // One read at a time; a write during it reads once more after it.
  if (weekReading_) {
    weekWrittenAgain_ = true;
    return;
  }
  weekReading_ = true;
  weekWrittenAgain_ = false;
  std::weak_ptr<int> alive = alive_;
  auto ended = [this, alive] {
    weekReading_ = false;
    if (!weekWrittenAgain_) return;
    new AfterPendingEvents([this, alive] {
      if (!alive.expired()) readStoredWeek();
    });
  };
  weekRead_ = watchFirstView(firstViewDays_->first, firstViewDays_->second)
                  .listen(
                      [this, ended](const AppointmentItems& items) {
                        // A week shown before and gone since (its rows removed) goes too.
                        if (!wholeListHasRows_ && (!items.isEmpty() || showsStoredWeek_)) {
                          showsStoredWeek_ = !items.isEmpty();
                          calendarAppointments_ = items;
                          log(QStringLiteral("Stored calendar week ready. Rebuilding calendar events..."));
                          rebuildCalendarEvents();
                        }
                        ended();
                      },
                      [ended](std::exception_ptr error) {
                        log(QStringLiteral("Error reading the stored calendar week: ") + exceptionText(error));
                        ended();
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

struct FirstViewReadAhead::State {
  QString path;
  DateTime from;
  DateTime to;
  QFuture<RowsReadAhead> rows;
  QFuture<FirstGridSettings> settings;
};

FirstViewReadAhead::FirstViewReadAhead(std::shared_ptr<State> state) : state_(std::move(state)) {}

FirstViewReadAhead::~FirstViewReadAhead() = default;

const QString& FirstViewReadAhead::path() const { return state_->path; }

QFuture<FirstGridSettings> FirstViewReadAhead::takeGridSettings() { return std::exchange(state_->settings, {}); }

std::shared_ptr<FirstViewReadAhead> FirstViewReadAhead::begin(
    const QString& path, const QString& appKey, const std::pair<DateTime, DateTime>& days,
    std::function<std::optional<DateTime>(db::Connection&)> windowStart) {
  auto state = std::make_shared<State>();
  state->path = path;
  state->from = days.first;
  state->to = days.second;
  std::function<db::Connection()> open = [path, appKey] {
    db::Connection c = db::Connection::open(path, false, db::Connection::ThreadUse::OwnThread);
    db::AppDatabase::configureConnection(c, appKey);
    return c;
  };
  // Finished without a result when the file is not read (the promise's end
  // with the task, whatever way it ends).
  auto settings = std::make_shared<QPromise<FirstGridSettings>>();
  settings->start();
  state->settings = settings->future();
  state->rows = QtConcurrent::run([open, from = days.first, to = days.second, windowStart = std::move(windowStart),
                                   now = DateTime::now(), settings] {
    db::Connection own = open();
    // An older file is upgraded at its opening, after which its rows may
    // read otherwise.
    if (!db::AppDatabase::holdsCurrentSchema(own)) {
      settings->finish();
      throw std::runtime_error("the local file's schema is not current");
    }
    // The settings first: a few small tables, and with them the window can
    // build the grid while the days' rows are read.
    try {
      FirstGridSettings read;
      read.schedules = TherapistRepository::readTherapists(own);
      read.offices = db::readOfficeChoice(own);
      settings->addResult(std::move(read));
    } catch (...) {
      // Nothing is lost: the calendar waits for its streams instead.
    }
    settings->finish();
    RowsReadAhead out;
    out.since = windowStart ? windowStart(own) : std::nullopt;
    out.rows = readFirstViewRows(own, open, from, to, out.since, now);
    return out;
  });
  return std::shared_ptr<FirstViewReadAhead>(new FirstViewReadAhead(std::move(state)));
}

FirstGridSettingsAhead::Values FirstGridSettingsAhead::read(db::Connection& c,
                                                            const std::optional<QString>& officeUserId) {
  return Values{TherapistRepository::readTherapists(c), db::readOfficeChoice(c).officeFor(officeUserId)};
}

std::optional<FirstGridSettingsAhead::Values> FirstGridSettingsAhead::take(const std::optional<QString>& officeUserId) {
  const QFuture<FirstGridSettings> read = std::exchange(read_, {});
  if (!read.isValid() || !read.isFinished()) return std::nullopt;
  try {
    if (read.resultCount() == 0) return std::nullopt;
    const FirstGridSettings& settings = read.result();
    return Values{settings.schedules, settings.offices.officeFor(officeUserId)};
  } catch (...) {
    return std::nullopt;
  }
}

Stream<AppointmentItems> AppointmentRepository::watchFirstView(const DateTime& from, const DateTime& to) {
  db::AppointmentDao* appointments = appointmentDao_;
  const std::optional<DateTime> since = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
  // The rows read ahead at the start serve the first first view only, and
  // only where they were read from this file for these days.
  std::shared_ptr<FirstViewReadAhead::State> ahead;
  if (const std::shared_ptr<FirstViewReadAhead> given = std::exchange(sources_.firstViewReadAhead, nullptr)) {
    const FirstViewReadAhead::State& state = *given->state_;
    if (state.from == from && state.to == to && state.path == appointments->appDatabase().database().path())
      ahead = given->state_;
  }
  // The rows as the calendar list holds them (soft-deleted ones too), with
  // every patient row they name and the live prescriptions they are booked
  // on.
  auto rows = FirstViewHandOver::stream([appointments, since, from, to, ahead, check = sources_.prescriptionFieldCheck](
                                             std::weak_ptr<FirstViewHandOver> handOver) {
    // Handed over from the event loop, never inside the listen call.
    auto later = [handOver](std::function<void(FirstViewHandOver&)> f) {
      detail::post(detail::currentThreadContext(), [handOver, f = std::move(f)] {
        if (auto h = handOver.lock()) f(*h);
      });
    };
    try {
      std::function<db::Connection()> openAnother = appointments->appDatabase().readerOpener();
      if (!openAnother) {
        auto read = std::make_shared<FirstViewRows>(withDigests(
            readFirstViewRows(appointments->core().connection(), {}, from, to, since, DateTime::now()), check));
        later([read](FirstViewHandOver& h) { h.deliver(std::move(*read)); });
        return Subscription();
      }
      // Read beside the UI thread, which meanwhile builds the window;
      // delivered on this thread.
      auto readHere = [openAnother, from, to, since, check] {
        return QtConcurrent::run([openAnother, from, to, since, check, now = DateTime::now()] {
          db::Connection own = openAnother();
          return withDigests(readFirstViewRows(own, openAnother, from, to, since, now), check);
        });
      };
      auto* done = new QFutureWatcher<FirstViewRows>();
      auto deliver = [handOver](auto take) {
        const std::shared_ptr<FirstViewHandOver> h = handOver.lock();
        if (!h) return;
        try {
          FirstViewRows rows = take();
          h->deliver(std::move(rows));
        } catch (const QUnhandledException& e) {
          h->fail(e.exception() ? e.exception() : std::current_exception());
        } catch (...) {
          h->fail(std::current_exception());
        }
      };
      QObject::connect(done, &QFutureWatcherBase::finished, done, [done, deliver]() {
        done->deleteLater();
        deliver([done] { return done->result(); });
      });
      if (!ahead) {
        done->setFuture(readHere());
      } else {
        // The rows read ahead where they were read for this data
        // window, handed over in the turn they come in; else (or when
        // that read failed) read here.
        auto* early = new QFutureWatcher<RowsReadAhead>(done);
        QObject::connect(early, &QFutureWatcherBase::finished, done,
                         [early, done, ahead, since, readHere, deliver]() {
                           early->deleteLater();
                           std::optional<FirstViewRows> taken;
                           try {
                             // Moved out, so that no future keeps a copy of the rows.
                             RowsReadAhead result = early->future().takeResult();
                             if (result.since == since) taken = std::move(result.rows);
                           } catch (...) {
                             // Nothing is lost: the rows are read here instead.
                           }
                           ahead->rows = QFuture<RowsReadAhead>();
                           if (!taken) {
                             done->setFuture(readHere());
                             return;
                           }
                           done->disconnect();
                           done->deleteLater();
                           deliver([&taken] { return std::move(*taken); });
                         });
        // The digests are made on the reading thread as soon as its rows
        // are there (here, if they already are).
        early->setFuture(ahead->rows.then([check](QFuture<RowsReadAhead> read) {
          RowsReadAhead result = read.takeResult();
          result.rows = withDigests(std::move(result.rows), check);
          return result;
        }));
      }
      return Subscription([watcher = QPointer<QFutureWatcher<FirstViewRows>>(done)] {
        if (!watcher) return;
        watcher->disconnect();
        watcher->deleteLater();
      });
    } catch (...) {
      later([error = std::current_exception()](FirstViewHandOver& h) { h.fail(error); });
    }
    return Subscription();
  });
  const DateTime start = from;
  const DateTime end = to;
  // Only the days asked for are made into items: the other rows were read
  // for their marks.
  return combineWith(rows.map([](const FirstViewRows& r) { return r.appointments; }),
                     rows.map([](const FirstViewRows& r) { return r.digests; }),
                     rows.map([](const FirstViewRows& r) { return r.patients; }),
                     rows.map([](const FirstViewRows& r) { return r.links; }),
                     rows.map([](const FirstViewRows& r) { return r.earlierPatients; }), std::pair{start, end});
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
        // A list without rows after the stored week was read before those
        // rows were (the whole read takes seconds): the week stays.
        if (showsStoredWeek_ && list.isEmpty()) return;
        showsStoredWeek_ = false;
        const bool firstWithRows = !list.isEmpty() && !wholeListHasRows_;
        if (firstWithRows) {
          wholeListHasRows_ = true;
          weekOnWrites_.cancel();
          weekRead_.cancel();
        }
        wholeListArrived_ = true;
        calendarAppointments_ = list;
        log(QStringLiteral("Data changed. Rebuilding calendar events..."));
        rebuildCalendarEvents();
        // The week's list, its events and what the frame of the whole list
        // let go stay in the threads' heaps until the next hand-back (the
        // load's, 3 s after its end): 8 MB of a large practice after an
        // ordinary start. Handed back beside the UI thread after that frame.
        if (firstWithRows) new AfterPendingEvents([] { (void)QtConcurrent::run([] { releaseFreedHeap(); }); });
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
  callStored(rebuild_, calendarAppointments_, focusWindow_);
}

Stream<SharedList<Prescription>> AppointmentRepository::prescriptionsOf(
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
         })
      .map(&shareEach<Prescription>);
}

Stream<AppointmentItems> AppointmentRepository::watchAppointmentsUnwindowed() {
  const std::optional<DateTime> start = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
  if (!start) return watchAppointments();
  auto base = StreamCombiner::shareLatest(entities_->watchAllUnwindowed<Appointment>().map(&shareEach<Appointment>));
  return combineAppointments(base, entities_->watchAllUnwindowed<Prescription>().map(&shareEach<Prescription>), false);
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
                                                                   Stream<SharedList<Prescription>> prescriptions,
                                                                   bool withEarlierPatients) {
  return combineAppointmentDigests(std::move(appointments),
                                   prescriptions.map(digestsOfRows(sources_.prescriptionFieldCheck)),
                                   withEarlierPatients);
}

Stream<SharedList<PrescriptionDigest>> AppointmentRepository::calendarPrescriptions() {
  // The window's digests straight from the table: the calendar holds every
  // prescription of the window, and whole rows would be most of its memory.
  // The same window as the table's shared rows, whose digests these are.
  const std::optional<DateTime> start = entities_->dataWindowStart();
  if (!start) return entities_->watchAllShared<Prescription>().map(digestsOfRows(sources_.prescriptionFieldCheck));
  return prescriptionDao_
      ->watchDigestsInDataWindow(*start,
                                 [check = sources_.prescriptionFieldCheck](const Prescription& row) {
                                   return prescriptionDigestOf(row, check);
                                 })
      .map(&liveDigests);
}

Stream<AppointmentItems> AppointmentRepository::combineAppointmentDigests(
    Stream<SharedList<Appointment>> appointments, Stream<SharedList<PrescriptionDigest>> prescriptions,
    bool withEarlierPatients) {
  Stream<QList<qint64>> earlier = nothing<qint64>();
  if (withEarlierPatients) {
    const std::optional<DateTime> start = sources_.dataWindowStart ? sources_.dataWindowStart() : std::nullopt;
    if (start) earlier = watchPatientsWithEarlierAppointments(appointmentDao_->appDatabase(), *start).distinct();
  }
  return combineWith(std::move(appointments), std::move(prescriptions), entities_->watchWindowedShared<Patient>(),
                     joins_->watchAll<AppointmentTreatment>(), std::move(earlier));
}

Stream<QList<qint64>> AppointmentRepository::watchHeldAppointmentIds(EntityRepository& entities) {
  return entities.watchAll<SentEmail>().map([](const QList<SentEmail>& messages) { return heldAppointmentIds(messages); })
      .distinct();
}

Stream<AppointmentItems> AppointmentRepository::combineWith(Stream<SharedList<Appointment>> appointments,
                                                           Stream<SharedList<PrescriptionDigest>> prescriptions,
                                                           Stream<SharedList<Patient>> patients,
                                                           Stream<QList<AppointmentTreatment>> links,
                                                           Stream<QList<qint64>> earlier,
                                                           std::optional<std::pair<DateTime, DateTime>> within) {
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
  Stream<QList<ConsentRules>> rules =
      sources_.consentRules ? sources_.consentRules().distinct() : nothing<ConsentRules>();

  // The pipeline's own builder: it keeps the last inputs and items, so the
  // next combination maps only the appointments a change can affect.
  auto state = std::make_shared<PipelineState>(sources_.prescriptionFieldCheck);
  // The first view's items (the only ones made for some days alone) are
  // what the calendar's first frame waits for; its rows come to every input
  // in one turn, so they are combined in it.
  const StreamCombiner::FirstTuple first =
      within ? StreamCombiner::FirstTuple::atOnce : StreamCombiner::FirstTuple::nextTurn;
  state->startingWithin = std::move(within);
  return combiner_->combineInto<AppointmentItems>(
      QStringLiteral("appointments"), std::move(appointments),
      std::tuple{entities_->watchWindowed<Therapist>(), std::move(patients),
                 std::move(links), entities_->watchWindowed<Treatment>(),
                 entities_->watchWindowed<PainArea>(), baseConsent, std::move(prescriptions),
                 entities_->watchWindowed<Room>(), officeFlags, heldEmails, earlier, rules},
      ownedCoroutine([state](SharedList<Appointment> primary, QList<Therapist> therapists, SharedList<Patient> patients,
              QList<AppointmentTreatment> links, QList<Treatment> treatments, QList<PainArea> complaints,
              QList<qint64> consented, SharedList<PrescriptionDigest> prescriptionRows, QList<Room> rooms,
              QList<OfficeFlags> office, QList<qint64> held, QList<qint64> earlierPatients,
              QList<ConsentRules> consentRules) -> QCoro::Task<AppointmentItems> {
        AppointmentRelatedData related;
        related.therapists = std::move(therapists);
        related.patients = std::move(patients);
        related.appointmentTreatments = std::move(links);
        related.treatments = std::move(treatments);
        related.complaints = std::move(complaints);
        related.patientsWithCompleteBaseConsent = state->baseConsent.of(consented);
        related.prescriptionDigests = std::move(prescriptionRows);
        related.rooms = std::move(rooms);
        if (!office.isEmpty()) related.officeFlags = office.front();
        related.heldEmailAppointmentIds = state->heldEmails.of(held);
        related.patientsWithEarlierAppointments = state->earlierPatients.of(earlierPatients);
        if (!consentRules.isEmpty()) related.consentRules = consentRules.front();
        const DateTime now = DateTime::now();
        const std::optional<std::pair<DateTime, DateTime>> days = state->startingWithin;
        if (!state->builder.buildsLongListInFull(primary.size()))
          co_return days ? buildAppointmentDetailsStartingWithin(primary, related, now, days->first, days->second)
                         : state->builder.build(primary, related, now);
        // The first build of a long list (after a load) runs on a thread of
        // its own, so that this one goes on meanwhile (the load's last
        // steps, painting). The pipeline builds one list at a time: nothing
        // else touches the builder until it has ended.
        QFuture<AppointmentItems> building = QtConcurrent::run(
            [state, primary = std::move(primary), related = std::move(related), now, days] {
              return days ? buildAppointmentDetailsStartingWithin(primary, related, now, days->first, days->second)
                          : state->builder.build(primary, related, now);
            });
        AppointmentItems built = co_await building;
        // What the build made only for itself (its joins) went back to the
        // heaps of its threads: handed back beside, after the list.
        (void)QtConcurrent::run([] { releaseFreedHeap(); });
        co_return built;
      }),
      first);
}

// ---------------------------------------------------------------------------

AppointmentItems AppointmentRepository::buildAppointmentsWithDetails(
    const QList<Appointment>& appointments, const AppointmentRelatedData& related,
    const PrescriptionFieldCheckFn& fieldCheck, const DateTime& now) {
  return buildAllAppointmentDetails(appointments, related, fieldCheck, now);
}

}  // namespace tolvane
