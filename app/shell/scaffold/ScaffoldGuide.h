#pragma once
// What the main scaffold tells the guide character, which lives in an area
// above the shell: its first show, its start checks 20 seconds later, every
// change of the selected main entry and every change of its state (the
// navigation badges, the held mails). The help area installs the hooks at
// start-up; without them the scaffold calls nothing. UI thread only.
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::shell {

class MainScaffoldPage;
struct MainScaffoldState;

struct ScaffoldGuideHooks {
  std::function<void(MainScaffoldPage&)> started;
  std::function<void(MainScaffoldPage&)> startChecks;
  // The label of the selected entry; none outside the entry list.
  std::function<void(MainScaffoldPage&, const std::optional<QString>& label)> tabChanged;
  std::function<void(MainScaffoldPage&, const MainScaffoldState& before, const MainScaffoldState& now)> stateChanged;
};

inline constexpr int kScaffoldStartChecksMs = 20000;

void installScaffoldGuideHooks(ScaffoldGuideHooks hooks);
const ScaffoldGuideHooks& scaffoldGuideHooks();

}  // namespace tolvane::shell
