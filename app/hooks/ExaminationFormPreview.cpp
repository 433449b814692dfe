/*
 * Keeps one registered maker for the form view; without it the caller gets a default result whose
 * view is null and whose setValues is empty, so both need a check before use.
 */
#include "hooks/ExaminationFormPreview.h"

namespace tolvane {

namespace {
ExaminationFormPreviewFactory& previewFactory() {
  static ExaminationFormPreviewFactory registered;
  return registered;
}
}  // namespace

void registerExaminationFormPreview(ExaminationFormPreviewFactory f) { previewFactory() = std::move(f); }

ExaminationFormPreview makeExaminationFormPreview(ExaminationFormPreviewParams params) {
  if (!previewFactory()) return {};
  return previewFactory()(std::move(params));
}

}  // namespace tolvane
