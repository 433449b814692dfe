/*
 * Turns fee positions from JSON rows or an imported table into catalogue entries, merges them,
 * writes them back as rows, and filters and sorts them for the pickers. Overlay and import both
 * identify a position by feePositionKey over type and code, the first to replace an entry, the
 * second to refuse a repeat. JSON reading is lenient and fills gaps with empty texts and zeros,
 * while the table import is strict and yields entries only if no error was found. Code order comes
 * from the numeric parts of a code, which the position picker works out once per entry before it
 * sorts. Nothing here keeps state between calls.
 */
#include "model/FeeCatalogue.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {

namespace {

QString feeTextOf(const Json& row, const char* key) {
  // The object test comes first because value() throws on JSON that is not an object; such a row
  // reads as empty text.
  const Json v = row.is_object() ? row.value(key, Json()) : Json();
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Fractions are cut towards zero, so 1250.9 gives 1250. A number stored as text counts as missing
// and gives 0.
qint64 centsOf(const Json& row, const char* key) {
  const Json v = row.is_object() ? row.value(key, Json()) : Json();
  return v.is_number() ? qint64(std::trunc(v.get<double>())) : 0;
}

}  // namespace

HeilpraktikerCatalogEntry HeilpraktikerCatalogEntry::fromJson(const Json& row) {
  HeilpraktikerCatalogEntry e;
  e.type = feeTextOf(row, "type");
  e.code = feeTextOf(row, "code");
  e.name = feeTextOf(row, "name");
  // Read apart from feeTextOf, which would turn a missing or null short name into an empty text;
  // here an empty string stays a present value and null stays none.
  const Json shortName = row.is_object() ? row.value("short_name", Json()) : Json();
  if (shortName.is_string()) e.shortName = QString::fromStdString(shortName.get<std::string>());
  e.priceMinCents = centsOf(row, "price_min_cents");
  e.priceMaxCents = centsOf(row, "price_max_cents");
  return e;
}

ServiceBlockPositionDraft ServiceBlockPositionDraft::fromItem(const HeilpraktikerServiceBlockItem& item) {
  // Filled by position, so the order must follow the struct's fields; type, code and name are all
  // QString, and swapping them would still compile.
  return ServiceBlockPositionDraft{item.id, item.type, item.code, item.name, item.priceCents, item.isAnalog};
}

ServiceBlockPositionDraft ServiceBlockPositionDraft::withPrice(qint64 cents) const {
  ServiceBlockPositionDraft d = *this;
  d.priceCents = cents;
  return d;
}

ServiceBlockPositionDraft ServiceBlockPositionDraft::withAnalog(bool analog) const {
  ServiceBlockPositionDraft d = *this;
  d.isAnalog = analog;
  return d;
}

std::size_t HeilpraktikerCatalogEntry::hash() const {
  // No short name and an empty one hash alike though they compare unequal. That is only a
  // collision: equal entries still get equal hashes.
  return qHashMulti(0, type, code, name, shortName.value_or(QString()), priceMinCents, priceMaxCents);
}

std::size_t ServiceBlockPositionDraft::hash() const {
  return qHashMulti(0, id.value_or(-1), type, code, name, priceCents, isAnalog);
}

QList<HeilpraktikerCatalogEntry> overlayHeilpraktikerCatalog(const QList<HeilpraktikerCatalogEntry>& builtIn,
                                                             const QList<HeilpraktikerCatalogEntry>& shared) {
  QList<HeilpraktikerCatalogEntry> out = builtIn;
  QHash<QString, qsizetype> at;
  // If the built-in list repeats a key, the last index wins, and that is the entry a shared row
  // replaces.
  for (qsizetype i = 0; i < out.size(); ++i) at.insert(feePositionKey(out[i].type, out[i].code), i);
  for (const HeilpraktikerCatalogEntry& e : shared) {
    if (e.type.isEmpty() || e.code.isEmpty()) continue;
    const QString key = feePositionKey(e.type, e.code);
    if (const auto it = at.constFind(key); it != at.constEnd()) {
      out[*it] = e;
    } else {
      // The size before the append is the new entry's index, so a later shared row with the same
      // key replaces this one instead of adding a second.
      at.insert(key, out.size());
      out << e;
    }
  }
  return out;
}

namespace {

// Whole non-negative cents, or none.
std::optional<qint64> centsCell(const QString& text) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  // Text such as "12.50" or an empty cell fails the conversion, and "-1" is refused by its sign.
  if (!ok || v < 0) return std::nullopt;
  return v;
}

}  // namespace

