/*
 * Refuses a write that would leave two live forms sharing a kind and a default appointment type.
 * The stored forms of the practice are read and parsed one by one and compared with the row to be
 * stored; the first match throws, and a plain return lets the write go on.
 */
#include "rest/FormRules.h"

namespace tolvane::backend {

namespace {

// Takes true or a non-zero integer as deleted; an absent, null or text value means live. The row
// must be a JSON object, because value() throws on other types.
bool isDeleted(const Json& row) {
  const Json v = row.value("deleted", Json(false));
  return (v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<qint64>() != 0);
}

QString trimmedText(const Json& row, const char* column) {
  const Json v = row.value(column, Json(nullptr));
  return v.is_string() ? fromStd(v.get<std::string>()).trimmed() : QString();
}

// A form without a kind is an anamnesis form, as the clients read it.
QString kindOf(const Json& row) {
  const QString kind = trimmedText(row, "form_kind");
  return kind.isEmpty() ? QStringLiteral("anamnesis") : kind;
}

qint64 idOf(const Json* row) {
  if (!row) return 0;
  const Json v = row->value("id", Json(nullptr));
  return v.is_number_integer() ? v.get<qint64>() : 0;
}

}  // namespace

void checkAnamnesisFormDefaultUnique(SqlDb& db, qint64 office, const Json* old, const Json* row) {
  if (!row || isDeleted(*row)) return;
  const QString type = trimmedText(*row, "default_for_type");
  if (type.isEmpty()) return;
  const QString kind = kindOf(*row);
  // An update whose row carries no id falls back on the stored row's; 0 means neither has one, and
  // then no form is skipped below.
  const qint64 ownId = idOf(row) ? idOf(row) : idOf(old);
  auto st = db.prepare(QStringLiteral("SELECT id, data FROM r_anamnesis_form WHERE office = ?"));
  st.bindAll({office});
  while (st.step()) {
    // Without this, saving a form that already holds the default would clash with its own stored
    // copy.
    if (ownId && st.int64(0) == ownId) continue;
    const auto other = parseJsonText(st.text(1), 2 * kMaxJsonDepth);
    if (!other || !other->is_object() || isDeleted(*other)) continue;
    if (trimmedText(*other, "default_for_type") != type || kindOf(*other) != kind) continue;
    throw ApiError{409, QStringLiteral("23505"),
                   QStringLiteral("duplicate key value violates unique constraint \"anamnesis_form_default_key\""),
                   Json(toStd(QStringLiteral("Key (office_id, form_kind, default_for_type)=(%1, %2, %3) already exists.")
                                  .arg(office)
                                  .arg(kind, type)))};
  }
}

}  // namespace tolvane::backend
