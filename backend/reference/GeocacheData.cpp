/*
 * Fills the plz_geocache table from a semicolon-separated text file. The parser counts lines it
 * cannot use instead of failing on them; a file that does not open makes it throw. The install has
 * its new rows in hand before it deletes the old ones, and it replaces them without comparing the
 * two.
 */
#include "reference/GeocacheData.h"

#include "core/Log.h"
#include "rest/Engine.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace tolvane::backend {

GeocacheFile loadGeocacheData(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
  static const QRegularExpression code(QStringLiteral("^[0-9]{5}$"));
  GeocacheFile out;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  for (QString line : lines) {
    // Also drops the carriage return of Windows line ends, which splitting at the newline leaves
    // behind.
    line = line.trimmed();
    if (line.isEmpty()) continue;
    const QStringList fields = line.split(QLatin1Char(';'));
    bool latOk = false;
    bool lngOk = false;
    const QString zip = fields.value(0).trimmed();
    const double lat = fields.value(1).trimmed().toDouble(&latOk);
    const double lng = fields.value(2).trimmed().toDouble(&lngOk);
    if (fields.size() != 3 || !code.match(zip).hasMatch() || !latOk || !lngOk || std::abs(lat) > 90 ||
        std::abs(lng) > 180) {
      // A heading line counts as skipped too.
      ++out.skippedLines;
      continue;
    }
    out.rows.push_back(Json{{"zip", zip.toStdString()}, {"latitude", lat}, {"longitude", lng}});
  }
  return out;
}

void installGeocacheData(Engine& engine, const QString& path) {
  if (path.isEmpty()) return;
  GeocacheFile file;
  try {
    file = loadGeocacheData(path);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ local backend: postal-code geocache not loaded: %1"), e.what());
    return;
  }
  const QString table = QStringLiteral("plz_geocache");
  for (const Json& old : engine.serviceRows(table)) engine.serviceDelete(table, old.at("id").get<qint64>(), Actor{});
  if (!file.rows.empty()) engine.serviceInsertAll(table, file.rows, Actor{});
  logf(QStringLiteral("📍 local backend: postal-code geocache: %1 codes, %2 lines skipped"), qint64(file.rows.size()),
       file.skippedLines);
}

}  // namespace tolvane::backend
