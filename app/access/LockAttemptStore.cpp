/*
 * Turns wrong PINs into per-person records and keeps them as one JSON object in a preference. The
 * functions chain: load gives the map, nextLockAttemptInfo makes the new entry for one of the
 * keys, and save writes the whole map back. Since save replaces everything, a map that was not
 * loaded first would drop the other people's records. Reading is tolerant: a bad entry is skipped
 * and the others stay.
 */
#include "access/LockAttemptStore.h"

#include "core/Json.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tolvane::access {

// load and save use this class's constant while clearAll goes through the shell; the build stops
// if the two keys drift apart.
static_assert(std::string_view(LockAttemptStore::kPreferenceKey) == std::string_view(shell::kLockAttemptInfosKey));

QString accountAttemptKey() { return QStringLiteral("authenticated_user"); }
QString localUserAttemptKey(qint64 userId) { return QStringLiteral("user_profile_") + QString::number(userId); }
QString therapistAttemptKey(qint64 therapistId) { return QStringLiteral("therapist_") + QString::number(therapistId); }

std::optional<std::chrono::seconds> lockCooldownAfter(int failedCount) {
  if (failedCount < 2) return std::nullopt;
  // The fifth wrong PIN gives 20 << 3 = 160 s. The shift is capped at 7 so that a large count
  // cannot shift past the integer's width.
  return std::chrono::seconds(20LL << std::min(failedCount - 2, 7));
}

LockAttemptInfo nextLockAttemptInfo(const std::optional<LockAttemptInfo>& previous, const DateTime& now) {
  // Built fresh, so an earlier cooldown is not carried over: a previous count of 3 becomes 4 and
  // waits 80 s from now.
  LockAttemptInfo next;
  next.failedCount = (previous ? previous->failedCount : 0) + 1;
  if (const auto cooldown = lockCooldownAfter(next.failedCount)) next.cooldownUntil = now.addSeconds(cooldown->count());
  return next;
}

namespace {
// A member that is a JSON integer a qint64 holds.
std::optional<qint64> integerOf(const Json& record, const char* member) {
  const auto it = record.find(member);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  // get<qint64> would wrap such a value: 18446744073709551615 would turn into -1.
  if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
    return std::nullopt;
  return it->get<qint64>();
}
}  // namespace

LockAttemptInfos LockAttemptStore::load() const {
  LockAttemptInfos infos;
  const std::optional<QString> text = preferences_.text(QString::fromLatin1(kPreferenceKey));
  if (!text || text->isEmpty()) return infos;
  const std::optional<Json> parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return infos;
  for (const auto& [key, value] : parsed->items()) {
    if (!value.is_object()) continue;
    const std::optional<qint64> count = integerOf(value, "failed_count");
    // The upper bound comes before the narrowing to int below, where 4294967297 would otherwise
    // turn into 1.
    if (!count || *count <= 0 || *count > std::numeric_limits<int>::max()) continue;
    LockAttemptInfo info;
    info.failedCount = int(*count);
    if (const auto until = integerOf(value, "cooldown_until"))
      info.cooldownUntil = DateTime::fromMillisecondsSinceEpoch(*until);
    infos.insert(QString::fromStdString(key), info);
  }
  return infos;
}

void LockAttemptStore::save(const LockAttemptInfos& infos) {
  if (infos.isEmpty()) {
    preferences_.remove(QString::fromLatin1(kPreferenceKey));
    return;
  }
  Json doc = Json::object();
  for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
    Json record = Json::object();
    record["failed_count"] = it->failedCount;
    if (it->cooldownUntil) record["cooldown_until"] = it->cooldownUntil->millisecondsSinceEpoch();
    doc[it.key().toStdString()] = record;
  }
  preferences_.setText(QString::fromLatin1(kPreferenceKey), jsonText(doc));
}

void LockAttemptStore::clearAll() { shell::clearLockAttemptRecords(&preferences_); }

StateHolder<int>& LockAttemptStore::resetCounter() { return shell::lockAttemptChangeCounter(); }

}  // namespace tolvane::access
