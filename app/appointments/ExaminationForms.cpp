/*
 * Filters form templates by their stored kind and deleted flag, keeping the order in which they
 * were given.
 */
#include "appointments/ExaminationForms.h"

#include "model/StoredEnums.h"

namespace tolvane {

QList<AnamnesisForm> activeExaminationForms(const QList<AnamnesisForm>& forms) {
  QList<AnamnesisForm> kept;
  for (const AnamnesisForm& f : forms)
    if (f.formKind == storedName(AnamnesisFormKind::examination) && !f.deleted) kept.append(f);
  return kept;
}

}  // namespace tolvane
