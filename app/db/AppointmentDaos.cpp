// The appointments' and prescriptions' own queries: the data windows and
// their patched live lists.
#include "core/Allocator.h"
#include "db/AppointmentMarkRows.h"
#include "db/TableDaos.h"

#include "db/TableWatch.h"
#include "model/PrescriptionDigest.h"

#include <algorithm>
#include <any>
#include <charconv>
#include <future>
#include <iterator>
#include <utility>
#include <vector>

namespace tolvane::db {

// --- Appointments -------------------------------------------------------------

Stream<QList<Appointment>> AppointmentDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM appointment WHERE patientId = ?1"), {SqlValue(patientId)});
}

Stream<QList<Appointment>> AppointmentDao::watchByPrescriptionId(qint64 prescriptionId) const {
  return watchList(QStringLiteral("SELECT * FROM appointment WHERE prescriptionId = ?1"), {SqlValue(prescriptionId)});
}

Stream<QList<Appointment>> AppointmentDao::watchOfPrescriptionOrItsPatients(qint64 prescriptionId) const {
  return watchList(QStringLiteral("SELECT * FROM appointment   WHERE prescriptionId = ?1      OR patientId IN ( "
                                  "          SELECT patientId FROM appointment           WHERE prescriptionId = ?1)"),
                   {SqlValue(prescriptionId)});
}

QList<Appointment> AppointmentDao::activeOfTherapistBetween(qint64 therapistId, const DateTime& from,
                                                            const DateTime& to) const {
  return list(QStringLiteral("SELECT * FROM appointment   WHERE therapistId = ?1     AND start >= ?2     AND start < ?3 "
                             "    AND status IN ('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"),
              {SqlValue(therapistId), codec::ms(from), codec::ms(to)});
}

Stream<QList<Appointment>> AppointmentDao::watchOfTherapistBetween(qint64 therapistId, const DateTime& from,
                                                                   const DateTime& to) const {
  return watchList(QStringLiteral("SELECT * FROM appointment   WHERE therapistId = ?1     AND start >= ?2     AND start < ?3 "
                                  "    AND deleted = 0   ORDER BY start ASC"),
                   {SqlValue(therapistId), codec::ms(from), codec::ms(to)});
}

QList<Appointment> AppointmentDao::findByIds(const QList<qint64>& ids) const {
  QList<Appointment> out;
  forEachIdChunk(core().connection(), ids, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
    out += list(QStringLiteral("SELECT * FROM appointment WHERE id IN (") + placeholders +
                    QStringLiteral(") AND deleted = 0"),
                args);
  });
  return out;
}

QList<Appointment> AppointmentDao::activeOfPatientBetween(qint64 patientId, const DateTime& from,
                                                          const DateTime& to) const {
  return list(QStringLiteral("SELECT * FROM appointment   WHERE patientId = ?1     AND start >= ?2     AND start < ?3 "
                             "    AND status IN ('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"),
              {SqlValue(patientId), codec::ms(from), codec::ms(to)});
}

QList<Appointment> AppointmentDao::ofPatientOrPrescriptions(qint64 patientId) const {
  return list(QStringLiteral("SELECT * FROM appointment   WHERE patientId = ?1      OR prescriptionId IN ( "
                             "          SELECT id FROM prescription WHERE patient_id = ?1)   ORDER BY id"),
              {SqlValue(patientId)});
}

