/*
 * Builds and shows a dialog that offers the first video of the catalogue. startVideoBody() lays
 * out a text, a tile and, when the tile cannot play, a notice with the chapter list;
 * showStartVideoDialog() hands that body to the app dialog and waits until it is over. A click on
 * the tile runs the close callback and then opens the link. startVideoDialogFor() decides whether
 * there is something to offer and returns an empty function if not.
 */
#include "help/centre/StartVideoDialog.h"

#include "help/centre/HelpVideoTile.h"
#include "help/centre/HelpVideos.h"
#include "shell/ViewLog.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::help {

namespace {
constexpr ui::IconGlyph kStartIcon{0xE04B};  // videocam
}

QWidget* startVideoBody(const HelpVideoCatalogue& catalogue, std::function<void()> close,
                        std::function<void(const QString&)> open) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("start_video"));
  shell::noteRootView(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* text = new QLabel(QStringLiteral("Im Erklärvideo zeigen wir dir den Kalender: Termine erstellen, verschieben und "
                                         "im Blick behalten. Weitere Videos findest du jederzeit in der Hilfe."));
  text->setWordWrap(true);
  column->addWidget(text);
  if (catalogue.videos.isEmpty()) return body;
  const HelpVideo& video = catalogue.videos.first();
  auto* tile = new HelpVideoTile(catalogue, video, std::nullopt, [close, open](const QString& link) {
    // The dialog goes first, then the browser opens.
    if (close) close();
    if (open)
      open(link);
    else
      openHelpVideoLink(link);
  });
  // Integer arithmetic: 396 * 9 is 3564, and 3564 / 16 gives 222, the height of a 16:9 picture 396
  // wide.
  tile->setFixedHeight(396 * 9 / 16);
  column->addWidget(tile);
  if (!tile->canPlay()) {
    auto* notice = new QLabel(helpVideoUnavailableText() + QStringLiteral(" Die Kapitel unten zeigen, was es erklärt."));
    notice->setObjectName(QStringLiteral("start_video_unavailable"));
    notice->setWordWrap(true);
    column->addWidget(notice);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(180);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                                         "QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(helpVideoChapterList(catalogue, video, {}, body));
    column->addWidget(scroll);
  }
  return body;
}

QCoro::Task<void> showStartVideoDialog(QWidget* context) {
  // The close callback is needed before the dialog exists, so it shares this slot, which is filled
  // in further down. Until then, or once the dialog is deleted, the slot reads null, the cast
  // gives null and closing does nothing.
  auto dialog = std::make_shared<QPointer<QWidget>>();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Dein Start mit Tolvane");
  p.confirmIcon = kStartIcon;
  p.width = 460;
  p.confirmLabel = QStringLiteral("Später ansehen");
  p.cancelLabel.clear();
  QWidget* body = startVideoBody(helpVideoCatalogue(), [dialog] {
    if (auto* d = qobject_cast<ui::AppDialog*>(dialog->data())) d->closeWith(std::nullopt);
  });
  p.body = body;
  QPointer<QWidget> bodyGuard(body);
  // The task is awaited only after the walk up the parents: co_await returns when the dialog is
  // over, and the slot would stay empty while it is open. The guard covers a body already deleted
  // by then.
  auto showing = ui::showAppDialog(context, std::move(p));
  // The dialog holds the body now: its frame is the way to close it.
  for (QWidget* w = bodyGuard ? bodyGuard->parentWidget() : nullptr; w; w = w->parentWidget())
    if (qobject_cast<ui::AppDialog*>(w)) *dialog = w;
  co_await std::move(showing);
}

std::function<QCoro::Task<void>(QWidget* context)> startVideoDialogFor(const HelpVideoCatalogue& catalogue) {
  if (catalogue.videos.isEmpty() || helpVideoLink(catalogue, catalogue.videos.first()).isEmpty()) return {};
  return &showStartVideoDialog;
}

std::function<QCoro::Task<void>(QWidget* context)> startVideoDialogIfPublished() {
  return startVideoDialogFor(helpVideoCatalogue());
}

}  // namespace tolvane::help
