#pragma once
// Small shared components: option cells and choice pills, the animated
// progress bar, the section card, the product logo header and the frosted
// panel; and the keyboard's modifier state.
#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"

#include <QPropertyAnimation>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class AppText;
class SmallText;

class OptionCell : public QWidget {
  Q_OBJECT
 public:
  OptionCell(std::optional<IconGlyph> icon, QString title, std::optional<QString> subtitle, bool selected,
             std::function<void()> onTap, QWidget* parent = nullptr);
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool selected_;
  std::function<void()> onTap_;
};

class ChoicePill : public QWidget {
  Q_OBJECT
 public:
  ChoicePill(QString label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QFont font() const;
  QString label_;
  bool selected_;
  std::function<void()> onTap_;
};

// The fraction clamped to 0..1.
double clampedProgress(double fraction);

// A 6 high bar (corners 8, track on-primary at 18 %, value on-primary), a gap
// of 14 and the label; the value animates to the clamped fraction in 400 ms
// (from 0 at first), at once under reduce motion.
class AnimatedProgressBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double shownValue READ shownValue WRITE setShownValue)
 public:
  AnimatedProgressBar(double fraction, QString label, QWidget* parent = nullptr);
  void setFraction(double fraction);
  double target() const { return target_; }
  double shownValue() const { return shown_; }
  void setShownValue(double v);
  QPropertyAnimation* animation() const { return animation_; }
  QRect barRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double target_ = 0;
  double shown_ = 0;
  QPropertyAnimation* animation_;
  QWidget* label_;
};

class SectionCard : public QWidget {
  Q_OBJECT
 public:
  SectionCard(IconGlyph icon, QString overline, QString title, QString description, QWidget* child,
              QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The overline and the description take their colours from the surface
  // the card stands on, known once it is placed.
  void takeSurfaceColours();
  IconTile* tile_ = nullptr;
  SmallText* overline_ = nullptr;
  AppText* description_ = nullptr;
};

// "Tolvane" and its mark (40 × 40): a primary tile with an on-primary
// letter on light, the other way round on a primary ground.
class LogoHeader : public QWidget {
  Q_OBJECT
 public:
  explicit LogoHeader(bool onLight, QWidget* parent = nullptr);
  bool hasLogo() const { return !logo_.isNull(); }

 private:
  QImage logo_;
};

struct FrostedPanelParams {
  QMargins padding;
  std::optional<QColor> color;  // default primary
  std::optional<int> width;
  bool transparent = false;
  bool darken = false;
  int alpha = 255;
  double blurRadius = 0;  // no blur in Qt Widgets: the fill carries the look
  double cornerRadius = 0;
};
// Fully transparent when transparent; else the colour, darkened 10 % toward
// black when asked, at the alpha.
QColor frostedPanelFill(const FrostedPanelParams& params, const QWidget* context);

class FrostedPanel : public QWidget {
  Q_OBJECT
 public:
  FrostedPanel(FrostedPanelParams params, QWidget* child, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  FrostedPanelParams params_;
};

// The keyboard's modifier state as the platform reports it now.
bool isControlPressed();
bool isMetaPressed();
bool isControlOrMetaPressed();
// Only modifier keys can be asked of Qt's keyboard state.
bool isLogicalKeyPressed(Qt::Key key);

}  // namespace tolvane::ui