namespace {

// The window statements read whole rows ("SELECT * ") for the lists and only
// the ids ("SELECT id ") for the readers that patch their last list.
const QString& appointmentWindowCondition() {
  static const QString text = QStringLiteral(
      "start >= ?1      OR prescriptionId IN ( "
      "          SELECT DISTINCT prescriptionId FROM appointment           WHERE start >= ?1 "
      "AND prescriptionId IS NOT NULL)      OR prescriptionId IN (           SELECT id FROM "
      "prescription           WHERE created_at >= ?1              OR date >= ?1              "
      "OR activated_at >= ?1)");
  return text;
}

const QString& appointmentWindowFrom() {
  static const QString text =
      QStringLiteral("FROM appointment   WHERE ") + appointmentWindowCondition() + QStringLiteral("   ORDER BY id");
  return text;
}

const QString& prescriptionWindowCondition() {
  static const QString text = QStringLiteral(
      "created_at >= ?1      OR date >= ?1      OR "
      "activated_at >= ?1      OR id IN (           SELECT DISTINCT prescriptionId FROM "
      "appointment           WHERE start >= ?1 AND prescriptionId IS NOT NULL)");
  return text;
}

const QString& prescriptionWindowFrom() {
  static const QString text =
      QStringLiteral("FROM prescription   WHERE ") + prescriptionWindowCondition() + QStringLiteral("   ORDER BY id");
  return text;
}

// The prescriptions that keep every appointment booked on them in the
// window, ascending, as a JSON array: those with an appointment since its
// start and, with `dated`, those created, dated or activated since it.
// A whole read in parts reads them once, on its first reader, and hands
// them to every part; with the window statements' subqueries each part read
// them again on its own reader, one pass over an index and one over every
// prescription row a part (on a large practice more pages than the part's
// own rows).
QString prescriptionsKeepingTheirAppointments(Connection& c, const DateTime& since, bool dated) {
  std::vector<qint64> ids;
  // Straight from the statement: no row of values for each of the ids.
  auto take = [&](const QString& sql) {
    Statement statement = c.prepare(sql);
    statement.bindAll({codec::ms(since)});
    while (statement.step()) {
      const SqlValue value = statement.column(0);
      if (const auto* id = std::get_if<qint64>(&value)) ids.push_back(*id);
    }
  };
  take(QStringLiteral(
      "SELECT DISTINCT prescriptionId FROM appointment WHERE start >= ?1 AND prescriptionId IS NOT NULL"));
  if (dated)
    take(QStringLiteral("SELECT id FROM prescription WHERE created_at >= ?1 OR date >= ?1 OR activated_at >= ?1"));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The digits written into the text as they come, not a text of their
  // own for each id.
  QByteArray json;
  json.reserve(qsizetype(ids.size()) * 7 + 2);
  json += '[';
  char digits[24];
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) json += ',';
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), ids[i]);
    json.append(digits, qsizetype(written.ptr - digits));
  }
  json += ']';
  return QString::fromLatin1(json);
}

// The window conditions of a part, with those prescriptions as ?4: the
// same rows as appointmentWindowCondition and prescriptionWindowCondition.
const QString& appointmentPartCondition() {
  static const QString text =
      QStringLiteral("start >= ?1 OR prescriptionId IN (SELECT value FROM json_each(?4))");
  return text;
}

const QString& prescriptionPartCondition() {
  static const QString text = QStringLiteral(
      "created_at >= ?1 OR date >= ?1 OR activated_at >= ?1 OR id IN (SELECT value FROM json_each(?4))");
  return text;
}

QList<SqlValue> windowArgs(const DateTime& since, qint64 from, qint64 to, const QString& kept) {
  return {codec::ms(since), SqlValue(from), SqlValue(to), SqlValue(kept)};
}

// A window of many rows is read whole in id ranges of at least this many
// ids, at most kWindowReadParts of them side by side, each on a reader of
// its own: the rows' mapping (field cipher included) is most of the time.
constexpr qint64 kIdsPerWindowPart = 5000;
constexpr int kWindowReadParts = 4;

// `condition` is a part condition (appointmentPartCondition or
// prescriptionPartCondition), `dated` as prescriptionsKeepingTheirAppointments.
template <class E>
SharedList<E> wholeWindowInParts(const TableDef<E>& table, const std::function<Connection()>& open,
                                 const QString& condition, bool dated, const DateTime& since) {
  Connection first = open();
  const QList<Row> bounds = first.query(QStringLiteral("SELECT min(id), max(id) FROM ") + table.name());
  const auto* low = bounds.isEmpty() ? nullptr : std::get_if<qint64>(&bounds.front().at(0));
  const auto* high = bounds.isEmpty() ? nullptr : std::get_if<qint64>(&bounds.front().at(1));
  if (!low || !high) return {};
  const QString kept = prescriptionsKeepingTheirAppointments(first, since, dated);
  const QString sql = QStringLiteral("SELECT * FROM ") + table.name() +
                      QStringLiteral(" WHERE id >= ?2 AND id <= ?3 AND (") + condition + QStringLiteral(") ORDER BY id");
  // The ids run from `low` to `high`; each part takes `step` of them, the
  // last one the rest.
  const quint64 span = quint64(*high) - quint64(*low);
  const int parts = int(std::clamp<quint64>(span / quint64(kIdsPerWindowPart), 1, kWindowReadParts));
  const quint64 step = span / quint64(parts);
  auto startOf = [&](int part) { return qint64(quint64(*low) + step * quint64(part)); };
  // A window of many rows is read after a load or a move of the data
  // window, which freed as much in other threads' arenas: handed back
  // first, so that the new rows do not come on top of it.
  if (parts > 1) releaseFreedHeap();
  std::vector<std::future<SharedList<E>>> later;
  for (int part = 1; part < parts; ++part) {
    const qint64 to = part == parts - 1 ? *high : startOf(part + 1) - 1;
    later.push_back(
        std::async(std::launch::async, [&table, open, sql, args = windowArgs(since, startOf(part), to, kept)] {
          Connection own = open();
          return mapSharedRows(table, own, sql, args);
        }));
  }
  typename SharedList<E>::Builder rows;
  rows.appendAll(
      mapSharedRows(table, first, sql, windowArgs(since, *low, parts == 1 ? *high : startOf(1) - 1, kept)));
  for (std::future<SharedList<E>>& part : later) rows.appendAll(part.get());
  return rows.take();
}

}  // namespace

