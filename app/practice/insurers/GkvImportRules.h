#pragma once
// Reading the billing centre's master-data CSV texts: cost bearers
// (`health_insurer`) and remedy position prices (`gkv_tariff`). Unusable
// lines are counted as skipped, never raised. Pure and thread-safe.

#include "model/Catalogue.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvane::practice {

using CsvRow = QMap<QString, QString>;  // lower-case header key -> trimmed cell

// Lines split at CR LF, CR or LF, trimmed, empty ones dropped; ";" separates
// when the header line holds one, else ","; keys trimmed and lower-cased;
// each data line maps key i to cell i while both exist. No quoting: quote
// characters stay in the cells. Fewer than two lines give no rows.
QList<CsvRow> parseImportCsv(const QString& text);

// Empty (or none) and "1", "true", "ja", "j", "yes" (any case) are true;
// every other text is false.
bool parseCsvFlag(const std::optional<QString>& text);

struct ImportResult {
  int imported = 0;
  int skipped = 0;
  bool operator==(const ImportResult&) const = default;
};
// "5 importiert, 2 übersprungen".
QString importResultText(const ImportResult& result);

template <class T>
struct ParsedRows {
  QList<T> rows;
  int skipped = 0;
};
// Rows with both `ik` and `name`; the others are skipped.
ParsedRows<HealthInsurer> parseInsurerRows(const QList<CsvRow>& rows, qint64 officeId);
// Rows with a `position_number` and whole cents in `price_cents`; the others are skipped.
ParsedRows<GkvTariff> parseTariffRows(const QList<CsvRow>& rows, qint64 officeId);

}  // namespace tolvane::practice
