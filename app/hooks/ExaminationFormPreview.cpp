#include "hooks/ExaminationFormPreview.h"

namespace tolvane {

namespace {
ExaminationFormPreviewFactory& factory() {
  static ExaminationFormPreviewFactory registered;
  return registered;
}
}  // namespace

void registerExaminationFormPreview(ExaminationFormPreviewFactory f) { factory() = std::move(f); }

ExaminationFormPreview makeExaminationFormPreview(ExaminationFormPreviewParams params) {
  if (!factory()) return {};
  return factory()(std::move(params));
}

}  // namespace tolvane