QList<Appointment> AppointmentDao::findInDataWindow(const DateTime& since) const {
  return list(QStringLiteral("SELECT * ") + appointmentWindowFrom(), {codec::ms(since)});
}

QList<qint64> AppointmentDao::idsInDataWindow(const DateTime& since) const {
  return idsInFirstColumn(core().select(QStringLiteral("SELECT id ") + appointmentWindowFrom(), {codec::ms(since)}));
}

namespace {

// Runs `prefix ?…,?… suffix` over the ids in chunks below the parameter
// limit, with `leading` bound before them (as ?1, …); the first column of
// every row, in chunk order.
QList<qint64> idsInChunks(const DaoCore& core, const QString& prefix, const QString& suffix,
                          const QList<SqlValue>& leading, const QList<qint64>& ids) {
  QList<qint64> out;
  forEachIdChunk(core.connection(), ids, leading, [&](const QString& placeholders, const QList<SqlValue>& args) {
    out += idsInFirstColumn(core.select(prefix + placeholders + suffix, args));
  });
  return out;
}

}  // namespace

QList<qint64> AppointmentDao::idsInDataWindowAmong(const DateTime& since, const QList<qint64>& ids) const {
  return appointmentIdsInDataWindowAmong(core().connection(), since, ids);
}

Stream<QList<Appointment>> AppointmentDao::watchInDataWindow(const DateTime& since) const {
  return watchSharedInDataWindow(since).map([](const SharedList<Appointment>& rows) { return valuesOf(rows); });
}

Stream<SharedList<Appointment>> AppointmentDao::watchSharedInDataWindow(const DateTime& since) const {
  const AppointmentDao* dao = this;
  PatchableQuery<Appointment> query;
  query.all = [dao, since] { return dao->findInDataWindow(since); };
  // Runs on the readers' threads: it holds no table access object.
  query.allBeside = [table = &dao->table(), since](const std::function<Connection()>& open) {
    return wholeWindowInParts(*table, open, appointmentPartCondition(), true, since);
  };
  query.ids = [dao, since] { return dao->idsInDataWindow(since); };
  query.rowsByIds = [dao](const QList<qint64>& ids) { return dao->findByIdsIncludingDeleted(ids); };
  query.idOf = [](const Appointment& a) { return a.id.value_or(0); };
  // A written appointment can change the window's membership of itself and,
  // through the prescription it was or is booked on, of that
  // prescription's other appointments; a written prescription of its
  // appointments.
  query.affected = [dao](const QSet<qint64>& written, const QHash<QString, QSet<qint64>>& extraWritten,
                         const SharedList<Appointment>& last, std::any&) -> std::optional<QList<qint64>> {
    QList<qint64> out(written.begin(), written.end());
    QSet<qint64> prescriptions = extraWritten.value(QStringLiteral("prescription"));
    if (!written.isEmpty()) {
      // The old rows: only rows inside the window can have made their
      // prescription current. The list is ordered by id.
      for (qint64 id : out) {
        const auto it = std::lower_bound(last.begin(), last.end(), id, [](const Shared<Appointment>& a, qint64 v) {
          return a->id.value_or(0) < v;
        });
        if (it != last.end() && (*it)->id == id && (*it)->prescriptionId) prescriptions.insert(*(*it)->prescriptionId);
      }
      for (qint64 p : dao->prescriptionIdsOf(out)) prescriptions.insert(p);
    }
    if (!prescriptions.isEmpty())
      out += dao->idsOfPrescriptions(QList<qint64>(prescriptions.begin(), prescriptions.end()));
    return out;
  };
  query.idsAmong = [dao, since](const QList<qint64>& candidates) {
    return dao->idsInDataWindowAmong(since, candidates);
  };
  return watchPatchedShared<Appointment>(appDatabase(), std::move(query), QStringLiteral("appointment"),
                                         {QStringLiteral("prescription")});
}

