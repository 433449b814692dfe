#pragma once
// What the kit calls of the guide character's hint service. The guide
// itself is built elsewhere; until a TolHintService is installed in the
// kit's services (`KitServices.h`) every "when the hint service is
// registered" branch of the kit takes its not-registered path. UI thread only.
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::ui {

// The hint kinds of the domain model (also the preference-key suffixes).
using TolHintKind = ::tolvane::TolHintKind;

// What the guide explains when asked: the bubble's text, the question put
// to the help assistant and the context it gets.
struct TolExplanation {
  std::optional<QString> bubbleText;
  std::optional<QString> question;
  QString context;
  bool report = false;
};

struct TolHint {
  TolHintKind kind = TolHintKind::explanation;
  QString text;
  std::optional<QString> id;
  std::optional<QString> actionLabel;
  std::function<void()> action;
  std::optional<TolExplanation> explanation;
  int displayMs = 0;  // 0: the service's default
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
  virtual void show(const TolHint& hint) = 0;
  // Counts one warning toast (the guide offers help after several).
  virtual void countWarning() = 0;
  // The informal or the formal text, as the practice addresses its users.
  virtual QString addressed(const QString& informal, const QString& formal) const = 0;
  // The shared list of recent locked-button taps.
  virtual QList<LockedTap>& recentLockedTaps() = 0;
  // The shared list of recent searches of all search fields, oldest first.
  virtual QList<RecentSearch>& recentSearches() = 0;
  // Counts one manual use of a feature ("single_appointment"), from which
  // the guide offers its tips; counted by the help area's service.
  virtual void recordFeatureUse(const QString& feature) { (void)feature; }
};

// The installed hint service, or null; never throws.
TolHintService* tolHintServiceOrNull();

}  // namespace tolvane::ui
