/*
 * Two calls for a signed-in user of a practice: one empties a demo practice and makes it the
 * practice's own, the other stores a patient's feedback text. Both check the caller and the
 * request before they write anything. Emptying first collects the ids of the practice's rows table
 * by table, deletes them in repeated passes until none is left or a pass gets nowhere, then
 * removes the files and changes the office row last. Feedback passes a counter that is created at
 * installation and shared by later calls.
 */
#include "functions/demo/DemoFunctions.h"

#include "auth/RateLimits.h"
#include "core/Log.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/Tables.h"

#include <QDateTime>
#include <QSet>

#include <memory>

namespace tolvane::backend {

namespace {

using namespace functionargs;

// What stays when a practice leaves the demo: the practice row, its people
// and their devices.
bool keptOnLeaving(const QString& table) {
  static const QSet<QString> kept{QStringLiteral("office"), QStringLiteral("user_profile"),
                                  QStringLiteral("office_invitation"), QStringLiteral("office_device")};
  return kept.contains(table);
}

// Tables of another ownership are left alone. A new table with ownership Practice or Child is
// emptied too, unless `keptOnLeaving` names it.
bool isPracticeData(const TableDesc& t) {
  return (t.ownership == Ownership::Practice || t.ownership == Ownership::Child) && !keptOnLeaving(t.name);
}

// The ids of a table's rows that belong to the practice, read by the
// practice (other practices' rows are never read).
QList<qint64> rowsOfPractice(Engine& engine, const TableDesc& t, qint64 office) {
  QList<qint64> ids;
  for (const Json& row : engine.serviceRowsOfOffice(t.name, office))
    if (row.contains("id") && row["id"].is_number_integer()) ids << row["id"].get<qint64>();
  return ids;
}

// The start mode guards against a second run: once it reads "own", a repeated call ends at 409
// before a row is touched.
HttpReply leaveDemoPractice(Engine& engine, const std::function<int(qint64)>& removeFiles, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User || !call.caller.officeId) return adminRequired();
  const qint64 office = *call.caller.officeId;
  if (!engine.isAdminOf(call.caller, office)) return adminRequired();
  if (textOf(call.body, "confirm") != QLatin1String(kLeaveDemoConfirmWord))
    return refused(400, "confirmation_required", "Das Bestätigungswort fehlt.");
  const Json officeRow = engine.serviceRow(QStringLiteral("office"), office);
  if (textOf(officeRow, "start_mode") != QLatin1String("demo"))
    return refused(409, "not_demo", "Das ist nicht die Demo-Praxis.");

  // Rows are deleted one by one so that other devices learn each deletion.
  // A row still referenced by another table waits for the next pass: the
  // tables' order names parents before most of their children, not all.
  QHash<QString, QList<qint64>> remaining;
  for (const TableDesc& t : tableDescriptions())
    if (isPracticeData(t)) {
      const QList<qint64> ids = rowsOfPractice(engine, t, office);
      if (!ids.isEmpty()) remaining.insert(t.name, ids);
    }
  QHash<QString, QString> lastErrors;
  bool progress = true;
  // A pass that deletes nothing ends the loop, so rows that can't be deleted don't keep it
  // running. If a row of A refers to one of B and B is tried first, pass one deletes only A's row
  // and pass two B's.
  while (!remaining.isEmpty() && progress) {
    progress = false;
    const QList<TableDesc>& tables = tableDescriptions();
    // Walked backwards, so that most children go before the parents they refer to.
    for (auto t = tables.crbegin(); t != tables.crend(); ++t) {
      auto it = remaining.find(t->name);
      if (it == remaining.end()) continue;
      QList<qint64> left;
      for (const qint64 id : *it) {
        try {
          engine.serviceDelete(t->name, id, call.actor);
          progress = true;
        } catch (const std::exception& e) {
          // One failed row doesn't stop the others. The error text is kept per table and
          // overwritten, so `failed` shows the latest one.
          left << id;
          lastErrors.insert(t->name, QString::fromUtf8(e.what()));
        }
      }
      if (left.isEmpty())
        remaining.erase(it);
      else
        *it = left;
    }
  }
  Json failed = Json::object();
  for (auto it = remaining.cbegin(); it != remaining.cend(); ++it)
    failed[toStd(it.key())] = toStd(lastErrors.value(it.key()));
  const int filesLeft = removeFiles ? removeFiles(office) : 0;
  if (filesLeft > 0) failed["storage"] = filesLeft;
  // Runs even when `failed` has entries: the answer stays ok and names what was left.
  engine.serviceUpdate(QStringLiteral("office"), office,
                       Json{{"start_mode", "own"}, {"onboarding_completed_at", nullptr}}, call.actor);
  log(QStringLiteral("🗑️ local backend: practice %1 left the demo").arg(office));
  return ok(Json{{"ok", true}, {"failed", failed}});
}

HttpReply submitReviewFeedback(Engine& engine, RateCounter& submitted, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
    return refused(403, "forbidden", "Das kann nur ein Benutzer dieser Praxis.");
  const auto office = idOf(call.body, "office_id");
  if (!office || *office != *call.caller.officeId)
    return refused(403, "forbidden", "Das kann nur ein Benutzer dieser Praxis.");
  const QString message = textOf(call.body, "message").trimmed();
  if (message.isEmpty() || message.size() > kReviewFeedbackLimit)
    return refused(400, "invalid_message", "Die Nachricht muss 1 bis 4000 Zeichen lang sein.");
  const QString key = QString::number(*office);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Checked before this text is added: with 20 counted in the window the 21st is refused, and a
  // refused one isn't counted.
  if (submitted.count(key, now, kReviewFeedbackWindowMs) >= kReviewFeedbackPerWindow)
    return refused(429, "over_request_rate_limit", "Zu viele Rückmeldungen in kurzer Zeit. Bitte später noch einmal versuchen.");
  // Counted before the insert, so a text whose insert throws still uses up one of the 20.
  submitted.add(key, now, kReviewFeedbackWindowMs);
  const Json stored = engine.serviceInsert(
      QStringLiteral("patient_review_feedback"),
      Json{{"office_id", *office},
           {"message", toStd(message)},
           {"created_at", toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))}},
      call.actor);
  return ok(Json{{"ok", true}, {"id", stored["id"]}});
}

}  // namespace

void installDemoFunctions(FunctionRegistry& functions, Engine& engine, std::function<int(qint64 office)> removeFiles) {
  Engine* e = &engine;
  functions.add(QStringLiteral("leave_demo_practice"),
                FunctionEntry{[e, removeFiles](const FunctionCall& c) { return leaveDemoPractice(*e, removeFiles, c); }});
  // Held by a shared pointer: the counter outlives this function, and copies of the handler use
  // the same one.
  auto submitted = std::make_shared<RateCounter>();
  // Several processes on one PostgreSQL database count together.
  if (!engine.db().isSqlite()) submitted->shareThrough(engine.db(), QStringLiteral("review_feedback"));
  functions.add(QStringLiteral("submit_patient_review_feedback"), FunctionEntry{[e, submitted](const FunctionCall& c) {
                  return submitReviewFeedback(*e, *submitted, c);
                }});
}

}  // namespace tolvane::backend
