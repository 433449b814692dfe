#pragma once
// The practice image and the invoice logo chosen from a file and stored
// for the practice: what the practice page and the master-data editor run
// behind their picture tiles. UI thread only.

#include "ui/components/ImageFilePicker.h"
#include "ui/images/OfficePictures.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::practice {

using PickImageFile = std::function<std::optional<ui::PickedImageFile>(QWidget*)>;

// None when nothing was picked; else whether the picture and the practice
// row were stored. `pick` unset: the application's file dialog.
QCoro::Task<std::optional<bool>> uploadPracticePicture(ServiceLocator& locator, QWidget* context, qint64 officeId,
                                                       ui::OfficePictureKind kind, PickImageFile pick = {});
// "Bild hochgeladen." / "Logo konnte nicht hochgeladen werden." and the other two.
QString practicePictureToast(ui::OfficePictureKind kind, bool stored);

}  // namespace tolvane::practice
