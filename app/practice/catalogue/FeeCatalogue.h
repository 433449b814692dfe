#pragma once
// The Heilpraktiker fee catalogue as the practice's pages use it: the rules
// (model/FeeCatalogue.h) and the load (data/repositories/
// HeilpraktikerCatalogue.h) under their names in this area, and the load
// of the application's own built-in file.

#include "data/repositories/HeilpraktikerCatalogue.h"
#include "model/FeeCatalogue.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tolvane::practice {

using tolvane::compareCodes;
using tolvane::HeilpraktikerCatalogEntry;
using tolvane::kGebuehSchedule;
using tolvane::kGoaeSchedule;
using tolvane::loadHeilpraktikerCatalog;
using tolvane::overlayHeilpraktikerCatalog;
using tolvane::readHeilpraktikerCatalogFile;
using tolvane::ServiceBlockPositionDraft;
using tolvane::visibleFeeEntries;
using tolvane::visibleServiceBlocks;

// The application's built-in file (assets/data/heilpraktiker_catalogue.json)
// overlaid by the backend's shared rows.
QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadHeilpraktikerCatalog(BackendClient& client);

}  // namespace tolvane::practice
