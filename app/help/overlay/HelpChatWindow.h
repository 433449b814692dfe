#pragma once
// The frame of Tol's chat window: floating beside the figure (round corners,
// dragged by the user to a place of its own) or docked along the bottom
// (its top edge resizes it). It grows out of the figure when an utterance
// opens and shrinks back into it when the controller asks to finish; the
// utterance ends once it is fully closed. Escape closes it; only the docked
// window can be minimised. Its content is whatever the help centre puts in.
#include "help/overlay/TolOverlayGeometry.h"

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace tolvane::help {

class AssistantController;

// The docked window: full width, resting on the keyboard inset, its height
// the fraction of the room above it.
QRectF chatDockedRect(QSizeF screen, double bottomInset, double fraction);
// The docked fraction after dragging the top edge by dy.
double chatDockedFractionAfterDrag(double fraction, double dy, double screenHeight);
// The eased progress drawn while opening and while closing.
double chatOpenProgress(double value);
double chatCloseProgress(double value);

class HelpChatWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOpenMs = 260;
  static constexpr int kCloseMs = 560;

  HelpChatWindow(AssistantController& controller, bool docked, QWidget* parent = nullptr);
  ~HelpChatWindow() override;

  // The help centre's panel for the current request.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  bool docked() const { return docked_; }
  double animationValue() const { return animation_.currentValue().toDouble(); }
  bool animating() const { return animation_.state() == QAbstractAnimation::Running; }
  bool closing() const { return closing_; }
  // Minimising is offered only when docked.
  bool canMinimise() const { return docked_; }
  void minimise();

  // Placement inside the overlay, from the figure's square and quadrant.
  void place(QSizeF overlay, TolInsets insets, double bottomInset, QRectF figure, TolCorner quadrant);
  // Pointer drags, in overlay units.
  void dragBy(QPointF delta);
  void dragTopEdgeBy(double dy);

  // The controller changed: a new utterance opens again, a finish request closes.
  void sync();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void open();
  void close();
  void takeSnapshot();
  void endSnapshot();

  AssistantController& controller_;
  bool docked_ = false;
  QPointer<QWidget> content_;
  QVariantAnimation animation_;
  QImage snapshot_;
  bool closing_ = false;
  int serial_ = -1;
  QSizeF overlay_;
  double bottomInset_ = 0;
  QPointF figureCentre_;
  std::optional<QPointF> pressAt_;
  bool pressOnTopEdge_ = false;
};

}  // namespace tolvane::help
