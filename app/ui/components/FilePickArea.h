#pragma once
// The framed, clickable upload area of the import screens (an icon, a line
// and a hint; a click or Enter/Space runs its action), and the platform's
// choice of one file of given extensions with its name and content.
// UI thread only.

#include "ui/theme/Icons.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct PickedFile {
  QString name;  // the file name without its folder
  // Empty when the file could not be read or is larger than kMaxPickedFileBytes.
  QByteArray bytes;
};

// Files above this size are not loaded (their content stays empty).
inline constexpr qint64 kMaxPickedFileBytes = 50LL * 1024 * 1024;

// One file whose name ends in one of `extensions` ("csv", "xlsx"); none
// when the choice was cancelled.
std::optional<PickedFile> pickFile(QWidget* parent, const QString& title, const QStringList& extensions);
// Replaces the dialog (tests); an empty function restores it.
void setFilePickerForTesting(std::function<std::optional<PickedFile>(const QStringList& extensions)> picker);

class FilePickArea : public QWidget {
  Q_OBJECT
 public:
  FilePickArea(IconGlyph icon, const QString& line, const QString& hint, std::function<void()> onPick,
               QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> onPick_;
  bool hovered_ = false;
};

}  // namespace tolvane::ui