QList<qint64> AppointmentDao::idsOfPrescriptions(const QList<qint64>& prescriptionIds) const {
  return idsInChunks(core(), QStringLiteral("SELECT id FROM appointment WHERE prescriptionId IN ("),
                     QStringLiteral(")"), {}, prescriptionIds);
}

QList<qint64> AppointmentDao::prescriptionIdsOf(const QList<qint64>& appointmentIds) const {
  return idsInChunks(core(),
                     QStringLiteral("SELECT prescriptionId FROM appointment WHERE prescriptionId IS NOT NULL AND id IN ("),
                     QStringLiteral(")"), {}, appointmentIds);
}

// --- Prescriptions ------------------------------------------------------------

namespace {

// The appointments that make their prescription a member of the
// prescription window (starting inside it), with that prescription, as of
// one position of the appointment table's row journal.
struct CountedAppointments {
  // Up to this many written appointments are followed pair by pair.
  static constexpr qsizetype kFewWrites = 64;
  quint64 position = 0;
  // The appointment table's held writes as `position` was noted: a read
  // during a load's hold saw the rows its release announces later.
  quint64 heldWrites = 0;
  // (appointment, prescription) sorted by appointment: a hash of them was
  // 7.5 MB for a practice's 200,000 appointments, these pairs are 3.2 MB.
  std::vector<std::pair<qint64, qint64>> prescriptionOf;
  // What the last `follow` found: the prescriptions of the written
  // appointments before and after the writes.
  QList<qint64> prescriptionsTouched;

