#pragma once
// What the two dialogs that write to patients share: the body of a panel
// dialog without its own buttons, a subject line and a message field kept
// in step with their text controllers, Escape and "Abbrechen" through the
// discard question while there is text to lose, and the close that takes
// the dialog with it. UI thread only.

#include "core/Json.h"
#include "data/client/FunctionsClient.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The pieces a dialog that writes to patients is built of.
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvane {
class ServiceLocator;
namespace ui {
class AppDialog;
class TextController;
class ToastService;
}  // namespace ui
}  // namespace tolvane

namespace tolvane::communication {

// The server functions the dialogs call, through the locator's backend
// client; none without one.
std::function<QCoro::Task<FunctionResponse>(QString name, Json body)> composeFunctionsOf(ServiceLocator& locator);

class ComposeDialogBody : public QWidget {
  Q_OBJECT
 public:
  // The close control: through the discard question when there is text.
  void requestClose();

 Q_SIGNALS:
  void changed();
  void closeRequested();

 protected:
  explicit ComposeDialogBody(QWidget* parent) : QWidget(parent) {}

  // Opens `body` as a panel of `width` over `context`'s window; a click
  // beside it does not close it (Escape asks first). Deletes the body and
  // answers none when no dialog opened.
  static ui::AppDialog* openPanel(QWidget* context, ComposeDialogBody* body, const QString& title, int width,
                                  const QString& trailKey);
  // Keeps each field and its controller in step both ways; a change of
  // either controller runs refresh().
  void bindFields(QLineEdit* subjectField, QPlainTextEdit* messageField, ui::TextController* subject,
                  ui::TextController* message);
  // Closes the dialog around the body, after `closeRequested`.
  void closeNow();

  // What closing would lose.
  virtual bool hasUnsavedText() const = 0;
  virtual void refresh() = 0;
  // Before the dialog closes (the body lets go of what it holds).
  virtual void beforeClose() {}

  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvane::communication
