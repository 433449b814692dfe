#pragma once
// Loading the Heilpraktiker fee catalogue: the built-in list from its data
// file, overlaid by the backend's shared rows (`default_heilpraktiker_service`).
// Reads afresh at every call (nothing cached). UI thread.

#include "model/FeeCatalogue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace tolvane {

class BackendClient;

// The positions of a catalogue file ({"positions": [...]}); empty when the
// file cannot be read (logged).
QList<HeilpraktikerCatalogEntry> readHeilpraktikerCatalogFile(const QString& path);
// The built-in file at `builtInPath` overlaid by the backend's
// `default_heilpraktiker_service` rows that are not deleted; a failed read
// logs "❌ load default_heilpraktiker_service failed: …" and answers the
// built-in list alone.
QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadHeilpraktikerCatalog(BackendClient& client, QString builtInPath);

}  // namespace tolvane
