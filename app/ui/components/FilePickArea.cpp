/*
 * Lets the user choose a file through the platform's dialog and draws a clickable area that can
 * start such a choice. The two are not tied together: the area only runs the action it was given,
 * on a click or a key, and the dialog function returns the name and content. A process-wide hook,
 * when set, takes the dialog's place.
 */
#include "ui/components/FilePickArea.h"

#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace tolvane::ui {

namespace {

std::function<std::optional<PickedFile>(const QStringList&)>& filePickTestHook() {
  static std::function<std::optional<PickedFile>(const QStringList&)> picker;
  return picker;
}

QLabel* pickAreaLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // The labels cover much of the area; clicks on them must reach the area itself, which handles
  // the release.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

std::optional<PickedFile> pickFile(QWidget* parent, const QString& title, const QStringList& extensions) {
  if (filePickTestHook()) return filePickTestHook()(extensions);
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  // The extensions "csv" and "xlsx" give the filter "CSV, XLSX (*.csv *.xlsx)".
  const QString path = QFileDialog::getOpenFileName(
      parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
      QStringLiteral("%1 (%2)").arg(extensions.join(QStringLiteral(", ")).toUpper(), patterns.join(u' ')));
  if (path.isEmpty()) return std::nullopt;
  PickedFile picked{QFileInfo(path).fileName(), {}};
  QFile file(path);
  // The size is tested before reading, so a larger file is not pulled into memory; exactly 50 MiB
  // still loads. A file that fails here is returned with its name, which sets it apart from a
  // cancelled choice.
  if (file.size() <= kMaxPickedFileBytes && file.open(QIODevice::ReadOnly)) picked.bytes = file.readAll();
  return picked;
}

void setFilePickerForTesting(std::function<std::optional<PickedFile>(const QStringList&)> picker) {
  filePickTestHook() = std::move(picker);
}

FilePickArea::FilePickArea(IconGlyph icon, const QString& line, const QString& hint, std::function<void()> onPick,
                           QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("FilePickArea"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(line);
  setMinimumHeight(120);
  const Theme& theme = themeOf(parent);
  const QColor onCard = onPrimaryContainerOf(parent);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(6);
  auto* iconLabel = pickAreaLabel(iconText(icon), TextStyle{}.withColor(primaryColor(parent)), this);
  // Replaces the text font the helper has set, since the glyph needs the icon font; the helper's
  // colour remains.
  iconLabel->setFont(iconFont(icon.style, 36));
  layout->addWidget(iconLabel);
  layout->addWidget(pickAreaLabel(line, theme.text.titleSmall.withColor(onCard), this));
  QColor hintColor = onCard;
  hintColor.setAlphaF(0.7f);
  layout->addWidget(pickAreaLabel(hint, theme.text.bodySmall.withColor(hintColor), this));
}

void FilePickArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = primaryColor(this);
  QColor fill = primary;
  fill.setAlpha(hovered_ || hasFocus() ? 26 : 12);
  QPainterPath path;
  // The 1.5 wide pen is centred on the path and reaches 0.75 beyond it, so the inset of 1 keeps
  // the border from being cut off at the widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  p.fillPath(path, fill);
  QPen pen(primary, 1.5, Qt::DashLine);
  p.setPen(pen);
  p.drawPath(path);
}

void FilePickArea::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that took the press even when the pointer has left it, so
  // dragging out before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPick_) onPick_();
  QWidget::mouseReleaseEvent(event);
}

void FilePickArea::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onPick_) {
    onPick_();
    // Leaving without the base call keeps the key accepted; otherwise it would go on to the
    // parent, where Enter can press a dialog's default button.
    return;
  }
  QWidget::keyPressEvent(event);
}

void FilePickArea::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void FilePickArea::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace tolvane::ui