  // The pairs of the appointments `among` that lie in the window.
  static QList<Row> rowsOf(const PrescriptionDao& dao, const DateTime& since, const QList<qint64>& among) {
    const QString select =
        QStringLiteral("SELECT id, prescriptionId FROM appointment WHERE start >= ?1 AND prescriptionId IS NOT NULL");
    QList<Row> rows;
    forEachIdChunk(dao.core().connection(), among, {codec::ms(since)},
                   [&](const QString& placeholders, const QList<SqlValue>& args) {
                     rows += dao.core().select(select + QStringLiteral(" AND id IN (") + placeholders +
                                                   QLatin1Char(')'),
                                               args);
                   });
    return rows;
  }
  // The rows' pairs join the held ones (none of their appointments is held).
  void take(const QList<Row>& rows) {
    std::vector<std::pair<qint64, qint64>> added;
    added.reserve(std::size_t(rows.size()));
    for (const Row& row : rows) {
      const auto* id = std::get_if<qint64>(&row.at(0));
      const auto* prescription = std::get_if<qint64>(&row.at(1));
      if (!id || !prescription) continue;
      added.emplace_back(*id, *prescription);
      prescriptionsTouched.append(*prescription);
    }
    if (added.empty()) return;
    std::sort(added.begin(), added.end());
    if (prescriptionOf.empty()) {
      prescriptionOf = std::move(added);
      return;
    }
    const auto middle = std::ptrdiff_t(prescriptionOf.size());
    prescriptionOf.insert(prescriptionOf.end(), added.begin(), added.end());
    std::inplace_merge(prescriptionOf.begin(), prescriptionOf.begin() + middle, prescriptionOf.end());
  }
  // Every pair since the window's start, read from the statement straight
  // into the pairs, sorted by appointment: a row of values for each of a
  // practice's 200,000 pairs, made and let go again on the UI thread, took
  // most of the read (its allocations and the fresh memory they faulted in).
  static std::vector<std::pair<qint64, qint64>> wholeWindowPairs(Connection& connection, const DateTime& since) {
    // Read from the (prescriptionId, start) index alone, one pass in index
    // order. On the start index the planner would look each of the
    // window's rows up in the table for its prescription (over a second for
    // a large practice); the unary plus keeps it off that index.
    static const QString whole =
        QStringLiteral("SELECT id, prescriptionId FROM appointment WHERE prescriptionId IS NOT NULL AND +start >= ?1");
    std::vector<std::pair<qint64, qint64>> pairs;
    Statement statement = connection.prepare(whole);
    statement.bindAll({codec::ms(since)});
    while (statement.step()) {
      const SqlValue id = statement.column(0);
      const SqlValue prescription = statement.column(1);
      const auto* appointment = std::get_if<qint64>(&id);
      const auto* of = std::get_if<qint64>(&prescription);
      if (appointment && of) pairs.emplace_back(*appointment, *of);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }
  // The journal's position noted, the pairs not yet read.
  static CountedAppointments noted(const PrescriptionDao& dao) {
    CountedAppointments out;
    out.position = dao.appDatabase().rowChanges().position(QStringLiteral("appointment"));
    out.heldWrites = dao.appDatabase().heldWrites(QStringLiteral("appointment"));
    return out;
  }
  static CountedAppointments read(const PrescriptionDao& dao, const DateTime& since) {
    CountedAppointments out = noted(dao);
    out.prescriptionOf = wholeWindowPairs(dao.core().connection(), since);
    return out;
  }
  // For a whole read beside: the pairs read on a reader of their own just
  // before the window's rows (a large practice's took about 25 ms of the UI
  // thread right after the first frame), given to the state noted as the
  // read started. Read after that note, they may already hold writes the
  // journal names after it: following those again finds the same pairs, and
  // the rows, read after the pairs, already show what those writes changed
  // from.
  static std::function<void(std::any&)> readBeside(const std::function<Connection()>& open, const DateTime& since) {
    Connection connection = open();
    auto pairs = std::make_shared<std::vector<std::pair<qint64, qint64>>>(wholeWindowPairs(connection, since));
    return [pairs](std::any& state) {
      if (auto* counted = std::any_cast<CountedAppointments>(&state)) counted->prescriptionOf = std::move(*pairs);
    };
  }
  // Brings the map up to the journal's position; false when the written
  // rows are not known.
  bool follow(const PrescriptionDao& dao, const DateTime& since) {
    const QString table = QStringLiteral("appointment");
    if (const std::optional<quint64> after = dao.appDatabase().positionAfterRelease(table, position, heldWrites))
      position = *after;
    const std::optional<QSet<qint64>> written = dao.appDatabase().rowChanges().changedSince(table, position);
    if (!written) return false;
    position = dao.appDatabase().rowChanges().position(table);
    prescriptionsTouched = {};
    if (written->isEmpty()) return true;
    const auto byAppointment = [](const std::pair<qint64, qint64>& p, qint64 key) { return p.first < key; };
    bool held = false;
    for (const qint64 id : *written) {
      const auto it = std::lower_bound(prescriptionOf.begin(), prescriptionOf.end(), id, byAppointment);
      if (it == prescriptionOf.end() || it->first != id) continue;
      prescriptionsTouched.append(it->second);
      held = true;
    }
    const QList<qint64> ids(written->begin(), written->end());
    const QList<Row> rows = rowsOf(dao, since, ids);
    if (written->size() <= kFewWrites) {
      // A few written rows (a move, a status): each pair changes where it
      // stands instead of a pass over the window's every pair. An
      // appointment has one pair, so its place follows from its id alone.
      std::vector<std::pair<qint64, qint64>> fresh;
      for (const Row& row : rows) {
        const auto* id = std::get_if<qint64>(&row.at(0));
        const auto* prescription = std::get_if<qint64>(&row.at(1));
        if (!id || !prescription) continue;
        fresh.emplace_back(*id, *prescription);
        prescriptionsTouched.append(*prescription);
      }
      for (const qint64 id : *written) {
        const auto now = std::find_if(fresh.begin(), fresh.end(), [id](const auto& p) { return p.first == id; });
        const auto it = std::lower_bound(prescriptionOf.begin(), prescriptionOf.end(), id, byAppointment);
        const bool had = it != prescriptionOf.end() && it->first == id;
        if (had && now != fresh.end()) it->second = now->second;
        else if (had) prescriptionOf.erase(it);
        else if (now != fresh.end()) prescriptionOf.insert(it, *now);
      }
      return true;
    }
    if (held) std::erase_if(prescriptionOf, [&](const std::pair<qint64, qint64>& p) { return written->contains(p.first); });
    take(rows);
    return true;
  }
};

}  // namespace


Stream<QList<Prescription>> PrescriptionDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM prescription WHERE patient_id = ?1"), {SqlValue(patientId)});
}

