#pragma once
// The popovers that are open now (`openPopoverRegistry`): a popover control
// joins while it is shown and leaves when it is hidden or destroyed, so that
// the device lock can hide every one of them before the lock screen covers
// the window. UI thread only.
#include <QList>
#include <QWidget>

namespace tolvane::ui {

// Makes `popover` join the registry whenever it is shown and leave it when
// it is hidden or goes away; joins at once when it is already visible.
void joinPopoverRegistryWhileShown(QWidget* popover);

// The open popovers, oldest first.
QList<QWidget*> openPopovers();

// Hides every open popover (a copy of the registry) and empties the registry.
void hideOpenPopovers();

}  // namespace tolvane::ui
