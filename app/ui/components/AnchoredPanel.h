#pragma once
// A panel opened under a field: a layer over the whole window with a fully
// transparent barrier (a tap beside the panel closes it, Escape as well),
// the panel 4 below the field, exactly as wide, on the primary-container
// colour with corners 16. The settings choice list and the multi-select
// dropdown open their lists this way. UI thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace tolvane::ui {

// The panel's place in window coordinates: left edge and width of the
// anchor, top 4 below its bottom edge, the content's height up to maxHeight.
// It stays below the anchor also near the window's bottom.
QRect anchoredPanelGeometry(const QRect& anchorInWindow, int contentHeight, std::optional<int> maxHeight);

class AnchoredPanelLayer : public QWidget {
  Q_OBJECT
 public:
  // Opens over anchor's window with `content` (taken over) scrolling inside
  // the panel; 8 above and below the content.
  static AnchoredPanelLayer* open(QWidget* anchor, QWidget* content, std::optional<int> maxHeight);
  QWidget* panel() const { return panel_; }
  void close();

 Q_SIGNALS:
  void closed();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  AnchoredPanelLayer(QWidget* window, QWidget* anchor, QWidget* content, std::optional<int> maxHeight);
  QWidget* panel_ = nullptr;
};

}  // namespace tolvane::ui
