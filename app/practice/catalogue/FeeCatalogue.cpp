#include "practice/catalogue/FeeCatalogue.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "ui/theme/Assets.h"

#include <QFile>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tolvane::practice {

namespace {

QString textOf(const Json& row, const char* key) {
  const Json v = row.is_object() ? row.value(key, Json()) : Json();
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

qint64 centsOf(const Json& row, const char* key) {
  const Json v = row.is_object() ? row.value(key, Json()) : Json();
  return v.is_number() ? qint64(std::trunc(v.get<double>())) : 0;
}

int codePart(const QString& part) {
  bool ok = false;
  const int n = part.toInt(&ok);
  return ok ? n : 0;
}

}  // namespace

HeilpraktikerCatalogEntry HeilpraktikerCatalogEntry::fromJson(const Json& row) {
  HeilpraktikerCatalogEntry e;
  e.type = textOf(row, "type");
  e.code = textOf(row, "code");
  e.name = textOf(row, "name");
  const Json shortName = row.is_object() ? row.value("short_name", Json()) : Json();
  if (shortName.is_string()) e.shortName = QString::fromStdString(shortName.get<std::string>());
  e.priceMinCents = centsOf(row, "price_min_cents");
  e.priceMaxCents = centsOf(row, "price_max_cents");
  return e;
}

QString positionKey(const QString& type, const QString& code) { return type + QLatin1Char('|') + code; }

QList<HeilpraktikerCatalogEntry> readHeilpraktikerCatalogFile(const QString& path) {
  QFile file(path);
  QList<HeilpraktikerCatalogEntry> out;
  if (!file.open(QIODevice::ReadOnly)) {
    log(QStringLiteral("❌ Gebührenkatalog nicht lesbar: ") + path);
    return out;
  }
  const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
  const Json positions = doc.is_object() ? doc.value("positions", Json()) : Json();
  if (!positions.is_array()) {
    log(QStringLiteral("❌ Gebührenkatalog ohne Positionen: ") + path);
    return out;
  }
  for (const Json& row : positions) out << HeilpraktikerCatalogEntry::fromJson(row);
  return out;
}

QList<HeilpraktikerCatalogEntry> overlayHeilpraktikerCatalog(const QList<HeilpraktikerCatalogEntry>& builtIn,
                                                             const QList<HeilpraktikerCatalogEntry>& shared) {
  QList<HeilpraktikerCatalogEntry> out = builtIn;
  QHash<QString, qsizetype> at;
  for (qsizetype i = 0; i < out.size(); ++i) at.insert(positionKey(out[i].type, out[i].code), i);
  for (const HeilpraktikerCatalogEntry& e : shared) {
    if (e.type.isEmpty() || e.code.isEmpty()) continue;
    const QString key = positionKey(e.type, e.code);
    if (const auto it = at.constFind(key); it != at.constEnd()) {
      out[*it] = e;
    } else {
      at.insert(key, out.size());
      out << e;
    }
  }
  return out;
}

QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadHeilpraktikerCatalog(BackendClient& client, QString path) {
  const QList<HeilpraktikerCatalogEntry> builtIn = readHeilpraktikerCatalogFile(
      path.isEmpty() ? ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")) : path);
  QPointer<BackendClient> guard(&client);
  QList<HeilpraktikerCatalogEntry> shared;
  try {
    const PostgrestQuery query = client.from(QStringLiteral("default_heilpraktiker_service"))
                                     .select(QStringLiteral("type,code,name,short_name,price_min_cents,price_max_cents"))
                                     .eq(QStringLiteral("deleted"), false);
    QCoro::Task<Json> reading = query.execute();
    const Json rows = co_await std::move(reading);
    if (!rows.is_array()) throw std::runtime_error("answer is no list");
    for (const Json& row : rows) shared << HeilpraktikerCatalogEntry::fromJson(row);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ load default_heilpraktiker_service failed: ") + QString::fromUtf8(e.what()));
    co_return builtIn;
  }
  co_return overlayHeilpraktikerCatalog(builtIn, shared);
}

int compareCodes(const QString& a, const QString& b) {
  const QStringList pa = a.split(QLatin1Char('.'));
  const QStringList pb = b.split(QLatin1Char('.'));
  const qsizetype n = std::min(pa.size(), pb.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int x = codePart(pa[i]);
    const int y = codePart(pb[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

QList<HeilpraktikerCatalogEntry> visibleFeeEntries(const QList<HeilpraktikerCatalogEntry>& catalog, const QString& query,
                                                   const QSet<QString>& scheduleFilter) {
  const QString q = query.trimmed().toLower();
  QList<HeilpraktikerCatalogEntry> out;
  for (const HeilpraktikerCatalogEntry& e : catalog) {
    if (!scheduleFilter.isEmpty() && !scheduleFilter.contains(e.type)) continue;
    if (!q.isEmpty() && !e.name.toLower().contains(q) && !e.code.toLower().contains(q) && !e.type.toLower().contains(q) &&
        !e.shortName.value_or(QString()).toLower().contains(q))
      continue;
    out << e;
  }
  std::stable_sort(out.begin(), out.end(), [](const HeilpraktikerCatalogEntry& x, const HeilpraktikerCatalogEntry& y) {
    const int rx = x.type == kGebuehSchedule ? 0 : 1;
    const int ry = y.type == kGebuehSchedule ? 0 : 1;
    if (rx != ry) return rx < ry;
    return compareCodes(x.code, y.code) < 0;
  });
  return out;
}

QList<HeilpraktikerServiceBlock> visibleServiceBlocks(const QList<HeilpraktikerServiceBlock>& blocks, const QString& query) {
  const QString q = query.trimmed().toLower();
  QList<HeilpraktikerServiceBlock> out;
  for (const HeilpraktikerServiceBlock& b : blocks)
    if (b.id && (q.isEmpty() || b.name.toLower().contains(q))) out << b;
  std::stable_sort(out.begin(), out.end(), [](const HeilpraktikerServiceBlock& x, const HeilpraktikerServiceBlock& y) {
    return x.name.toLower() < y.name.toLower();
  });
  return out;
}

}  // namespace tolvane::practice
