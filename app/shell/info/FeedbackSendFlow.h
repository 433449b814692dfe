#pragma once
// The send action of the help panel's feedback tab as a state holder: the
// text, the attach-screenshot choice, the screenshot taken when the panel
// opened and the screen it was opened on; the panel's form binds to it.
// UI thread only.
#include "shell/info/FeedbackService.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvane::ui {
class ToastService;
}

namespace tolvane::shell {

inline constexpr const char* kFeedbackSendingLabel = "Sendet …";
inline constexpr const char* kFeedbackSentText = "Danke! Dein Feedback wurde gesendet.";
inline constexpr const char* kFeedbackFailedText = "Feedback konnte nicht gesendet werden.";

class FeedbackSendFlow : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::shared_ptr<FeedbackService> service;
    std::shared_ptr<ui::ToastService> toasts;
    std::optional<QByteArray> screenshot;  // taken when the panel opened
    QString screen;                        // the screen description
    QPointer<QWidget> openedFrom;          // the toasts' context while it lives
    QPointer<QWidget> panel;               // else the panel's own
    std::function<void()> closePanel;      // after a successful send
  };
  explicit FeedbackSendFlow(Options options, QObject* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  bool attachScreenshot() const { return attach_; }
  void setAttachScreenshot(bool attach);
  bool sending() const { return sending_; }
  bool canSend() const { return !sending_ && !text_.trimmed().isEmpty(); }

  // Sends once; ignored with a blank text or while a send runs. A failure
  // keeps the text for another try.
  QCoro::Task<void> send();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<QWidget> toastContext() const;
  Options options_;
  QString text_;
  bool attach_ = true;
  bool sending_ = false;
};

}  // namespace tolvane::shell
