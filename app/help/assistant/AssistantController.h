#pragma once
// The single object through which every piece of the guide character meets:
// the screens that host the figure, the bars it must keep clear of, the
// help panel it opens, the hint service, and the figure's own requests
// (mood, motions, massage, wink, drag style, offline), all observable. It
// also keeps the figure's remembered place and its day events: the morning
// yawn, the wave after an unlock, the Friday-evening dance and the
// once-a-day massage bookkeeping.
//
// Time, the preference store, the greeting timer and the random source are
// given from outside, so tests move them by hand. UI thread only.
#include "core/DateTime.h"
#include "core/Stream.h"
#include <QCoro/QCoroTask>
#include "help/figure/TolFigureSignals.h"
#include "ui/guide/TolHint.h"
#include "ui/guide/TolObstruction.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace tolvane {
class ConnectivityService;
}
namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::help {

inline constexpr char kTolPositionKey[] = "tol_position";
inline constexpr char kTolFirstStartKey[] = "tol_first_start";
inline constexpr char kTolMorningDayKey[] = "tol_morning_day";
inline constexpr char kTolMassageDayKey[] = "tol_massage_day";
inline constexpr char kTolFridayDanceKey[] = "tol_friday_dance";

// What Tol's help panel is opened with: where the user is (the screen's
// description, the role, the practice's modules), how a link of Tol's
// reply opens an area, the panel's two colours (none: the theme's), a
// picture of the window for an error report, whether the panel starts on
// its feedback page, and the follow-up of a hint.
struct HelpPanelRequest {
  std::optional<ui::TolHintFollowUp> followUp;
  std::optional<QColor> accent;   // Tol's bubbles and the buttons
  std::optional<QColor> surface;  // the panel's fill
  QString screen;
  QString role;  // "admin", "therapist" or "receptionist"
  std::function<void(const QString& target)> navigate;
  QString assistantKey = QStringLiteral("help_assistant");
  std::optional<QStringList> activeModules;
  std::optional<QStringList> lockedModules;
  std::optional<QByteArray> screenshot;  // PNG; never logged or stored here
  bool opensFeedback = false;
  QPointer<QWidget> hostContext;
};

// A screen that hosts the figure.
struct TolFigureHost {
  std::function<void(const HelpPanelRequest&)> openHelp;
  TolCorner home = TolCorner::bottomLeft;
  bool showIntroHint = false;
  std::function<QString()> screenName;  // empty text while the screen is not shown
};
using TolFigureHostId = quint64;

// Random choices of motions; two waves in a row are never the same.
class TolMotionPicker {
 public:
  explicit TolMotionPicker(std::uint32_t seed = std::random_device{}());
  TolMotion pickOther(const QList<TolMotion>& candidates, std::optional<TolMotion> last);
  TolMotion pickWave();
  TolMotion pickYawn();
  // One motion of the chat's gesture families, never the one that family
  // played last.
  enum class Family { bow, joy, wave, sad };
  TolMotion pickOf(Family family);

 private:
  std::mt19937 random_;
  std::optional<TolMotion> lastWave_;
  QHash<int, TolMotion> lastOfFamily_;
};

class AssistantController : public QObject, public ui::TolObstructionSink, public ui::TolAssistantSession {
  Q_OBJECT
 public:
  using StartTimer = std::function<void(int ms, QObject* context, std::function<void()> fire)>;
  static constexpr int kGreetingDelayMs = 10000;

  // The one controller of the run (created at first use).
  static AssistantController& instance();
  static std::shared_ptr<AssistantController> shared();

  explicit AssistantController(QObject* parent = nullptr);
  ~AssistantController() override;

  void setClock(std::function<DateTime()> now);
  void setPreferenceStore(std::function<shell::PreferenceStore*()> store);
  void setStartTimer(StartTimer startTimer);
  void setMotionSeed(std::uint32_t seed) { picker_ = TolMotionPicker(seed); }

  // The figure's observable requests (mood, pointer, activity, wink,
  // massage, motion, offline, drag style) live here.
  TolFigureSignals& figure() { return figure_; }
  const TolFigureSignals& figure() const { return figure_; }
  std::optional<DateTime> happyUntil() const { return happyUntil_; }
  void setHappyUntil(std::optional<DateTime> until);
  int doneCounter() const { return doneCounter_; }
  void bumpDoneCounter();
  void requestMotion(TolMotion motion) { figure_.requestMotion(motion); }

  // ---- the help chat's gestures and mood ----
  void setMood(TolMood mood) { figure_.setMood(mood); }
  void playBow();
  void playJoy();  // happy for a second, then a joy motion
  void playWave();
  void playSad();
  // The salute, then (1.95 s later: the salute's 1.3 s at the figure's
  // pace) back to the home corner.
  static constexpr int kSaluteReturnMs = 1950;
  void saluteAndReturn();

  // Notifies `changed` after the current pass of the event loop.
  void runAfterFrame();

  // ---- hosts ----
  TolFigureHostId registerHost(TolFigureHost host);
  void unregisterHost(TolFigureHostId id);
  bool hasHost() const { return !hosts_.isEmpty(); }
  const TolFigureHost* activeHost() const;

  // ---- obstructions ----
  void reportObstruction(ui::TolObstructionKey key, const ui::TolObstruction& record) override;
  void unregisterObstruction(ui::TolObstructionKey key) override;
  const QHash<ui::TolObstructionKey, ui::TolObstruction>& obstructions() const { return obstructions_; }
  bool hiddenByScroll() const { return hiddenByScroll_; }
  void setHiddenByScroll(bool hidden);
  void resetPendingFlag();

  // ---- position ----
  void loadPosition();
  std::optional<QPointF> position() const { return position_; }
  void setPosition(std::optional<QPointF> position);
  std::optional<QPointF> panelPosition() const { return panelPosition_; }
  void setPanelPosition(std::optional<QPointF> position);
  void resetPosition();

  // ---- the utterance (the help panel Tol shows) ----
  // Replaces a panel still shown; answers the new panel's sequence number.
  int showHelpPanel(HelpPanelRequest request);
  // Ends when the current utterance ends: every opener of a panel that
  // was replaced meanwhile waits for the same end.
  QCoro::Task<void> utteranceFinished();
  const std::optional<HelpPanelRequest>& utterance() const { return utterance_; }
  int utteranceSequence() const { return utteranceSequence_; }
  bool utteranceHidden() const { return utteranceHidden_; }
  bool finishPending() const { return finishPending_; }
  int holdCount() const { return holdCount_; }
  void holdUtterance();
  void releaseUtterance();
  void finishUtterance(bool force = false);
  void stopUtterance(bool countAsShown = true);
  void suspendUtterance();
  void resumeUtterance();
  double panelRatio() const { return panelRatio_; }
  // The docked chat window's height share, kept for the run.
  void setPanelRatio(double ratio) {
    panelRatio_ = ratio;
    runAfterFrame();
  }
  int bubblesByTol() const { return bubblesByTol_; }
  void setBubblesByTol(int count);
  QPointF figureAnchor() const { return figureAnchor_; }
  void setFigureAnchor(QPointF anchor) { figureAnchor_ = anchor; }

  // ---- offline and lock ----
  void setOffline(bool offline);
  // Follows the service's online changes while the subscription lives.
  Subscription watchConnectivity(ConnectivityService* connectivity);
  void onLockChanged(bool locked);
  bool wasLocked() const { return wasLocked_; }

  // ---- day events ----
  bool greetDay();
  TolMotion greetOnUnlock();
  void cancelGreeting();
  bool greetingPending() const { return greetingPending_; }
  bool fridayDanceDue(const DateTime& now) const;
  bool playFridayDance();
  std::optional<DateTime> firstStartToday(const DateTime& now) const;
  bool massageDoneToday(const DateTime& now) const;
  void markMassageDay(const DateTime& now);

  // The sign-out step: the panel closes at once, its own place is forgotten.
  void resetSession() override;

 Q_SIGNALS:
  // The plain state changed (hosts, obstructions, utterance, position, …).
  void changed();
  void hostsChanged();
  void happyUntilChanged();
  void doneCounterChanged();
  void reconnected();
  void utteranceEnded();

 private:
  DateTime now() const;
  shell::PreferenceStore* store() const;

  TolFigureSignals figure_;
  std::function<DateTime()> now_;
  std::function<shell::PreferenceStore*()> store_;
  StartTimer startTimer_;
  TolMotionPicker picker_;
  std::optional<DateTime> happyUntil_;
  int doneCounter_ = 0;
  QList<std::pair<TolFigureHostId, TolFigureHost>> hosts_;
  TolFigureHostId nextHost_ = 1;
  QHash<ui::TolObstructionKey, ui::TolObstruction> obstructions_;
  bool hiddenByScroll_ = false;
  std::optional<QPointF> position_;
  bool positionLoaded_ = false;
  std::optional<QPointF> panelPosition_;
  std::optional<HelpPanelRequest> utterance_;
  int utteranceSequence_ = 0;
  bool utteranceHidden_ = false;
  bool finishPending_ = false;
  int holdCount_ = 0;
  int bubblesByTol_ = 0;
  QPointF figureAnchor_;
  double panelRatio_ = 0.62;
  bool wasLocked_ = false;
  bool greetingPending_ = false;
  quint64 greetingGeneration_ = 0;
  bool notifyQueued_ = false;
};

}  // namespace tolvane::help
