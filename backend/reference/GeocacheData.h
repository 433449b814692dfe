#pragma once
// The postal-code geocache (`plz_geocache`: zip, latitude, longitude),
// shared by every practice and written by no client: filled at every start
// from the CSV file the server is given (`zip;latitude;longitude`, one
// code a line). Without a file the table keeps what it holds.

#include "core/Json.h"

#include <QString>

namespace tolvane::backend {

class Engine;

struct GeocacheFile {
  Json rows = Json::array();  // {zip, latitude, longitude}
  int skippedLines = 0;       // not three fields, no 5-digit code, or no numbers
};
// Throws std::runtime_error when the file cannot be read.
GeocacheFile loadGeocacheData(const QString& path);
// Replaces the table's rows by the file's; one log line names the rows
// taken and the lines skipped. A file that cannot be read changes nothing.
void installGeocacheData(Engine& engine, const QString& path);

}  // namespace tolvane::backend
