#pragma once
// The layer that carries the guide figure over every signed-in screen. It
// covers the whole window but takes the pointer only over its own pieces
// (the figure and its hint bubble): after each layout its mask is set to
// them. It places the figure from the assistant controller's hosts, bars
// and remembered place, lets the user drag it (dropped near home it goes
// back) and shows the current hint in a bubble for 12 seconds.
//
// Timers start only when something happens (a hint, a drop). UI thread only.
#include "help/overlay/TolOverlayGeometry.h"
#include "help/overlay/TolReactions.h"
#include "help/assistant/AssistantController.h"
#include "ui/guide/TolHint.h"

#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPropertyAnimation;
class QWheelEvent;

namespace tolvane::help {

class AssistantController;
class FeatureHintCards;
class HelpChatWindow;
class TolFigure;
class TolFigureGrip;
class TolHintBubbleView;
class TolHintService;

class TolOverlay : public QWidget {
  Q_OBJECT
 public:
  TolOverlay(AssistantController& controller, TolHintService* hints, QWidget* parent = nullptr);
  ~TolOverlay() override;

  // Lays out the figure and the bubble again and updates the mask.
  void relayout();
  void setSafeInsets(TolInsets insets);

  // What a test or a neighbour reads.
  TolFigure* figure() const { return figure_; }
  TolHintBubbleView* bubble() const { return bubble_; }
  HelpChatWindow* chatWindow() const { return chat_; }
  // The help centre fills the chat window with its panel for a request.
  using ChatContentFactory = std::function<QWidget*(const HelpPanelRequest&)>;
  void setChatContentFactory(ChatContentFactory factory) { chatContent_ = std::move(factory); }
  QRectF figureRect() const { return figureRect_; }
  // The overlay's mask: the pieces, the figure's place and where the figure
  // stands on its way there.
  void placeMask();
  std::optional<QRectF> bubbleRect() const { return bubbleRect_; }
  bool bubbleWindowOpen() const { return bubbleVisible_; }
  bool dragging() const { return dragging_; }
  QPointF cornerPosition() const { return cornerPosition_; }
  bool timersRunning() const { return bubbleTimer_.isActive(); }
  // The periodic checks run while the overlay is shown.
  bool periodicChecksRunning() const { return massageCheck_.isActive(); }
  std::optional<QPointF> target() const { return target_; }
  bool celebrating() const { return celebrating_; }
  // The delay between a host appearing and the day's greeting.
  static constexpr int kHostGreetingDelayMs = 1200;
  // How long the page must be still before the figure looks for free room
  // again; whether such a look is waiting.
  static constexpr int kRoomCheckMs = 150;
  bool roomCheckPending() const { return roomCheck_.isActive(); }
  bool hostGreetingPending() const { return hostGreeting_.isActive(); }
  // What the delay runs once it has passed: the day's greeting and the
  // Friday-evening dance, while a host is still there.
  void greetAppearedHost();

  // The clock every reaction reads (tests move it by hand).
  void setClock(std::function<DateTime()> now) { now_ = std::move(now); }
  void setRandom(std::function<double()> unit) { random_ = std::move(unit); }

  // Reactions: activity, a warning, a done signal, the massage walk.
  void countActivity(bool forced);
  void reactToWarning();
  void celebrateDone();
  void runMassageCheck();
  // The 45-second offer of the drag tip; true when it was shown.
  bool runDragTipCheck();
  void startMassageWalk();
  void interruptWalk();
  // A wheel step over the content (narrow windows hide the figure).
  void scrolled(QWidget* where, QWheelEvent* event);
  // Drag-to-explain: the control under the window point is explained in
  // Tol's bubble and framed for 4 s. True when a hint was shown.
  bool explainAt(QPointF windowPoint);
  std::optional<QRectF> explainedRect() const { return explainedRect_; }
  QWidget* explainedFrame() const { return frame_; }
  // The root every search starts from; by default the window's routed content.
  void setContentRoot(QWidget* root) { contentRoot_ = root; }
  static constexpr int kExplainedFrameMs = 4000;

