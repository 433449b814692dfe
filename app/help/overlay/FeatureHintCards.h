#pragma once
// The guide's side of the one-time feature hints: it watches every
// attached `ui::FeatureHint`, decides whose turn it is (one card at a time,
// none while suppressed, locked, during the first synchronisation or while
// the element is not shown), shows the card over a 35 % dimmed window with
// the element cut out, optionally presented by a small Tol that hops in from
// the big figure (and back to it on closing), and records the hint as
// seen. UI thread only.
#include "ui/guide/FeatureHint.h"

#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

namespace tolvane::help {

class AssistantController;
class TolHintService;
class TolOverlay;

using ui::HintBubbleSide;

// The side a card takes: only right and left change, to the other side
// when the window has no room (306, and 52 more with the small Tol) on the
// preferred one but has it on the other. An element not laid out keeps it.
HintBubbleSide resolveFeatureHintSide(HintBubbleSide side, std::optional<QRect> target, int windowWidth, bool byTol);

// Where the card (its widget, arrow included) stands for the element, in
// the layer's coordinates: beside, below or above the element 4 away, or
// centred on it; with the small Tol, next to the small figure standing at
// the element's bottom centre.
QRect featureHintCardRect(HintBubbleSide side, QRectF target, QSize card, bool byTol);
// The small Tol's top-left for the element (48 edge, top centre 1.75
// above the element's bottom centre).
QPointF featureHintSmallTolAt(QRectF target);

class FeatureHintCards : public QObject {
  Q_OBJECT
 public:
  struct Seen {
    std::function<bool(const QString&)> wasSeen;
    std::function<void(const QString&)> markSeen;
  };
  FeatureHintCards(TolOverlay& overlay, AssistantController& controller, TolHintService* hints, Seen seen,
                   QObject* parent = nullptr);
  ~FeatureHintCards() override;

  // Where the seen marks are kept (per user on the device); without it no
  // card shows, as none could be recorded.
  void setSeen(Seen seen) {
    seen_ = std::move(seen);
    trySoon();
  }
  // The device's lock and the first synchronisation hold every card back
  // and take a shown one down.
  void setLocked(bool locked);
  void setSyncing(bool syncing);

  ui::FeatureHint* current() const { return current_; }
  QWidget* card() const { return card_; }
  QWidget* layer() const { return layer_; }
  bool presentedByTol() const { return byTol_; }
  // Tries every hint now (the timers and signals call it after the frame).
  void tryAll();
  // "Verstanden" or a tap on the dimmed area.
  void acknowledge();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(ui::FeatureHint* hint);
  void trySoon();
  bool blocked(const ui::FeatureHint* hint) const;
  void tryShow(ui::FeatureHint* hint);
  void show(ui::FeatureHint* hint);
  void remove();
  void place();
  void finishAcknowledge();
  static std::optional<QRect> laidOutRect(const QWidget* target, const QWidget* in);

  TolOverlay& overlay_;
  AssistantController& controller_;
  QPointer<TolHintService> hints_;
  Seen seen_;
  bool locked_ = false;
  bool syncing_ = false;
  QPointer<ui::FeatureHint> current_;
  QPointer<QWidget> layer_;
  QPointer<QWidget> card_;
  QPointer<QWidget> smallTol_;
  bool byTol_ = false;
  bool closing_ = false;
  HintBubbleSide side_ = HintBubbleSide::belowTarget;
  QTimer unlockDelay_;
  bool trySoonQueued_ = false;
};

}  // namespace tolvane::help
