/*
 * Returns the chosen picture's bytes with the extension cut from its path. A picker function held
 * in a static is asked first, so a test can supply the result without a dialog.
 */
#include "ui/components/ImageFilePicker.h"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

namespace tolvane::ui {

namespace {
std::function<std::optional<PickedImageFile>(QWidget*)>& testPicker() {
  static std::function<std::optional<PickedImageFile>(QWidget*)> picker;
  return picker;
}
}  // namespace

QString fileExtensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  // A dot before the last separator belongs to a folder: "/a.b/c" has its dot at 2 and the slash
  // at 4, so the result is empty. "x.tar.gz" gives "gz".
  return dot < 0 || dot < slash ? QString() : fileName.mid(dot + 1);
}

std::optional<PickedImageFile> pickImageFile(QWidget* parent) {
  if (testPicker()) return testPicker()(parent);
  const QString path = QFileDialog::getOpenFileName(
      parent, QStringLiteral("Bild auswählen"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
      QStringLiteral("Bilder (*.png *.jpg *.jpeg *.webp *.gif *.heic);;Alle Dateien (*)"));
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return PickedImageFile{file.readAll(), fileExtensionOf(path)};
}

void setImageFilePickerForTesting(std::function<std::optional<PickedImageFile>(QWidget*)> picker) {
  testPicker() = std::move(picker);
}

}  // namespace tolvane::ui
