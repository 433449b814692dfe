#pragma once
// The one hint service of the guide character: every feature offers its
// hint here, and this alone decides whether it shows now (the level, muted
// hints, one hint at a time, a gap after the last accepted one). It keeps
// the device's choices in the preference store (level, sound, muted and
// closed hints, feature counts) and plays the hint sound.
//
// Time comes from the clock given at construction and the auto-hide timer
// from its timer function, so tests move both by hand. UI thread only.
#include "core/DateTime.h"
#include "help/hints/HintRules.h"
#include "ui/guide/TolHint.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::help {

// Why an offer was refused, in the order the gate asks.
enum class HintRefusal {
  noPreferences,
  noFigureHost,
  panelOpen,
  levelOff,
  kindNotAllowed,
  keyMuted,
  hintCurrent,
  gap,
};
QString hintRefusalName(HintRefusal refusal);

inline constexpr char kHintLevelKey[] = "tol_hint_level";
inline constexpr char kHintSoundKey[] = "tol_hint_sound";
inline constexpr char kHintMutedPrefix[] = "tol_hint_muted_";
inline constexpr char kHintDismissedPrefix[] = "tol_hint_dismissed_";
inline constexpr char kWhatsNewVersionKey[] = "tol_whats_new_version";
inline constexpr char kWhatsNewSinceKey[] = "tol_whats_new_since";
inline constexpr char kWhatsNewAreasKey[] = "tol_whats_new_areas";
inline constexpr char kFeatureCountPrefix[] = "tol_feature_count_";
inline constexpr char kFeatureUsedPrefix[] = "tol_feature_used_";
inline constexpr char kWaitingTasksDayKey[] = "tol_waiting_tasks_day";
inline constexpr char kStatusBacklogWeekKey[] = "tol_status_backlog_week";

class TolHintService : public QObject, public ui::TolHintService {
  Q_OBJECT
 public:
  // Starts `fire` after `ms` (a one-shot timer owned by `context`).
  using StartTimer = std::function<void(int ms, QObject* context, std::function<void()> fire)>;

  struct Options {
    std::function<DateTime()> now;                               // empty: DateTime::now
    std::function<shell::PreferenceStore*()> preferenceStore;    // may answer null
    std::function<void()> playSound;                             // the hint sound; empty: silent
    std::function<bool()> isFormal;                              // empty: always informal
    StartTimer startTimer;                                       // empty: QTimer::singleShot
  };

  static constexpr qint64 kGapSeconds = 180;
  static constexpr qint64 kRarelyGapSeconds = 1800;
  static constexpr qint64 kWhatsNewWindowSeconds = 14 * 24 * 3600;

  explicit TolHintService(Options options, QObject* parent = nullptr);
  ~TolHintService() override;

  // ---- the gate ----
  bool show(const ui::TolHint& hint) override;
  bool showNow(const ui::TolHint& hint) override;
  // An explanation the user asked for (Tol dropped on an element): as
  // `showNow`, but also with the hints turned off, which silence only
  // what Tol offers by itself ("Fragen kannst du Tol immer").
  bool showRequested(const ui::TolHint& hint);
  // Why `show` would refuse the hint now (none: it would show).
  std::optional<HintRefusal> refusalOf(const ui::TolHint& hint) const;
  std::optional<HintRefusal> lastRefusal() const { return lastRefusal_; }
  void hide();
  const std::optional<ui::TolHint>& current() const { return current_; }
  bool isSuppressed(const QString& key) const override { return mutedKeys_.contains(key); }
  void mute(const QString& key);
  // "Nicht mehr fragen".
  void muteCurrent();
  // "Schließen": the second close of the same hint mutes it.
  void dismiss();
  int dismissCount(const QString& key) const { return dismissCounts_.value(key); }
  std::optional<DateTime> lastShownAt() const { return lastShownAt_; }

  // ---- what the overlay writes from the assistant controller ----
  void setFigurePresent(bool present) { figurePresent_ = present; }
  void setUtteranceOpen(bool open) { utteranceOpen_ = open; }
  void setScreenNameSource(std::function<QString()> source) { screenNameSource_ = std::move(source); }
  void setAllowedKinds(QSet<ui::TolHintKind> kinds) { allowedKinds_ = std::move(kinds); }
  QString currentScreenName() const;

  // ---- settings ----
  void loadSettings();
  bool hasPreferences() const { return preferences_ != nullptr; }
  ui::TolHintLevel level() const override { return level_; }
  void setLevel(ui::TolHintLevel level) override;
  bool soundOn() const override { return soundOn_; }
  void setSound(bool on) override;
  void watchSettings(QObject* context, std::function<void()> changed) override;
  QString addressed(const QString& informal, const QString& formal) const override;
  void countWarning() override;
  int warningCount() const { return warningCount_; }
  void playHintSound() override;
  void resetSession() override;
  // Brings back every muted and closed hint (the counts of features stay).
  void resetHints() override;

  QList<ui::LockedTap>& recentLockedTaps() override { return lockedTaps_; }
  QList<ui::RecentSearch>& recentSearches() override { return searches_; }
  const QList<RageClick>& rageClicks() const { return rageClicks_; }

  // ---- what's new ----
  bool checkWhatsNew(const QString& version, const std::optional<QString>& area);
  ui::TolHint whatsNewHint(const QString& version, const QStringList& items, const QString& area) const;

  // ---- feature tips, waiting tasks, status backlog ----
  void recordFeatureUse(const QString& feature) override { recordFeatureUse(feature, 1); }
  void recordFeatureUse(const QString& feature, int count);
  void markFeatureUsed(const QString& usedKey) override;
  bool offerWaitingTasks(const QList<WaitingTask>& tasks);
  bool statusBacklogDue() const;
  bool offerStatusBacklog(std::function<void()> open, const StatusBacklogCounts& counts);

  // ---- the overlay's own tips ----
  bool offerDragTip();
  bool offerRageClickHelp(const QPointF& windowPosition);

 Q_SIGNALS:
  void currentChanged();
  void levelChanged();
  void soundChanged();
  void warningCountChanged();

 public:
  // The service's clock.
  DateTime now() const;

 private:
  shell::PreferenceStore* fetchStore() const;
  // What keeps every hint back, asked for or not: no preferences, no figure
  // to carry it, or the panel open.
  std::optional<HintRefusal> hostRefusal() const;
  void accept(const ui::TolHint& hint);
  void storeBool(const QString& key, bool value);

  Options options_;
  shell::PreferenceStore* preferences_ = nullptr;
  ui::TolHintLevel level_ = ui::TolHintLevel::normal;
  bool soundOn_ = true;
  int warningCount_ = 0;
  std::optional<ui::TolHint> current_;
  quint64 currentSerial_ = 0;
  bool figurePresent_ = false;
  bool utteranceOpen_ = false;
  std::function<QString()> screenNameSource_;
  QSet<ui::TolHintKind> allowedKinds_;
  QSet<QString> mutedKeys_;
  QHash<QString, int> dismissCounts_;
  std::optional<DateTime> lastShownAt_;
  std::optional<HintRefusal> lastRefusal_;
  QList<RageClick> rageClicks_;
  QList<ui::RecentSearch> searches_;
  QList<ui::LockedTap> lockedTaps_;
};

// The drag tip of the overlay ("Neu: Tol lässt sich ziehen. …").
ui::TolHint dragTipHint();
inline constexpr char kDragTipId[] = "tip_tol_drag_explain";

}  // namespace tolvane::help
