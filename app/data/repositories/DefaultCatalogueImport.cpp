/*
 * Both imports turn the names of the passed treatments into a set of keys, walk their candidates
 * one by one and await each add before the next. A key enters the set only once its row is stored,
 * so a name that occurs twice among the candidates is added once. The passed list is a snapshot:
 * rows stored elsewhere while an add is awaited are not noticed here.
 */
#include "data/repositories/DefaultCatalogueImport.h"

#include "core/JsonRead.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"

#include <QSet>

namespace tolvane {

namespace {

const QString kDefaultTreatmentTable = QStringLiteral("default_treatment");

// The live rows of the catalogue in the backend's order.
QCoro::Task<Json> readDefaultTreatmentRows(BackendClient& client, QString columns) {
  co_return co_await client.from(kDefaultTreatmentTable).select(columns).eq(QStringLiteral("deleted"), false).execute();
}

}  // namespace

QCoro::Task<int> importDefaultTreatmentCatalogue(EntityRepository& repository, QList<Treatment> treatments,
                                                 qint64 officeId) {
  const Json rows = co_await readDefaultTreatmentRows(
      repository.client(),
      QStringLiteral("name,short_name,duration,duration_private,price_cents,without_therapist,patient_bookable,"
                     "position_number,gkv_co_payment_cents,bg_position_number"));
  if (!rows.is_array() || rows.empty()) co_return 0;
  QSet<QString> present;
  for (const Treatment& t : treatments)
    if (!t.deleted) present.insert(treatmentNameKey(t.name));
  int added = 0;
  for (const Json& row : rows) {
    // A row that yields no treatment is passed over without ending the import.
    const std::optional<Treatment> treatment = treatmentFromDefaultRow(row, officeId);
    if (!treatment) continue;
    const QString key = treatmentNameKey(treatment->name);
    if (present.contains(key)) continue;
    const std::optional<Treatment> stored = co_await repository.add(*treatment);
    if (!stored) continue;  // a later row of the same name may be tried again
    present.insert(key);
    ++added;
  }
  co_return added;
}

QCoro::Task<int> importSportTherapyDefaults(EntityRepository& repository, qint64 officeId,
                                            QList<Treatment> treatments) {
  // Only active sport treatments block a name. A physiotherapy treatment of the same name must
  // not, since it is the very row the copy is made from.
  QSet<QString> present;
  for (const Treatment& t : treatments)
    if (isActiveSportTreatment(t)) present.insert(treatmentNameKey(t.name));
  // The coroutine below changes this counter and the set by reference, so each call has to be
  // awaited before the next one starts.
  int added = 0;
  // One sport therapy of that name unless the practice has one.
  const auto addIfNew = ownedCoroutine([&](QString name, std::optional<QString> shortName, qint64 duration,
                            qint64 priceCents) -> QCoro::Task<void> {
    // Trimmed before the key is made, so that the stored name and the key agree; a name of blanks
    // ends up empty and is dropped.
    name = name.trimmed();
    const QString key = treatmentNameKey(name);
    if (name.isEmpty() || present.contains(key)) co_return;
    NewTreatmentFields f;
    f.name = name;
    f.shortName = std::move(shortName);
    f.duration = duration;
    f.officeId = officeId;
    f.priceCents = priceCents;
    f.therapyType = QStringLiteral("sporttherapie");
    const std::optional<Treatment> stored = co_await repository.add(newTreatment(f));
    if (!stored) co_return;
    present.insert(key);
    ++added;
  });
  for (const Treatment& t : treatments)
    if (isSportTherapyCandidate(t)) co_await addIfNew(t.name, t.shortName, t.duration, t.priceCents);
  // A repeated run whose copies all exist leaves the counter at 0 and therefore goes on to the
  // catalogue.
  if (added > 0) co_return added;

  const Json rows = co_await readDefaultTreatmentRows(repository.client(), QStringLiteral("name,short_name,duration,price_cents"));
  if (!rows.is_array()) co_return added;
  for (const Json& row : rows) {
    const RowReader r(row, kDefaultTreatmentTable);
    const QString name = r.text("name").trimmed();
    const std::optional<QString> shortName = r.textOrNull("short_name");
    if (!looksLikeSportTherapy(name, shortName)) continue;
    co_await addIfNew(name, shortName, r.int3("duration", 30), r.int3("price_cents", 0));
  }
  co_return added;
}

}  // namespace tolvane
