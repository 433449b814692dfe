/*
 * Yields null for a medium that isPatientUpload() rejects, so callers must test the result before
 * using it; otherwise a named status chip owned by parent.
 */
#include "ui/cards/PatientUploadBadge.h"

#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"

namespace tolvane::ui {

Pill* makePatientUploadBadge(const PatientImage& medium, QWidget* parent) {
  if (!isPatientUpload(medium)) return nullptr;
  Pill* chip = makeStatusChip(QStringLiteral("Vom Patienten"), kPatientUploadColor, icons::person, false, false,
                              patientUploadTooltip(medium), 1, parent);
  chip->setObjectName(QStringLiteral("patient_upload_badge"));
  return chip;
}

}  // namespace tolvane::ui
