/*
 * Supplies a fee catalogue from two sources and can replace the shared one on the server. Loading
 * reads the built-in file first, then the server's table, and lays the shared entries over the
 * built-in ones; if the server cannot be read, the built-in list is returned alone. Importing goes
 * the other way and sends a list of entries to a server function.
 */
#include "data/repositories/HeilpraktikerCatalogue.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"

#include <QFile>
#include <QPointer>

#include <stdexcept>

namespace tolvane {

QList<HeilpraktikerCatalogEntry> readHeilpraktikerCatalogFile(const QString& path) {
  QFile file(path);
  QList<HeilpraktikerCatalogEntry> out;
  if (!file.open(QIODevice::ReadOnly)) {
    log(QStringLiteral("❌ Gebührenkatalog nicht lesbar: ") + path);
    return out;
  }
  // With exceptions switched off, broken JSON gives a discarded value. That is no object, so it
  // ends in the same branch as a file without positions, with an empty list.
  const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
  const Json positions = doc.is_object() ? doc.value("positions", Json()) : Json();
  if (!positions.is_array()) {
    log(QStringLiteral("❌ Gebührenkatalog ohne Positionen: ") + path);
    return out;
  }
  for (const Json& row : positions) out << HeilpraktikerCatalogEntry::fromJson(row);
  return out;
}

QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadHeilpraktikerCatalog(BackendClient& client, QString builtInPath) {
  const QList<HeilpraktikerCatalogEntry> builtIn = readHeilpraktikerCatalogFile(builtInPath);
  QPointer<BackendClient> guard(&client);
  QList<HeilpraktikerCatalogEntry> shared;
  try {
    const PostgrestQuery query = client.from(QStringLiteral("default_heilpraktiker_service"))
                                     .select(QStringLiteral("type,code,name,short_name,price_min_cents,price_max_cents"))
                                     .eq(QStringLiteral("deleted"), false);
    QCoro::Task<Json> reading = query.execute();
    const Json rows = co_await std::move(reading);
    // Caught just below, so an answer of the wrong shape leads to the built-in list like a failed
    // request.
    if (!rows.is_array()) throw std::runtime_error("answer is no list");
    for (const Json& row : rows) shared << HeilpraktikerCatalogEntry::fromJson(row);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ load default_heilpraktiker_service failed: ") + QString::fromUtf8(e.what()));
    co_return builtIn;
  }
  co_return overlayHeilpraktikerCatalog(builtIn, shared);
}

// Unlike loading, this lets a failed call throw to the caller. The count comes from the server's
// `inserted` list, not from `entries`; an answer without that list counts as 0.
QCoro::Task<qsizetype> importHeilpraktikerCatalogue(BackendClient& client, QList<HeilpraktikerCatalogEntry> entries) {
  QCoro::Task<Json> calling = client.rpc(QStringLiteral("replace_practice_catalogue"),
                                         Json{{"p_table", "default_heilpraktiker_service"}, {"p_rows", feeCatalogueRows(entries)}});
  const Json answer = co_await std::move(calling);
  const Json inserted = answer.is_object() ? answer.value("inserted", Json::array()) : Json::array();
  log(QStringLiteral("✅ default_heilpraktiker_service: %1 Positionen importiert").arg(inserted.size()));
  co_return qsizetype(inserted.size());
}

}  // namespace tolvane
