/*
 * Decides whether a write to the recorded working time may go ahead. Both checks take the row
 * before and after the write, only read the database, and either return or throw an ApiError. The
 * right to touch an approved month is settled first, then the search for a duplicate, which
 * compares the written row with the person's other live rows.
 */
#include "rest/WorkingTimeRules.h"

namespace tolvane::backend {

namespace {

struct Person {
  const char* column;
  qint64 id;
};

// The first column holding a usable id wins, so `therapist_id` goes before `user_profile_id` when
// both are set. An id sent as text counts too: "42" gives 42, while "abc" or null moves on to the
// next column.
std::optional<Person> personOf(const Json& row) {
  for (const char* column : {"therapist_id", "user_profile_id"}) {
    const Json v = row.value(column, Json(nullptr));
    if (v.is_number_integer()) return Person{column, v.get<qint64>()};
    if (v.is_string()) {
      bool ok = false;
      const qint64 id = fromStd(v.get<std::string>()).toLongLong(&ok);
      if (ok) return Person{column, id};
    }
  }
  return std::nullopt;
}

bool isDeleted(const Json& row) {
  const Json v = row.value("deleted", Json(false));
  return (v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<qint64>() != 0);
}

// "yyyy-MM-dd" (or a longer timestamp text): the first `length` characters.
QString datePart(const Json& row, const char* column, int length) {
  const Json v = row.value(column, Json(nullptr));
  return v.is_string() ? fromStd(v.get<std::string>()).left(length) : QString();
}

bool isApproved(const Json& row) {
  const Json v = row.value("status", Json(nullptr));
  return v.is_string() && fromStd(v.get<std::string>()).trimmed() == QLatin1String("approved");
}

// 0 stands for a missing row or one without an integer id, such as an insert that has none yet.
qint64 idOf(const Json* row) {
  if (!row) return 0;
  const Json v = row->value("id", Json(nullptr));
  return v.is_number_integer() ? v.get<qint64>() : 0;
}

// The live rows of the person in the table (not the written row itself).
QList<Json> liveRowsOf(SqlDb& db, const QString& table, qint64 office, const Person& person, qint64 ownId) {
  // Table and column names cannot be bound, so they are put into the text; callers here pass fixed
  // names only. Office and person are bound.
  auto st = db.prepare(QStringLiteral("SELECT id, data FROM r_%1 WHERE office = ? AND data ->> '$.%2' = ?")
                           .arg(table, QString::fromLatin1(person.column)));
  st.bindAll({office, person.id});
  QList<Json> out;
  while (st.step()) {
    // Without this an update would collide with its own stored state.
    if (st.int64(0) == ownId) continue;
    auto row = parseJsonText(st.text(1), 2 * kMaxJsonDepth);
    if (row && row->is_object() && !isDeleted(*row)) out << *row;
  }
  return out;
}

[[noreturn]] void duplicate(const QString& what) {
  throw ApiError{409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint"),
                 Json(toStd(what))};
}

[[noreturn]] void adminsOnly(const QString& what) {
  throw ApiError{403, QStringLiteral("42501"), QStringLiteral("Keine Berechtigung: ") + what};
}

bool monthApproved(SqlDb& db, qint64 office, const Person& person, const QString& month) {
  // An own id of 0, because the row being written is an entry and no close is to be left out.
  for (const Json& close : liveRowsOf(db, QStringLiteral("working_time_month_close"), office, person, 0))
    if (datePart(close, "month", 7) == month && isApproved(close)) return true;
  return false;
}

}  // namespace

// Both states are tested, so a day can neither leave nor enter an approved month: moving an entry
// from 2024-03-31 to 2024-04-01 looks up "2024-03" and "2024-04". A deletion is tested through its
// old state.
void checkWorkingTimeEntry(SqlDb& db, qint64 office, const Json* old, const Json* row, bool admin) {
  // An approved month is closed: its days change only by an administrator.
  if (!admin)
    for (const Json* r : {old, row})
      if (r)
        if (const auto person = personOf(*r); person && monthApproved(db, office, *person, datePart(*r, "work_date", 7)))
          adminsOnly(QStringLiteral("der Monat ist freigegeben; nur ein Administrator ändert seine Tage."));
  // A removed or deleted row occupies no day, and one that names no person has nothing to collide
  // with.
  if (!row || isDeleted(*row)) return;
  const auto person = personOf(*row);
  if (!person) return;
  const QString day = datePart(*row, "work_date", 10);
  for (const Json& other : liveRowsOf(db, QStringLiteral("working_time_entry"), office, *person, idOf(row ? row : old)))
    if (datePart(other, "work_date", 10) == day)
      duplicate(QStringLiteral("Key (%1, work_date)=(%2, %3) already exists.")
                    .arg(QString::fromLatin1(person->column)).arg(person->id).arg(day));
}

void checkWorkingTimeMonthClose(SqlDb& db, qint64 office, const Json* old, const Json* row, bool admin) {
  // Testing both states covers granting an approval as well as withdrawing, editing or deleting
  // one.
  if (!admin && ((old && isApproved(*old)) || (row && isApproved(*row))))
    adminsOnly(QStringLiteral("nur ein Administrator gibt einen Monat frei oder ändert einen freigegebenen."));
  if (!row || isDeleted(*row)) return;
  const auto person = personOf(*row);
  if (!person) return;
  const QString month = datePart(*row, "month", 7);
  for (const Json& other : liveRowsOf(db, QStringLiteral("working_time_month_close"), office, *person, idOf(row ? row : old)))
    if (datePart(other, "month", 7) == month)
      duplicate(QStringLiteral("Key (%1, month)=(%2, %3) already exists.")
                    .arg(QString::fromLatin1(person->column)).arg(person->id).arg(month));
}

}  // namespace tolvane::backend
