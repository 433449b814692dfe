#pragma once
// The breadcrumb trail above a page's content: the main section the user is
// in, then the pages opened on the way, oldest first, keyed uniquely.
// Detail pages register when first shown (TrailRegistration) and leave the
// trail when they go; the main section tabs set the current section.
// Listeners are told from the event loop after each change, never inside
// the call that changed the trail. A singleton of the service locator.
// UI thread only.

#include "core/Stream.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {

class ScreenRouter;

struct ViewTrailEntry {
  QString key;    // "patient_selection", "service_block_" + id, ...
  QString label;  // what the trail shows
  std::function<void()> onReturn;  // goes back to this page
};

// One notice per change of the trail or the section.
struct TrailChanged {
  bool operator==(const TrailChanged&) const = default;
};

class ActiveViewTracker {
 public:
  ActiveViewTracker() = default;
  ActiveViewTracker(const ActiveViewTracker&) = delete;
  ActiveViewTracker& operator=(const ActiveViewTracker&) = delete;

  // A new key is appended (answer: none). A key already in the trail cuts
  // the entries after it (one notice when any went) and answers that entry
  // as it was first registered.
  std::optional<ViewTrailEntry> registerEntry(ViewTrailEntry entry);
  // Removes the entry with the key and notifies; nothing without one.
  void remove(const QString& key);
  std::optional<ViewTrailEntry> find(const QString& key) const;
  // Stores the label and notifies, unless it equals the stored one.
  void setCurrentSection(std::optional<QString> label);

  const QList<ViewTrailEntry>& entries() const { return entries_; }
  const std::optional<QString>& currentSection() const { return currentSection_; }
  Stream<TrailChanged> changes() const { return changes_.stream(); }

 private:
  void notify() { changes_.add(TrailChanged{}); }

  QList<ViewTrailEntry> entries_;
  std::optional<QString> currentSection_;
  StreamController<TrailChanged> changes_;
};

// Registers the tracker as a singleton of the locator.
void registerActiveViewTracker(ServiceLocator& locator);

// A detail page's place in the trail, for the kit's DialogScaffold: after
// the page's first show it records the router's depth and registers the
// key with an `onReturn` that leaves pages while the router is deeper,
// stopping at the first refusal. When the key is already in the trail (the
// user came back to it), the pages opened since are left instead. A change
// of key or label registers anew; the entry goes with this object. A page
// destroyed before its first show leaves no entry. Owned by the page (a
// child QObject) or by a member of it.
class TrailRegistration : public QObject {
  Q_OBJECT

 public:
  TrailRegistration(QWidget* page, std::shared_ptr<ActiveViewTracker> tracker, std::shared_ptr<ScreenRouter> router,
                    std::optional<QString> key, QString label);
  ~TrailRegistration() override;

  // The page was rebuilt with this key and label.
  void update(std::optional<QString> key, QString label);
  const std::optional<QString>& registeredKey() const { return registered_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void registerNow();
  void unregister();

  QPointer<QWidget> page_;
  std::shared_ptr<ActiveViewTracker> tracker_;
  std::shared_ptr<ScreenRouter> router_;
  std::optional<QString> key_;
  QString label_;
  std::optional<QString> registered_;
  bool shown_ = false;
};

// Leaves pages while the router is deeper than `depth`, stopping at the
// first refused pop (or when a pop does not make it shallower).
void popBackTo(ScreenRouter& router, int depth);

// The main section tabs' trail listener: calls `clearSelection` whenever
// the tracker notifies and the trail has grown since the last notice.
class TrailGrowthListener {
 public:
  TrailGrowthListener(std::shared_ptr<ActiveViewTracker> tracker, std::function<void()> clearSelection);

 private:
  std::shared_ptr<ActiveViewTracker> tracker_;
  std::function<void()> clearSelection_;
  qsizetype count_ = 0;
  Subscription subscription_;  // last: cancelled before the rest goes
};

}  // namespace tolvane::ui