FeeCatalogueImport feeCatalogueFromTable(const ImportTable& table) {
  FeeCatalogueImport out;
  const QStringList columns = {QStringLiteral("type"),      QStringLiteral("code"),
                               QStringLiteral("name"),      QStringLiteral("short_name"),
                               QStringLiteral("price_min_cents"), QStringLiteral("price_max_cents")};
  QHash<QString, qsizetype> at;
  for (qsizetype i = 0; i < table.headers.size(); ++i) at.insert(table.headers[i].trimmed().toLower(), i);
  QStringList absent;
  for (const QString& c : columns)
    if (!at.contains(c)) absent << c;
  if (!absent.isEmpty()) {
    out.errors << QString::fromUtf8("Es fehlen die Spalten ") + absent.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Must return before any row is read: the cell lookup below would take an absent column's
    // index as 0 and silently read the first column.
    return out;
  }
  QHash<QString, qsizetype> seen;
  for (qsizetype r = 0; r < table.rows.size(); ++r) {
    const QStringList& row = table.rows[r];
    // A row shorter than the header gives empty text for its missing cells, which the checks below
    // then treat like blank ones.
    const auto cell = [&](const char* name) { return row.value(at.value(QString::fromLatin1(name))).trimmed(); };
    const QString line = QStringLiteral("Zeile %1: ").arg(r + 2);
    HeilpraktikerCatalogEntry e;
    e.type = cell("type");
    e.code = cell("code");
    e.name = cell("name");
    if (const QString s = cell("short_name"); !s.isEmpty()) e.shortName = s;
    QStringList faults;
    if (e.type != kGebuehSchedule && e.type != kGoaeSchedule)
      faults << QString::fromUtf8("die Gebührenordnung muss „GebüH\" oder „GOÄ\" sein");
    if (e.code.isEmpty()) faults << QStringLiteral("die Ziffer fehlt");
    if (e.name.isEmpty()) faults << QStringLiteral("die Bezeichnung fehlt");
    const std::optional<qint64> min = centsCell(cell("price_min_cents"));
    const std::optional<qint64> max = centsCell(cell("price_max_cents"));
    if (!min || !max) faults << QStringLiteral("die Preise müssen ganze Cent-Beträge ab 0 sein");
    else if (*min > *max) faults << QStringLiteral("der Mindestpreis liegt über dem Höchstpreis");
    // The 0 for an unreadable price never reaches the result, since such a row already has a fault
    // and is skipped.
    e.priceMinCents = min.value_or(0);
    e.priceMaxCents = max.value_or(0);
    const QString key = feePositionKey(e.type, e.code);
    // Only accepted rows are in `seen`, so a row repeating the position of a faulty one is not
    // reported as a duplicate.
    if (faults.isEmpty() && seen.contains(key))
      faults << QStringLiteral("%1 %2 steht schon in Zeile %3").arg(e.type, e.code).arg(seen.value(key));
    if (!faults.isEmpty()) {
      out.errors << line + faults.join(QStringLiteral("; ")) + QLatin1Char('.');
      continue;
    }
    seen.insert(key, r + 2);
    out.entries << e;
  }
  if (!out.errors.isEmpty()) out.entries.clear();
  return out;
}

