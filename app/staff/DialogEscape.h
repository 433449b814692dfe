#pragma once
// Escape on a staff editor dialog runs its cancel button (which asks before
// changes are lost) instead of closing the dialog outright.

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::staff {

void routeEscapeToCancel(ui::AppDialog* dialog);

}  // namespace tolvane::staff
