/*
 * Holds the state of the feedback form and runs one send at a time: upload the picture if wanted,
 * store the text, then show a toast and close the panel. Each state change emits changed().
 */
#include "shell/info/FeedbackSendFlow.h"

#include "shell/routing/Navigator.h"
#include "ui/feedback/Toast.h"

namespace tolvane::shell {

FeedbackSendFlow::FeedbackSendFlow(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

void FeedbackSendFlow::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Q_EMIT changed();
}

void FeedbackSendFlow::setAttachScreenshot(bool attach) {
  if (attach == attach_) return;
  attach_ = attach;
  Q_EMIT changed();
}

QPointer<QWidget> FeedbackSendFlow::toastContext() const {
  if (options_.openedFrom) return options_.openedFrom;
  if (Navigator* root = rootNavigator()) return root;
  return options_.panel;
}

QCoro::Task<void> FeedbackSendFlow::send() {
  if (!canSend() || !options_.service) co_return;
  QPointer<FeedbackSendFlow> self(this);
  sending_ = true;
  Q_EMIT changed();
  // Copies, because the flow may be destroyed or its text edited while the coroutine is suspended.
  // After the awaits, members are touched only once self is known to be alive.
  const auto service = options_.service;
  const QString text = text_;
  const QString screen = options_.screen;
  // Stays empty when the upload fails; the text is then sent without a picture.
  std::optional<QString> imageKey;
  if (attach_ && options_.screenshot && !options_.screenshot->isEmpty())
    imageKey = co_await service->uploadScreenshot(*options_.screenshot);
  const bool ok = co_await service->submit(imageKey, text, screen);
  if (!self) co_return;
  sending_ = false;
  Q_EMIT changed();
  if (options_.toasts) {
    if (ok)
      options_.toasts->showInfo(toastContext(), QString::fromUtf8(kFeedbackSentText));
    else
      options_.toasts->showError(toastContext(), QString::fromUtf8(kFeedbackFailedText));
  }
  if (ok && options_.closePanel) options_.closePanel();
}

}  // namespace tolvane::shell
