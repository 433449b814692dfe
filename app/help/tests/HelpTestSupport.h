/*
 * Builds a hint service whose clock, store, sound, formality and timers are callbacks into the
 * rig, so a test changes a member and the service sees it at its next call. Moving the clock fires
 * nothing: started callbacks wait in a list until fireAll runs them.
 */
#pragma once
// A hint service and a controller on a real preference file, with a clock
// and timers the test moves by hand.
#include "help/assistant/AssistantController.h"
#include "help/hints/TolHintService.h"
#include "shell/PreferenceStore.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tolvane::help::testing {

struct ManualTimers {
  struct Pending {
    int ms = 0;
    std::function<void()> fire;
  };
  QList<Pending> pending;
  TolHintService::StartTimer start() {
    // Captures this, so the timers must stay in place while the starter is in use. The delay is
    // recorded but not waited for, and the context object is ignored.
    return [this](int ms, QObject*, std::function<void()> fire) { pending.append({ms, std::move(fire)}); };
  }
  void fireAll() {
    // Emptied before the loop, so a callback that starts another timer adds to the new list, which
    // waits for the next fireAll.
    const QList<Pending> due = std::exchange(pending, {});
    for (const Pending& p : due) p.fire();
  }
};

struct HintRig {
  QTemporaryDir dir;
  // Declared after dir because its path comes from it.
  std::unique_ptr<shell::PreferenceStore> store = std::make_unique<shell::PreferenceStore>(dir.filePath("prefs.ini"));
  DateTime now = DateTime::local(2025, 3, 7, 9, 0);  // a Friday
  ManualTimers timers;
  int sounds = 0;
  bool formal = false;
  std::unique_ptr<TolHintService> service;

  explicit HintRig(bool load = true, bool figure = true) {
    service = makeService();
    if (load) service->loadSettings();
    service->setFigurePresent(figure);
  }
  // A further service made here shares the store, clock and timers of the first.
  std::unique_ptr<TolHintService> makeService() {
    TolHintService::Options options;
    options.now = [this] { return now; };
    options.preferenceStore = [this] { return store.get(); };
    options.playSound = [this] { ++sounds; };
    options.isFormal = [this] { return formal; };
    options.startTimer = timers.start();
    return std::make_unique<TolHintService>(std::move(options));
  }
  void advanceSeconds(qint64 s) { now = now.addSeconds(s); }
};

inline ui::TolHint hintOf(ui::TolHintKind kind, std::optional<QString> id = std::nullopt, int displayMs = 0) {
  ui::TolHint hint;
  hint.kind = kind;
  hint.text = QStringLiteral("Ein Hinweis");
  hint.id = std::move(id);
  hint.displayMs = displayMs;
  return hint;
}

}  // namespace tolvane::help::testing