QList<Prescription> PrescriptionDao::findByIds(const QList<qint64>& ids) const {
  QList<qint64> wanted = ids;
  if (ids.size() > idChunkSize(core().connection())) {
    // Chunks must not meet one id twice, or its prescription would come twice.
    wanted.clear();
    QSet<qint64> seen;
    for (qint64 id : ids) {
      if (!seen.contains(id)) {
        seen.insert(id);
        wanted.append(id);
      }
    }
  }
  QList<Prescription> out;
  forEachIdChunk(core().connection(), wanted, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
    out += list(QStringLiteral("SELECT * FROM prescription WHERE id IN (") + placeholders +
                    QStringLiteral(") AND deleted = 0"),
                args);
  });
  return out;
}

QList<Prescription> PrescriptionDao::findInDataWindow(const DateTime& since) const {
  return list(QStringLiteral("SELECT * ") + prescriptionWindowFrom(), {codec::ms(since)});
}

QList<qint64> PrescriptionDao::idsInDataWindow(const DateTime& since) const {
  return idsInFirstColumn(core().select(QStringLiteral("SELECT id ") + prescriptionWindowFrom(), {codec::ms(since)}));
}

Stream<QList<Prescription>> PrescriptionDao::watchInDataWindow(const DateTime& since) const {
  return watchSharedInDataWindow(since).map([](const SharedList<Prescription>& rows) { return valuesOf(rows); });
}

namespace {

// A written prescription can change its own membership; a written
// appointment that of the prescription it is booked on now and of the one
// it was booked on before. The run keeps the prescription of every
// appointment that makes one a member (starting inside the window), so the
// one before is known without reading every id of the window again. The
// same rules for the whole rows and for their digests.
template <class Row>
void followWindowMembership(PatchableQuery<Row>& query, const PrescriptionDao* dao, const DateTime& since) {
  query.readingAll = [dao, since](std::any& state, bool beside) {
    state = beside ? CountedAppointments::noted(*dao) : CountedAppointments::read(*dao, since);
  };
  query.stateBeside = [since](const std::function<Connection()>& open) {
    return CountedAppointments::readBeside(open, since);
  };
  query.affected = [dao, since](const QSet<qint64>& written, const QHash<QString, QSet<qint64>>&,
                                const SharedList<Row>&, std::any& state) -> std::optional<QList<qint64>> {
    auto* counted = std::any_cast<CountedAppointments>(&state);
    if (!counted) return std::nullopt;
    if (!counted->follow(*dao, since)) {
      state = CountedAppointments::read(*dao, since);
      return std::nullopt;
    }
    // The run's appointment writes are the ones `follow` read.
    QList<qint64> out(written.begin(), written.end());
    // Handed on and let go: after a load's writes it names most of the window.
    out += std::exchange(counted->prescriptionsTouched, {});
    return out;
  };
  query.idsAmong = [dao, since](const QList<qint64>& candidates) {
    QList<qint64> out = idsInChunks(dao->core(), QStringLiteral("SELECT id FROM prescription p WHERE id IN ("),
                                    QStringLiteral(") AND (created_at >= ?1 OR date >= ?1 OR activated_at >= ?1 OR "
                                                   "EXISTS (SELECT 1 FROM appointment a WHERE a.prescriptionId = p.id "
                                                   "AND a.start >= ?1))"),
                                    {codec::ms(since)}, candidates);
    std::sort(out.begin(), out.end());
    return out;
  };
}

}  // namespace

Stream<SharedList<Prescription>> PrescriptionDao::watchSharedInDataWindow(const DateTime& since) const {
  const PrescriptionDao* dao = this;
  PatchableQuery<Prescription> query;
  query.all = [dao, since] { return dao->findInDataWindow(since); };
  query.allBeside = [table = &dao->table(), since](const std::function<Connection()>& open) {
    return wholeWindowInParts(*table, open, prescriptionPartCondition(), false, since);
  };
  query.ids = [dao, since] { return dao->idsInDataWindow(since); };
  query.rowsByIds = [dao](const QList<qint64>& ids) { return dao->findByIdsIncludingDeleted(ids); };
  query.idOf = [](const Prescription& p) { return p.id.value_or(0); };
  followWindowMembership(query, dao, since);
  return watchPatchedShared<Prescription>(appDatabase(), std::move(query), QStringLiteral("prescription"),
                                          {QStringLiteral("appointment")});
}

