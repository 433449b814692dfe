#pragma once
// The view that flies between a card and the header of the detail page it
// opens: colour, corner radius and contents cross-fade, the avatar moves
// and resizes from the card to the page. The contents are pictures taken
// once at the start with HideInScope in force, so their HideInScopeChild
// parts (the avatars) are transparent and only the flight's own avatar is
// seen. The shell's page transition supplies both ends.
#include "ui/painters/ShapePainters.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tolvane::ui {

// The avatar as drawn at one end: its rectangle relative to that end's box.
struct HeroAvatarEnd {
  QRectF rect;
  CornerRadii radii;
  QWidget* view = nullptr;
};

struct DetailHeroFlightEnds {
  QWidget* detailContent = nullptr;
  QSizeF detailSize;
  QColor pageColor;
  QWidget* cardContent = nullptr;  // optional
  QImage cardSnapshot;             // used when there is no card content; null when absent
  std::optional<QSizeF> cardSize;
  CornerRadii cardCornerRadius;
  std::optional<QColor> cardColor;
  std::optional<HeroAvatarEnd> cardAvatar;
  std::optional<HeroAvatarEnd> detailAvatar;
};

// e(a, b): the ease-in-out cubic (0.42, 0, 0.58, 1) of (t − a) / (b − a)
// clamped to 0..1.
double heroInterval(double t, double a, double b);

// What one frame shows; `t` the linear progress, `v` the animation's value.
struct HeroFlightFrame {
  CornerRadii clipRadii;
  QColor fillColor;
  double detailOpacity = 0;
  double cardOpacity = 0;  // 0 without a card layer
  bool avatar = false;
  QRectF avatarRect;
  CornerRadii avatarRadii;
  double cardAvatarOpacity = 0;
  double detailAvatarOpacity = 0;
};
HeroFlightFrame heroFlightFrame(const DetailHeroFlightEnds& ends, bool hasCardLayer, bool hasAvatarLayers, double t,
                                double v);

// The content inside HideInScope, rendered at `size` (laid out to it) onto
// transparency: HideInScopeChild parts come out transparent.
QImage grabHiddenInScope(QWidget* content, const QSize& size, double devicePixelRatio);

// No Q_OBJECT: the kit's cards declare a CornerRadii of their own, and the
// moc files of the kit are compiled together.
class DetailHeroFlight : public QWidget {
 public:
  // The layers are taken now and kept for the flight's life.
  explicit DetailHeroFlight(DetailHeroFlightEnds ends, QWidget* parent = nullptr);

  // One frame: the linear progress and the animation's own value.
  void setProgress(double t, double v);
  void setProgress(double t) { setProgress(t, t); }
  // Follows a transition: t = its current time / duration, v = its value.
  void follow(QVariantAnimation* animation);

  double linearProgress() const { return t_; }
  double value() const { return v_; }
  HeroFlightFrame frame() const;
  bool hasCardLayer() const { return !cardLayer_.isNull(); }
  bool hasAvatarLayers() const { return !cardAvatarLayer_.isNull() && !detailAvatarLayer_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DetailHeroFlightEnds ends_;
  QImage detailLayer_;
  QImage cardLayer_;
  QImage cardAvatarLayer_;
  QImage detailAvatarLayer_;
  double t_ = 0;
  double v_ = 0;
};

}  // namespace tolvane::ui
