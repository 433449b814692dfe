/*
 * Adds the name history to a patient write and decides whether a locality lookup is due. Both name
 * paths meet in appendPreviousNameEntry: the map version puts the update's names into a copy of
 * the stored patient, has that function build the list and copies the result into the map. The
 * stored patient must therefore be the state from before the write.
 */
#include "model/PreviousNames.h"

#include "model/DomainRules.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

Json entriesOf(const Patient& stored, const DateTime& now) {
  Json list = Json::array();
  for (const PreviousNameEntry& e : previousNameEntries(stored)) {
    list.push_back(Json{{"first_name", toStd(e.firstName)},
                        {"last_name", toStd(e.lastName)},
                        {"changed_at", e.changedAt ? Json(toStd(e.changedAt->toUtc().toIso8601String())) : Json()}});
  }
  // The outgoing name goes last, which keeps the list oldest first.
  list.push_back(Json{{"first_name", toStd(stored.firstName)},
                      {"last_name", toStd(stored.lastName)},
                      {"changed_at", toStd(now.toUtc().toIso8601String())}});
  return list;
}

QString textOr(const Json& update, const char* key, const QString& fallback) {
  // A key that is missing, null or not a string counts as no change to that name.
  const auto it = update.find(key);
  if (it == update.end() || !it->is_string()) return fallback;
  return fromStd(it->get_ref<const std::string&>()).trimmed();
}

}  // namespace

Patient appendPreviousNameEntry(const Patient& updated, const Patient& stored, const DateTime& now) {
  if (updated.firstName.trimmed() == stored.firstName.trimmed() &&
      updated.lastName.trimmed() == stored.lastName.trimmed())
    return updated;
  Patient out = updated;
  out.previousNames = fromStd(entriesOf(stored, now).dump());
  return out;
}

Json addPreviousNamesToUpdate(const Patient& stored, const Json& update, const DateTime& now) {
  const QString first = textOr(update, "first_name", stored.firstName);
  const QString last = textOr(update, "last_name", stored.lastName);
  if (first == stored.firstName.trimmed() && last == stored.lastName.trimmed()) return update;
  Patient renamed = stored;
  renamed.firstName = first;
  renamed.lastName = last;
  const Patient withEntry = appendPreviousNameEntry(renamed, stored, now);
  Json out = update;
  const std::optional<Json> list =
      withEntry.previousNames ? parseJsonText(*withEntry.previousNames) : std::optional<Json>();
  // Replaces any list the caller put into the update, so the stored history wins.
  out["previous_names"] = list && list->is_array() ? *list : Json::array();
  return out;
}

bool needsLocalityLookup(const Patient* stored, const std::optional<QString>& code) {
  static const QRegularExpression postalCode(QStringLiteral("^\\d{5}$"));
  const QString trimmed = code.value_or(QString()).trimmed();
  if (!postalCode.match(trimmed).hasMatch()) return false;
  if (!stored) return true;
  // A stored "10115" with a blank locality still asks again; with a locality filled in it does
  // not.
  return !(stored->zip.value_or(QString()).trimmed() == trimmed && !stored->location.value_or(QString()).trimmed().isEmpty());
}

}  // namespace tolvane
