// The page view model's uploads of the practice image and the invoice logo.
#include "practice/OfficeViewModel.h"

#include "practice/masterdata/PracticePictureUpload.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::practice {

QCoro::Task<void> OfficeViewModel::uploadPracticeImage() { return uploadOfficePicture(ui::OfficePictureKind::practiceImage); }

QCoro::Task<void> OfficeViewModel::uploadInvoiceLogo() { return uploadOfficePicture(ui::OfficePictureKind::invoiceLogo); }

QCoro::Task<void> OfficeViewModel::uploadOfficePicture(ui::OfficePictureKind kind) {
  // The new address reaches the page with the practice row.
  const std::optional<qint64> officeId = state().office ? state().office->id : std::nullopt;
  if (!officeId) co_return;
  QPointer<OfficeViewModel> self(this);
  const std::optional<bool> stored = co_await uploadPracticePicture(locator_, page(), *officeId, kind, hooks_.pickImage);
  if (!self || !stored) co_return;
  if (*stored)
    toast().showInfo(page(), practicePictureToast(kind, true));
  else
    toast().showError(page(), practicePictureToast(kind, false));
}

}  // namespace tolvane::practice
