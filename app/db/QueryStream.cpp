/*
 * Replaces repeated short texts by one shared copy while rows are read, and drives the re-running
 * of one watched statement for its listeners. watchedRunSource builds one WatchedRun, whose
 * controller calls start when the first listener joins. That follows the change announcements and
 * posts the first run, and each run's result goes through the controller to the listeners. stop
 * and end set stopped_, so a run that is already posted then does nothing.
 */
#include "db/QueryStream.h"

namespace tolvane::db::detail {

void RepeatedTexts::share(QList<SqlValue>& values) {
  for (SqlValue& value : values) {
    auto* text = std::get_if<QString>(&value);
    // Values that are not text, empty texts and texts above 32 characters pass through untouched;
    // one of exactly 32 is still shared.
    if (!text || text->isEmpty() || text->size() > kLongestShared) continue;
    if (const auto kept = kept_.constFind(*text); kept != kept_.cend()) {
      *text = *kept;
    } else if (kept_.size() < kMostKept) {
      kept_.insert(*text);
      packed_.offer(*text);  // the set holds these characters to the result's end
    }
  }
}

namespace {

using tolvane::detail::AnySink;
using tolvane::detail::AnyValue;
using tolvane::detail::ControllerCore;

class WatchedRun : public std::enable_shared_from_this<WatchedRun> {
 public:
  WatchedRun(Stream<QString> changes, QString table, std::function<AnyValue()> run)
      : changes_(std::move(changes)), table_(std::move(table)), run_(std::move(run)) {}
  ~WatchedRun() { controller_->close(); }

  void install() {
    // Weak handles, because this object owns the controller that keeps the callbacks. Strong ones
    // would close a cycle and neither would ever be freed.
    std::weak_ptr<WatchedRun> weak = weak_from_this();
    controller_->setOnFirst([weak] {
      if (auto self = weak.lock()) self->start();
    });
    controller_->setOnLast([weak] {
      if (auto self = weak.lock()) self->stop();
    });
  }

  Subscription listen(AnySink sink) { return controller_->listen(std::move(sink)); }

 private:
  void start() {
    std::weak_ptr<WatchedRun> weak = weak_from_this();
    changesSub_ = changes_.listen(
        [weak](const QString& table) {
          if (auto self = weak.lock())
            if (table == self->table_) self->runOnce();
        },
        [](std::exception_ptr e) { reportUncaughtError(std::move(e)); },
        [weak] {
          if (auto self = weak.lock()) self->end();
        });
    // Posting keeps the first run out of the listen call that led here.
    tolvane::detail::post(tolvane::detail::currentThreadContext(), [weak] {
      if (auto self = weak.lock()) self->runOnce();
    });
  }
  void runOnce() {
    // A posted run can still arrive after the last listener left or the announcements ended.
    if (stopped_) return;
    AnyValue result;
    try {
      result = run_();
    } catch (...) {
      reportUncaughtError(std::current_exception());
      return;
    }
    controller_->add(std::move(result));
  }
  void stop() {
    stopped_ = true;
    changesSub_.cancel();
    controller_->close();
  }
  void end() {
    stopped_ = true;
    controller_->close();
  }

  std::shared_ptr<ControllerCore> controller_ = std::make_shared<ControllerCore>(false);
  Stream<QString> changes_;
  QString table_;
  std::function<AnyValue()> run_;
  Subscription changesSub_;
  bool stopped_ = false;
};

}  // namespace

tolvane::detail::AnySource watchedRunSource(Stream<QString> changes, QString table, std::function<AnyValue()> run) {
  auto state = std::make_shared<WatchedRun>(std::move(changes), std::move(table), std::move(run));
  state->install();
  return [state](AnySink sink) {
    // The subscription keeps the shared runs alive, also when the caller
    // drops the stream handle.
    auto inner = std::make_shared<Subscription>(state->listen(std::move(sink)));
    return Subscription([state, inner] { inner->cancel(); });
  };
}

}  // namespace tolvane::db::detail
