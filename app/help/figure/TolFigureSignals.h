#pragma once
// What the guide figure listens to. The assistant's controller owns one of
// these and sets its values; figures only read them and follow the
// change signals. Sequence numbers make each request a new value, so the same
// motion or massage can be asked for twice in a row.
#include "model/FeatureEnums.h"

#include <QObject>
#include <QPointF>

#include <optional>

namespace tolvane::help {

using ::tolvane::TolMood;

struct TolMotionRequest {
  int sequence = 0;
  TolMotion motion = TolMotion::bowNod;
  bool operator==(const TolMotionRequest&) const = default;
};

struct TolMassageRequest {
  bool rightSide = true;
  int sequence = 0;
  TolMassageStyle style = TolMassageStyle::knead;
  bool operator==(const TolMassageRequest&) const = default;
};

class TolFigureSignals : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  TolMood mood() const { return mood_; }
  std::optional<QPointF> pointer() const { return pointer_; }  // global coordinates
  int activity() const { return activity_; }
  int winkCounter() const { return wink_; }
  std::optional<TolMotionRequest> motionRequest() const { return motion_; }
  std::optional<TolMassageRequest> massageRequest() const { return massage_; }
  std::optional<TolDragStyle> dragStyle() const { return drag_; }
  bool offline() const { return offline_; }
  int utterance() const { return utterance_; }

  void setMood(TolMood mood);
  void setPointer(std::optional<QPointF> pointer);
  void bumpActivity();
  void bumpWink();
  void requestMotion(TolMotion motion);
  void requestMassage(std::optional<TolMassageStyle> style, bool rightSide = true);
  void setDragStyle(std::optional<TolDragStyle> style);
  void setOffline(bool offline);
  void startUtterance();

 Q_SIGNALS:
  void moodChanged();
  void pointerChanged();
  void activityChanged();
  void winkChanged();
  void motionRequestChanged();
  void massageRequestChanged();
  void dragStyleChanged();
  void offlineChanged();
  void utteranceChanged();

 private:
  TolMood mood_ = TolMood::idle;
  std::optional<QPointF> pointer_;
  int activity_ = 0;
  int wink_ = 0;
  int sequence_ = 0;
  std::optional<TolMotionRequest> motion_;
  std::optional<TolMassageRequest> massage_;
  std::optional<TolDragStyle> drag_;
  bool offline_ = false;
  int utterance_ = 0;
};

}  // namespace tolvane::help