Json feeCatalogueRows(const QList<HeilpraktikerCatalogEntry>& entries) {
  Json rows = Json::array();
  for (const HeilpraktikerCatalogEntry& e : entries) {
    Json row{{"type", e.type.toStdString()},
             {"code", e.code.toStdString()},
             {"name", e.name.toStdString()},
             {"price_min_cents", e.priceMinCents},
             {"price_max_cents", e.priceMaxCents}};
    // Written as null rather than left out, so each row has the same keys and fromJson reads it
    // back as none.
    row["short_name"] = e.shortName ? Json(e.shortName->toStdString()) : Json(nullptr);
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// A code split into its numeric parts, once per entry.
using CodeParts = QVarLengthArray<int, 4>;

// "9.1" gives {9, 1}; an empty code gives {0}, as splitting it still yields one part.
CodeParts codeParts(const QString& code) {
  CodeParts parts;
  for (const QStringView part : QStringView(code).split(QLatin1Char('.'))) {
    bool ok = false;
    const int n = part.toInt(&ok);
    parts.append(ok ? n : 0);
  }
  return parts;
}

// Numeric order puts "9.2" before "9.10", where text order would not; "9" comes before "9.1" as
// the shorter of two codes with equal leading parts.
int compareParts(const CodeParts& a, const CodeParts& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int compareCodes(const QString& a, const QString& b) { return compareParts(codeParts(a), codeParts(b)); }

QList<HeilpraktikerCatalogEntry> visibleFeeEntries(const QList<HeilpraktikerCatalogEntry>& catalog, const QString& query,
                                                   const QSet<QString>& scheduleFilter) {
  const QString q = query.trimmed().toLower();
  // Sorting these small records moves an index instead of whole entries, and spares splitting the
  // codes again at each comparison.
  struct Kept {
    int rank;
    CodeParts parts;
    qsizetype index;
  };
  std::vector<Kept> kept;
  kept.reserve(std::size_t(catalog.size()));
  for (qsizetype i = 0; i < catalog.size(); ++i) {
    const HeilpraktikerCatalogEntry& e = catalog[i];
    // An empty filter means no restriction, not an empty result.
    if (!scheduleFilter.isEmpty() && !scheduleFilter.contains(e.type)) continue;
    if (!q.isEmpty() && !e.name.contains(q, Qt::CaseInsensitive) && !e.code.contains(q, Qt::CaseInsensitive) &&
        !e.type.contains(q, Qt::CaseInsensitive) && !(e.shortName && e.shortName->contains(q, Qt::CaseInsensitive)))
      continue;
    kept.push_back({e.type == kGebuehSchedule ? 0 : 1, codeParts(e.code), i});
  }
  // Stable, so codes with equal parts, such as two without any number, keep their catalogue order.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) {
    if (x.rank != y.rank) return x.rank < y.rank;
    return compareParts(x.parts, y.parts) < 0;
  });
  QList<HeilpraktikerCatalogEntry> out;
  out.reserve(qsizetype(kept.size()));
  for (const Kept& k : kept) out << catalog[k.index];
  return out;
}

QList<HeilpraktikerServiceBlock> visibleServiceBlocks(const QList<HeilpraktikerServiceBlock>& blocks, const QString& query) {
  const QString q = query.trimmed().toLower();
  QList<HeilpraktikerServiceBlock> out;
  for (const HeilpraktikerServiceBlock& b : blocks)
    if (b.id && (q.isEmpty() || b.name.toLower().contains(q))) out << b;
  // Compares UTF-16 values, not by locale, so a name starting with "ü" sorts after one starting
  // with "z". Names equal but for case keep their given order.
  std::stable_sort(out.begin(), out.end(), [](const HeilpraktikerServiceBlock& x, const HeilpraktikerServiceBlock& y) {
    return x.name.toLower() < y.name.toLower();
  });
  return out;
}

}  // namespace tolvane
