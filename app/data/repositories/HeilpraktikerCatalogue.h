#pragma once
// Loading the Heilpraktiker fee catalogue: the built-in list from its data
// file, overlaid by the practice's own rows (`default_heilpraktiker_service`),
// and the import of those rows.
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
// Replaces the practice's own rows of `default_heilpraktiker_service` with
// `entries` in one step (the server checks the settings right); answers how
// many rows now stand. Throws what the server answered.
QCoro::Task<qsizetype> importHeilpraktikerCatalogue(BackendClient& client, QList<HeilpraktikerCatalogEntry> entries);

}  // namespace tolvane
