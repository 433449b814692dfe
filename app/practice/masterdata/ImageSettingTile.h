#pragma once
// A picture tile of the practice form: the stored picture (or an icon),
// an edit mark, the caption in white over a dark fade at the bottom; a tap
// runs its action. UI thread only.

#include "ui/theme/Icons.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
class SupabaseImage;
}

namespace tolvane::practice {

struct ImageSettingTileParams {
  QString caption;                  // "Praxisbild", "Rechnungslogo"
  std::optional<QString> imageUrl;  // none: the placeholder icon
  ui::IconGlyph placeholderIcon{0xE3F4};
  std::function<void()> onTap;
  std::optional<QColor> color;  // the tile's tint
};

class ImageSettingTile : public QWidget {
  Q_OBJECT
 public:
  explicit ImageSettingTile(ImageSettingTileParams params, QWidget* parent = nullptr);
  const ImageSettingTileParams& params() const { return params_; }
  ui::SupabaseImage* image() const { return image_; }
  void tap();
  // A new picture address (the same one keeps the shown picture).
  void setImageUrl(std::optional<QString> url);
  QSize sizeHint() const override { return {200, 140}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  ImageSettingTileParams params_;
  ui::SupabaseImage* image_ = nullptr;
  QWidget* overlay_ = nullptr;
};

}  // namespace tolvane::practice