namespace {

// The digests of the rows `sql` gives, each row made into its digest as it
// is read and let go at once: no list of whole rows is ever held.
SharedList<PrescriptionDigest> digestRows(Connection& connection, const QString& sql, const QList<SqlValue>& args,
                                          const PrescriptionDao::Digest& digest) {
  SharedList<PrescriptionDigest>::Builder out;
  detail::forEachMappedRow(prescriptionTable(), connection, sql, args, [&](Prescription&& row) {
    out.append(std::make_shared<const PrescriptionDigest>(digest(row)));
  });
  return out.take();
}

// The window's digests read whole in id ranges side by side, as the whole
// rows are (wholeWindowInParts); each range makes its rows' digests on its
// own reader.
SharedList<PrescriptionDigest> digestWindowInParts(const std::function<Connection()>& open, const DateTime& since,
                                                   const PrescriptionDao::Digest& digest) {
  Connection first = open();
  const QList<Row> bounds = first.query(QStringLiteral("SELECT min(id), max(id) FROM prescription"));
  const auto* low = bounds.isEmpty() ? nullptr : std::get_if<qint64>(&bounds.front().at(0));
  const auto* high = bounds.isEmpty() ? nullptr : std::get_if<qint64>(&bounds.front().at(1));
  if (!low || !high) return {};
  const QString kept = prescriptionsKeepingTheirAppointments(first, since, false);
  const QString sql = QStringLiteral("SELECT * FROM prescription WHERE id >= ?2 AND id <= ?3 AND (") +
                      prescriptionPartCondition() + QStringLiteral(") ORDER BY id");
  const quint64 span = quint64(*high) - quint64(*low);
  const int parts = int(std::clamp<quint64>(span / quint64(kIdsPerWindowPart), 1, kWindowReadParts));
  const quint64 step = span / quint64(parts);
  auto startOf = [&](int part) { return qint64(quint64(*low) + step * quint64(part)); };
  if (parts > 1) releaseFreedHeap();
  std::vector<std::future<SharedList<PrescriptionDigest>>> later;
  for (int part = 1; part < parts; ++part) {
    const qint64 to = part == parts - 1 ? *high : startOf(part + 1) - 1;
    later.push_back(
        std::async(std::launch::async, [open, sql, &digest, args = windowArgs(since, startOf(part), to, kept)] {
          Connection own = open();
          return digestRows(own, sql, args, digest);
        }));
  }
  SharedList<PrescriptionDigest>::Builder rows;
  rows.appendAll(
      digestRows(first, sql, windowArgs(since, *low, parts == 1 ? *high : startOf(1) - 1, kept), digest));
  for (std::future<SharedList<PrescriptionDigest>>& part : later) rows.appendAll(part.get());
  return rows.take();
}

}  // namespace

Stream<SharedList<PrescriptionDigest>> PrescriptionDao::watchDigestsInDataWindow(const DateTime& since,
                                                                                 Digest digest) const {
  const PrescriptionDao* dao = this;
  auto made = std::make_shared<const Digest>(std::move(digest));
  PatchableQuery<PrescriptionDigest> query;
  query.all = [dao, since, made] {
    const SharedList<PrescriptionDigest> rows =
        digestRows(dao->core().connection(), QStringLiteral("SELECT * ") + prescriptionWindowFrom(),
                   {codec::ms(since)}, *made);
    return valuesOf(rows);
  };
  query.allBeside = [since, made](const std::function<Connection()>& open) {
    return digestWindowInParts(open, since, *made);
  };
  query.ids = [dao, since] { return dao->idsInDataWindow(since); };
  query.rowsByIds = [dao, made](const QList<qint64>& ids) {
    QList<PrescriptionDigest> out;
    for (const Prescription& row : dao->findByIdsIncludingDeleted(ids)) out.append((*made)(row));
    return out;
  };
  query.idOf = [](const PrescriptionDigest& p) { return p.id.value_or(0); };
  // Membership follows the appointments as for the whole rows.
  followWindowMembership(query, dao, since);
  return watchPatchedShared<PrescriptionDigest>(appDatabase(), std::move(query), QStringLiteral("prescription"),
                                                {QStringLiteral("appointment")});
}


}  // namespace tolvane::db