  // The one-time feature hints' cards lie in this layer; their dimmed
  // layer takes the pointer over `region` (overlay coordinates).
  FeatureHintCards& featureHintCards() const { return *cards_; }
  void setFeatureLayer(QWidget* layer, QRegion region);
  // The introduction card around the figure.
  static constexpr char kIntroHintId[] = "ki_help";
  static constexpr char kFigureTooltip[] = "Tol KI-Hilfe";

  // A press anywhere in the window (global position): clicks outside Tol's
  // own pieces go to the rage-click check while a host is there.
  void pressedAt(QPointF global);

  // Pointer gestures on the figure, in overlay coordinates (the figure's
  // gesture area calls them; tests may too).
  void beginDrag();
  void dragBy(QPointF delta);
  void drop();
  void tapFigure();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of the construction, in their order.
  void buildFigure();
  void buildBubbleAndFrame();
  void introduceAssistant();
  void setUpMotionAndTimers();
  void connectAssistant();
  void hintChanged();
  void actOnCurrentHint();
  void openAssistant(std::optional<ui::TolHintFollowUp> followUp);
  TolPlacementInput placementInput(double edge) const;
  // The nearest place to `wanted` where the figure covers no label or
  // control of the page (overlay coordinates).
  QPointF freePlaceNear(QPointF wanted, const TolPlacementInput& in) const;
  void moveFigureTo(QPointF topLeft);
  void celebrationStep(int step);
  void endWalk();
  DateTime now() const { return now_ ? now_() : DateTime::now(); }
  double unit() const;
  void hostsMayHaveChanged();
  bool observing_ = false;
  bool hostWasPresent_ = false;
  QWidget* contentRoot() const;
  QPointer<QWidget> contentRoot_;
  QWidget* frame_ = nullptr;
  FeatureHintCards* cards_ = nullptr;
  QPointer<QWidget> featureLayer_;
  QRegion featureRegion_;
  // What the overlay takes besides the figure on its way (see placeMask).
  QRegion maskBesideFigure_;
  std::optional<QRectF> explainedRect_;
  QTimer frameTimer_;
  QTimer hostGreeting_;
  // A press that goes up through the parents passes the filter again.
  std::optional<std::pair<quint64, QPointF>> lastPress_;

  AssistantController& controller_;
  QPointer<TolHintService> hints_;
  TolFigureGrip* grip_ = nullptr;  // the gesture area keyed "tol_figure", holding the drawing
  TolFigure* figure_ = nullptr;
  TolHintBubbleView* bubble_ = nullptr;
  QPointer<HelpChatWindow> chat_;
  ChatContentFactory chatContent_;
  int chatSequence_ = 0;  // the opening whose panel the chat window holds
  QPropertyAnimation* move_ = nullptr;
  QTimer bubbleTimer_;
  TolInsets insets_;
  double edge_ = 56;
  bool dragging_ = false;
  QPointF dragPosition_;
  QPointF restPosition_;
  QPointF cornerPosition_;
  QRectF figureRect_;
  std::optional<QRectF> bubbleRect_;
  bool bubbleVisible_ = false;
  bool growPending_ = false;
  bool figureShown_ = false;

  std::function<DateTime()> now_;
  std::function<double()> random_;
  TolMotionPicker picker_;
  std::optional<QPointF> target_;
  bool celebrating_ = false;
  DateTime lastActivity_ = tolLongAgo();
  DateTime lastKey_;
  DateTime lastMotion_ = tolLongAgo();
  std::optional<DateTime> lastReaction_;
  std::optional<TolMotion> lastError_;
  std::optional<TolMotion> lastDone_;
  std::optional<TolMassageStyle> lastMassage_;  // the style of the last massage, not played twice running
  QTimer celebrationTimer_;
  QTimer walkTimer_;
  QTimer massageCheck_;
  QTimer fridayCheck_;
  QTimer dragTipCheck_;
  QTimer roomCheck_;
};

}  // namespace tolvane::help
