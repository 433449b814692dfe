#pragma once
// The Heilpraktiker fee catalogue as the practice's pages use it: the rules
// (model/FeeCatalogue.h) and the load (data/repositories/
// HeilpraktikerCatalogue.h) under their names in this area, and the load
// of the application's own built-in file.

#include "data/repositories/HeilpraktikerCatalogue.h"
#include "model/FeeCatalogue.h"

#include "ui/components/FilePickArea.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QList>

#include <functional>
#include <memory>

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

// The import of a picked file into the practice's fee catalogue rows: read
// as a table, checked row by row (faults are listed in a dialog and nothing
// is sent), then sent in one step; the outcome is a toast. `done` runs at
// the end, whatever happened.
QCoro::Task<void> importFeeCatalogueFile(QPointer<QWidget> context, std::shared_ptr<BackendClient> client,
                                         ui::PickedFile file, std::function<void()> done);

}  // namespace tolvane::practice
