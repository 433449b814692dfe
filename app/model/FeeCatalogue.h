#pragma once
// The Heilpraktiker fee catalogue's rules (GebüH and GOÄ positions): the
// entry read from a row, the overlay of the backend's shared rows on the
// built-in list, and the rules of the pickers over positions and service
// blocks. Pure and thread-safe. The list is loaded by
// data/repositories/HeilpraktikerCatalogue.h; the practice's catalogue
// pages, the appointment page and the invoice editor use the same rules.

#include "core/ImportTable.h"
#include "core/Json.h"
#include "model/Catalogue.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

struct HeilpraktikerCatalogEntry {
  QString type;  // "GebüH" or "GOÄ"
  QString code;  // "9.1"
  QString name;
  std::optional<QString> shortName;
  qint64 priceMinCents = 0;
  qint64 priceMaxCents = 0;
  // Missing texts as empty, no short name as none, missing rates as 0.
  static HeilpraktikerCatalogEntry fromJson(const Json& row);
  bool operator==(const HeilpraktikerCatalogEntry&) const = default;
  std::size_t hash() const;
};

// One position of a service block or an appointment, copied from the
// catalogue or a stored row, never referenced.
struct ServiceBlockPositionDraft {
  std::optional<qint64> id;  // the stored row it came from
  QString type;
  QString code;
  QString name;
  qint64 priceCents = 0;
  bool isAnalog = false;
  static ServiceBlockPositionDraft fromItem(const HeilpraktikerServiceBlockItem& item);
  ServiceBlockPositionDraft withPrice(qint64 cents) const;
  ServiceBlockPositionDraft withAnalog(bool analog) const;
  bool operator==(const ServiceBlockPositionDraft&) const = default;
  std::size_t hash() const;
};

inline const QString kGebuehSchedule = QStringLiteral("GebüH");
inline const QString kGoaeSchedule = QStringLiteral("GOÄ");

// The built-in list with the shared rows laid over it (the catalogue the
// editor and the pickers offer): a row whose key is
// known replaces that entry in its place, others are appended; rows without
// type or code are left out.
QList<HeilpraktikerCatalogEntry> overlayHeilpraktikerCatalog(const QList<HeilpraktikerCatalogEntry>& builtIn,
                                                             const QList<HeilpraktikerCatalogEntry>& shared);

// ---- import ----
// The rows of a table a practice imports (the published schedules it adds
// to the built-in positions): the columns, by their header names in any
// order and case, `type` ("GebüH" or "GOÄ"), `code`, `name`, `short_name`
// (may be empty), `price_min_cents` and `price_max_cents` (whole cents,
// minimum not above maximum). Every faulty row is named with its line
// ("Zeile 3: …", the header being line 1) and nothing of a table with a
// fault is taken; a schedule and number given twice is a fault too.
struct FeeCatalogueImport {
  QList<HeilpraktikerCatalogEntry> entries;
  QStringList errors;
  bool operator==(const FeeCatalogueImport&) const = default;
};
FeeCatalogueImport feeCatalogueFromTable(const ImportTable& table);
// The entries as rows of `default_heilpraktiker_service`.
Json feeCatalogueRows(const QList<HeilpraktikerCatalogEntry>& entries);

// ---- pickers ----
// Codes split at "." and compared part by part as numbers (a part that is
// no number is 0); with equal parts the shorter code first. Negative,
// zero, positive as a three-way comparison.
int compareCodes(const QString& a, const QString& b);
// The positions a query and the schedule chips leave: the query (trimmed,
// lower case) in name, code, type or short name; GebüH first, then by code.
QList<HeilpraktikerCatalogEntry> visibleFeeEntries(const QList<HeilpraktikerCatalogEntry>& catalog, const QString& query,
                                                   const QSet<QString>& scheduleFilter);
// The blocks with an id whose lower-case name holds the query, by lower-case name.
QList<HeilpraktikerServiceBlock> visibleServiceBlocks(const QList<HeilpraktikerServiceBlock>& blocks, const QString& query);

}  // namespace tolvane
