#pragma once
// The start video offered once after the first-start wizard: the calendar
// video's tile under a short text, "Später ansehen" to close. A click on
// the tile closes the dialog and opens the video in the browser; while the
// video is not published here the tile lists its chapters and cannot play.
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace tolvane::help {

struct HelpVideoCatalogue;

// The dialog's body; `close` ends the dialog.
QWidget* startVideoBody(const HelpVideoCatalogue& catalogue, std::function<void()> close,
                        std::function<void(const QString& link)> open = {});

// Shows the dialog over `context`; ends when it has closed.
QCoro::Task<void> showStartVideoDialog(QWidget* context);

// The dialog to offer after the first-start wizard: showStartVideoDialog
// once the catalogue's calendar video plays here (it has a watch link),
// else none. A video that is not published is not offered: the offer then
// stays open (its one-time flag unset) for the installation that has it.
std::function<QCoro::Task<void>(QWidget* context)> startVideoDialogFor(const HelpVideoCatalogue& catalogue);
// The same for the catalogue the application carries.
std::function<QCoro::Task<void>(QWidget* context)> startVideoDialogIfPublished();

}  // namespace tolvane::help
