/*
 * Keeps the ordered trail of opened pages and ties its entries to the pages' lifetimes. A page's
 * first show queues `registerNow`, which hands the tracker an entry whose callback holds the
 * router depth of that moment. If the key is already listed, the earlier entry's callback is run
 * instead and pops back to its own depth. Changes to the trail or the section end in one notice,
 * from which the growth listener works out whether a page was added.
 */
#include "ui/ActiveViewTracker.h"

#include "core/ServiceLocator.h"
#include "ui/ScreenSeams.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tolvane::ui {

std::optional<ViewTrailEntry> ActiveViewTracker::registerEntry(ViewTrailEntry entry) {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key != entry.key) continue;
    // With A, B, C in the trail, registering A removes two entries from index 1; registering C
    // cuts nothing and stays silent.
    if (i + 1 < entries_.size()) {
      entries_.remove(i + 1, entries_.size() - i - 1);
      notify();
    }
    // The stored entry wins: the label and callback passed in are dropped, so the caller gets the
    // older depth.
    return entries_[i];
  }
  entries_.append(std::move(entry));
  notify();
  return std::nullopt;
}

void ActiveViewTracker::remove(const QString& key) {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) {
      entries_.removeAt(i);
      notify();
      return;
    }
  }
}

std::optional<ViewTrailEntry> ActiveViewTracker::find(const QString& key) const {
  for (const ViewTrailEntry& e : entries_)
    if (e.key == key) return e;
  return std::nullopt;
}

void ActiveViewTracker::setCurrentSection(std::optional<QString> label) {
  if (label == currentSection_) return;
  currentSection_ = std::move(label);
  notify();
}

void registerActiveViewTracker(ServiceLocator& locator) {
  locator.registerSingleton<ActiveViewTracker>(std::make_shared<ActiveViewTracker>());
}

void popBackTo(ScreenRouter& router, int depth) {
  // The depth is read afresh each round, as a pop that reports success without shrinking the stack
  // would otherwise loop forever.
  for (int current = router.depth(); current > depth; current = router.depth()) {
    if (!router.maybePop() || router.depth() >= current) return;
  }
}

// ---------------------------------------------------------------------------

TrailRegistration::TrailRegistration(QWidget* page, std::shared_ptr<ActiveViewTracker> tracker,
                                     std::shared_ptr<ScreenRouter> router, std::optional<QString> key, QString label)
    : QObject(page),
      page_(page),
      tracker_(std::move(tracker)),
      router_(std::move(router)),
      key_(std::move(key)),
      label_(std::move(label)) {
  if (page) page->installEventFilter(this);
}

TrailRegistration::~TrailRegistration() { unregister(); }

bool TrailRegistration::eventFilter(QObject* watched, QEvent* event) {
  // `shown_` latches, so hiding and showing the page again does not register it twice.
  if (watched == page_ && event->type() == QEvent::Show && !shown_) {
    shown_ = true;
    // After the frame that shows the page, like every trail change.
    QTimer::singleShot(0, this, [this] { registerNow(); });
  }
  return QObject::eventFilter(watched, event);
}

void TrailRegistration::update(std::optional<QString> key, QString label) {
  if (key == key_ && label == label_) return;
  key_ = std::move(key);
  label_ = std::move(label);
  // Before the first show the new values are only stored; `registerNow` reads them later.
  if (!shown_) return;
  // The old entry must go first: with only the label changed, `registerNow` would find the same
  // key and keep the old label.
  unregister();
  registerNow();
}

void TrailRegistration::registerNow() {
  if (!page_ || !key_ || !tracker_) return;
  const int depth = router_ ? router_->depth() : 0;
  // Held weakly, so an entry sitting in the tracker does not keep the router alive.
  std::weak_ptr<ScreenRouter> weakRouter = router_;
  ViewTrailEntry entry{*key_, label_, [weakRouter, depth] {
                         if (auto router = weakRouter.lock()) popBackTo(*router, depth);
                       }};
  const std::optional<ViewTrailEntry> existing = tracker_->registerEntry(std::move(entry));
  if (!existing) {
    // Set only when this object added the entry, so one that met an existing key does not remove
    // that entry when destroyed.
    registered_ = key_;
    return;
  }
  // Back on a page already in the trail: leave what was opened since it.
  QTimer::singleShot(0, this, [this, onReturn = existing->onReturn] {
    if (page_ && onReturn) onReturn();
  });
}

void TrailRegistration::unregister() {
  if (registered_ && tracker_) tracker_->remove(*registered_);
  registered_.reset();
}

// ---------------------------------------------------------------------------

TrailGrowthListener::TrailGrowthListener(std::shared_ptr<ActiveViewTracker> tracker,
                                         std::function<void()> clearSelection)
    : tracker_(std::move(tracker)), clearSelection_(std::move(clearSelection)) {
  if (!tracker_) return;
  count_ = tracker_->entries().size();
  subscription_ = tracker_->changes().listen([this](const TrailChanged&) {
    const qsizetype now = tracker_->entries().size();
    if (now > count_ && clearSelection_) clearSelection_();
    // Updated on shrinking too: 3 to 2 clears nothing, and 2 back to 3 then counts as growth.
    count_ = now;
  });
}

}  // namespace tolvane::ui
