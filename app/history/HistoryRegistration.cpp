/*
 * Connects the change history to the hooks of the shell: the area offers one start-up step, and
 * running it stores callbacks for the button, the dialog and the practice view. Sources and
 * permission are looked up inside the callbacks, when one is called, so the step itself needs
 * neither service.
 */
#include "history/HistoryRegistration.h"

#include "access/PermissionService.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"
#include "history/ChangeHistoryView.h"
#include "history/HistoryButton.h"
#include "shell/scaffold/ChangeHistoryHooks.h"

namespace tolvane::history {

namespace {

bool mayViewHistory() {
  ServiceLocator& locator = ServiceLocator::instance();
  // Without a registered permission service the answer is no, so a missing service closes the
  // history instead of failing the caller.
  if (!locator.isRegistered<access::PermissionService>()) return false;
  return locator.get<access::PermissionService>()->can(OfficePermission::viewHistory);
}

void installChangeHistoryWidgets() {
  shell::ChangeHistoryWidgets w;
  w.button = [](const QString& table, std::optional<qint64> recordId) -> QWidget* {
    return makeHistoryButton(mayViewHistory(), historySourcesFromLocator(), table, recordId);
  };
  w.openDialog = [](QWidget* context, const QString& table, qint64 recordId) {
    if (mayViewHistory()) openHistoryDialog(context, historySourcesFromLocator(), table, recordId);
  };
  w.practiceView = []() -> QWidget* {
    return new ChangeHistoryView(historySourcesFromLocator(), std::nullopt, std::nullopt, false);
  };
  shell::setChangeHistoryWidgets(std::move(w));
}

}  // namespace

shell::AreaRegistration historyArea() {
  return {QStringLiteral("history"),
          {shell::offer(shell::OfferKind::Hook, "change history widgets", &installChangeHistoryWidgets)}};
}

}  // namespace tolvane::history
