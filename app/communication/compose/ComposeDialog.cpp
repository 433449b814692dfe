/*
 * Opens a compose body as a panel dialog, couples its two input fields to their text controllers
 * and leads both Escape and the close control through requestClose(). That asks the discard
 * question while hasUnsavedText() holds and otherwise goes straight to closeNow(), which finds the
 * surrounding dialog by walking up the parents. Typed text travels from field to controller, whose
 * changed signal then runs the subclass's refresh().
 */
#include "communication/compose/ComposeDialog.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tolvane::communication {

// The lambda shares ownership of the client, so the client lives as long as any copy of the
// function. Test the result before calling it: an empty std::function throws when called.
std::function<QCoro::Task<FunctionResponse>(QString name, Json body)> composeFunctionsOf(ServiceLocator& locator) {
  if (!locator.isRegistered<BackendClient>()) return {};
  const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
  return [client](QString name, Json body) { return invokeEdgeFunction(client.get(), std::move(name), std::move(body)); };
}

ui::AppDialog* ComposeDialogBody::openPanel(QWidget* context, ComposeDialogBody* body, const QString& title, int width,
                                            const QString& trailKey) {
  ui::AppDialogParams params;
  params.title = title;
  params.body = body;
  params.kind = DialogAlertKind::panel;
  params.width = width;
  params.hideButtons = true;
  params.barrierDismissible = false;
  params.trailKey = trailKey;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  if (!dialog) {
    // After a null return the caller's `body` pointer dangles.
    delete body;
    return nullptr;
  }
  dialog->installEventFilter(body);
  return dialog.data();
}

void ComposeDialogBody::bindFields(QLineEdit* subjectField, QPlainTextEdit* messageField, ui::TextController* subject,
                                   ui::TextController* message) {
  QPointer<ui::TextController> subjectText(subject), messageText(message);
  // textEdited fires for typing only, not for setText(), so a controller's change written into the
  // field does not echo back.
  connect(subjectField, &QLineEdit::textEdited, this, [subjectText](const QString& t) {
    if (subjectText) subjectText->setText(t);
  });
  // textChanged fires for setPlainText() too; the comparison ends the round trip between field and
  // controller.
  connect(messageField, &QPlainTextEdit::textChanged, this, [messageText, messageField] {
    if (messageText && messageText->text() != messageField->toPlainText()) messageText->setText(messageField->toPlainText());
  });
  connect(subject, &ui::TextController::changed, this, [this, subject, subjectField] {
    if (subjectField->text() != subject->text()) subjectField->setText(subject->text());
    refresh();
  });
  connect(message, &ui::TextController::changed, this, [this, message, messageField] {
    // Writing an equal text again would reset the cursor while someone types.
    if (messageField->toPlainText() != message->text()) messageField->setPlainText(message->text());
    refresh();
  });
}

void ComposeDialogBody::requestClose() {
  if (!hasUnsavedText()) {
    closeNow();
    return;
  }
  // The answer comes later, when this body may already be gone.
  QPointer<ComposeDialogBody> self(this);
  ui::AppDialog::open(this, ui::discardChangesDialogParams([self] {
                        if (self) self->closeNow();
                      }));
}

void ComposeDialogBody::closeNow() {
  // The subclass lets go first, then listeners hear of the close, and only then does the dialog
  // end.
  beforeClose();
  Q_EMIT closeRequested();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
      dialog->closeWith(std::nullopt);
      return;
    }
}

bool ComposeDialogBody::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    requestClose();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane::communication
