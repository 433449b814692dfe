#pragma once
// What the kit and the features call of the guide character's hint service.
// The service itself lives in the help area; until one is installed in the
// kit's services (`KitServices.h`) every "when the hint service is
// registered" branch of the kit takes its not-registered path. UI thread only.
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tolvane::ui {

// The hint kinds of the domain model (also the preference-key suffixes).
using TolHintKind = ::tolvane::TolHintKind;
using TolHintLevel = ::tolvane::TolHintLevel;

// What the help assistant receives when the user asks about a hint: Tol's
// first message in the help panel, one sentence of context for the
// assistant, a question asked on the user's behalf, and whether the opening
// message offers the panel's error report.
struct TolHintFollowUp {
  std::optional<QString> openingMessage;
  std::optional<QString> question;
  QString context;
  bool offersErrorReport = false;
};

// One hint offer. `key()` is its identity for muting and closing: the id
// when there is one, else the kind's name (all what's-new hints without an
// id share "whatsNew").
struct TolHint {
  TolHintKind kind = TolHintKind::explanation;
  QString text;
  std::optional<QString> id;
  std::optional<QString> actionLabel;
  std::function<void()> action;
  std::optional<TolHintFollowUp> followUp;
  int displayMs = 0;  // the hint goes by itself after this time; 0: it stays until closed
  QString key() const;
};

// One tap on a locked button: when and with which reason.
struct LockedTap {
  qint64 atMs = 0;
  QString reason;
  bool operator==(const LockedTap&) const = default;
};

// One query in the shared list of recent searches (trimmed, lower case).
struct RecentSearch {
  qint64 atMs = 0;
  QString query;
  bool operator==(const RecentSearch&) const = default;
};

class TolHintService {
 public:
  virtual ~TolHintService() = default;
  // Offers a hint; true when it is shown (the service alone decides).
  virtual bool show(const TolHint& hint) = 0;
  // Shows an explanation that answers the user's own action at once
  // (muting, the gap and a shown hint do not hold it back).
  virtual bool showNow(const TolHint& hint) { return show(hint); }
  // Counts one warning toast (the guide offers help after several).
  virtual void countWarning() = 0;
  // The informal or the formal text, as the practice addresses its users.
  virtual QString addressed(const QString& informal, const QString& formal) const = 0;
  // The shared list of recent locked-button taps.
  virtual QList<LockedTap>& recentLockedTaps() = 0;
  // The shared list of recent searches of all search fields, oldest first.
  virtual QList<RecentSearch>& recentSearches() = 0;
  // Counts one manual use of a feature ("single_appointment"), from which
  // the guide offers its tips.
  virtual void recordFeatureUse(const QString& feature) { (void)feature; }
  // The user has found the feature a tip points to ("terminplaner").
  virtual void markFeatureUsed(const QString& usedKey) { (void)usedKey; }
  // Plays the hint sound when the sound is on and hints are not off.
  virtual void playHintSound() {}
  // Whether the hint with this key has been dismissed for good.
  virtual bool isSuppressed(const QString& key) const {
    (void)key;
    return false;
  }

  // The device's hint settings (the profile's card shows and changes them).
  virtual TolHintLevel level() const { return TolHintLevel::normal; }
  virtual void setLevel(TolHintLevel level) { (void)level; }
  virtual bool soundOn() const { return true; }
  virtual void setSound(bool on) { (void)on; }
  // Calls `changed` (in the context's thread, while the context lives)
  // whenever the level or the sound setting changes.
  virtual void watchSettings(QObject* context, std::function<void()> changed) {
    (void)context;
    (void)changed;
  }

  // The sign-out clean-up: the shown hint and the in-memory records go;
  // muted and closed hints stay.
  virtual void resetSession() {}
};

// What the sign-out calls of the guide's controller: its help panel closes
// at once and the panel's own place is forgotten.
class TolAssistantSession {
 public:
  virtual ~TolAssistantSession() = default;
  virtual void resetSession() = 0;
};

// The installed hint service, or null; never throws.
TolHintService* tolHintServiceOrNull();

}  // namespace tolvane::ui
