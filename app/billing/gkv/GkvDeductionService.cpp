/*
 * Reads and writes the deductions through queries on one backend table, each built from the client
 * at the time of the call. `loadByRun` groups what `loadAll` answers, and `add` validates before
 * it sends anything. `remove` only sets a mark, which `loadAll` then filters out. Failures reach
 * the caller as exceptions.
 */
#include "billing/gkv/GkvDeductionService.h"

#include "data/client/BackendClient.h"

namespace tolvane {

namespace {

const QString kTable = QString::fromLatin1(GkvDeduction::kTable);

// The client is held weakly, so a call made after its end throws here instead of using a null
// pointer.
BackendClient& clientOf(const QPointer<BackendClient>& client) {
  if (!client) throw std::runtime_error("kein Backend");
  return *client;
}

}  // namespace

// Without a clock of the caller's, the current time is used; `now_` is therefore callable in
// either case.
GkvDeductionService::GkvDeductionService(QPointer<BackendClient> client, std::function<qint64()> currentOfficeId,
                                         std::function<DateTime()> now)
    : client_(std::move(client)),
      currentOfficeId_(std::move(currentOfficeId)),
      now_(now ? std::move(now) : [] { return DateTime::now(); }) {}

QCoro::Task<QList<GkvDeduction>> GkvDeductionService::loadAll() {
  const PostgrestQuery query = clientOf(client_)
                                   .from(kTable)
                                   .select()
                                   .eq(QStringLiteral("deleted"), false)
                                   .order(QStringLiteral("created_at"), SortOrder::Desc, Nulls::Last);
  const Json rows = co_await query.execute();
  QList<GkvDeduction> deductions;
  if (!rows.is_array()) throw std::runtime_error("gkv_billing_deduction: die Antwort ist keine Liste");
  for (const Json& row : rows) {
    GkvDeduction d = GkvDeduction::fromJson(row);
    // Repeats the query's filter on the parsed row, so a deleted one is not listed even if the
    // answer contains it.
    if (!d.deleted) deductions.append(std::move(d));
  }
  co_return deductions;
}

QCoro::Task<QHash<qint64, QList<GkvDeduction>>> GkvDeductionService::loadByRun() {
  const QList<GkvDeduction> all = co_await loadAll();
  QHash<qint64, QList<GkvDeduction>> byRun;
  // Appending in the order of `loadAll` keeps each run's list newest first.
  for (const GkvDeduction& d : all) byRun[d.runId].append(d);
  co_return byRun;
}

QCoro::Task<GkvDeduction> GkvDeductionService::add(GkvBillingRun run, std::optional<GkvDeductionCandidate> candidate,
                                                   std::optional<qint64> amountCents, QString reason,
                                                   QList<GkvDeduction> existing) {
  // Must stay ahead of the assignments below: `candidate` and `amountCents` are dereferenced there
  // without a further test. `existing` is taken as the caller passes it and is not loaded here.
  if (const auto problem = validateDeduction(amountCents, candidate, existing, reason))
    throw GkvDeductionException(*problem);
  if (!run.id) throw GkvDeductionException(QStringLiteral("Der Abrechnungslauf ist unbekannt."));
  GkvDeduction d;
  d.officeId = currentOfficeId_();
  d.runId = *run.id;
  d.prescriptionId = candidate->prescriptionId;
  d.amountCents = *amountCents;
  d.reason = reason.trimmed();
  d.createdAt = now_();
  d.deleted = false;
  // Asks for the inserted row back as a single object, so the caller gets the deduction as stored,
  // not the local `d`.
  const PostgrestQuery query = clientOf(client_).from(kTable).insert(d.toJson()).select().single();
  const Json stored = co_await query.execute();
  co_return GkvDeduction::fromJson(stored);
}

QCoro::Task<void> GkvDeductionService::remove(GkvDeduction deduction) {
  if (!deduction.id) co_return;
  // Built before the await: GCC 12 cannot keep an initializer list's array
  // across a suspension inside the awaited expression.
  Json fields = Json::object();
  fields["deleted"] = true;
  // Sent in UTC, so the stored time does not depend on the computer's time zone.
  fields["updated_at"] = toStd(now_().toUtc().toIso8601String());
  const PostgrestQuery query = clientOf(client_).from(kTable).update(std::move(fields)).eq(QStringLiteral("id"), *deduction.id);
  co_await query.execute();
}

}  // namespace tolvane
