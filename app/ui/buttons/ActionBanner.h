#pragma once
// A full-width bar in one colour with a centred icon (or, while busy, a small
// spinning progress ring) and a line of subtitle text in on-primary. The
// whole bar is tappable when it has a handler. The update notice of the
// side menu is drawn with it.
#include "ui/theme/Icons.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace tolvane::ui {

struct ActionBannerParams {
  IconGlyph icon;
  QString text;
  std::optional<QColor> color;  // default: the primary colour
  bool busy = false;
  std::function<void()> onTap;
};

class ActionBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ActionBanner(ActionBannerParams params, QWidget* parent = nullptr);
  const ActionBannerParams& params() const { return params_; }
  void setParams(ActionBannerParams params);
  QColor background() const;
  // Runs the handler as a tap does (a throwing handler goes to the
  // uncaught-error handler).
  void tap();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void applyParams();
  ActionBannerParams params_;
  QTimer* spin_;
  int angle_ = 0;
};

}  // namespace tolvane::ui
