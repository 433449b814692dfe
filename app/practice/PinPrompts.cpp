/*
 * Runs the PIN dialogs of the users page as coroutines: ask for a new PIN, store it through the
 * access session and report the outcome in a toast, or fetch a readable PIN and show it in a
 * panel. The prompts hold the page in a QPointer and look at it again after a wait, because the
 * page may be destroyed while a dialog or a call is open. Services are looked up in the locator
 * where they are needed, and a missing one ends the flow quietly.
 */
#include "practice/PinPrompts.h"

#include "access/AccessSessionService.h"
#include "access/pin/PinEntryDialog.h"
#include "access/pin/UnlockPin.h"
#include "access/pin/UnlockPinService.h"
#include "access/profile/ProfileRules.h"
#include "appointments/TherapistSchedule.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

// Takes the page as a QPointer, so a page destroyed during the storing reads as null here and the
// result is dropped without a toast; the PIN itself may be stored by then.
void pinStoredToast(ServiceLocator& locator, QPointer<QWidget> page, const Result<void>& stored, const QString& name) {
  if (!page || !locator.isRegistered<ui::ToastService>()) return;
  auto toast = locator.get<ui::ToastService>();
  if (stored)
    toast->showInfo(page, QStringLiteral("PIN für ") + name + QStringLiteral(" gespeichert."));
  else
    toast->showError(page, stored.error().text);
}

}  // namespace

QCoro::Task<void> promptSetUserPin(ServiceLocator& locator, QWidget* pageWidget, UserProfile user) {
  QPointer<QWidget> page(pageWidget);
  if (!page) co_return;
  const int digits = access::unlockPinLength(user);
  const QString name = access::userDisplayName(user);
  QCoro::Task<std::optional<QString>> asking =
      access::showSetPinDialog(page, digits, access::choosePinSubtitle(digits), QStringLiteral("PIN für ") + name);
  const std::optional<QString> pin = co_await std::move(asking);
  // Three ways out with nothing stored: no PIN came back from the dialog, the page is gone, or no
  // access session is registered. Only past this line may *pin be read.
  if (!pin || !page || !locator.isRegistered<access::AccessSessionService>()) co_return;
  QCoro::Task<Result<void>> storing = locator.get<access::AccessSessionService>()->setUserUnlockPin(user, *pin);
  const Result<void> stored = co_await std::move(storing);
  pinStoredToast(locator, page, stored, name);
}

QCoro::Task<void> promptSetTherapistPin(ServiceLocator& locator, QWidget* pageWidget, Therapist therapist) {
  QPointer<QWidget> page(pageWidget);
  // A therapist without an id has no record to store a PIN for; *therapist.id further down relies
  // on this check.
  if (!page || !therapist.id) co_return;
  const QString name = fullName(therapist);
  QCoro::Task<std::optional<QString>> asking = access::showSetPinDialog(
      page, access::kTherapistPinLength, access::choosePinSubtitle(access::kTherapistPinLength),
      QStringLiteral("PIN für ") + name);
  const std::optional<QString> pin = co_await std::move(asking);
  if (!pin || !page || !locator.isRegistered<access::AccessSessionService>()) co_return;
  QCoro::Task<Result<void>> storing = locator.get<access::AccessSessionService>()->setTherapistUnlockPin(*therapist.id, *pin);
  const Result<void> stored = co_await std::move(storing);
  pinStoredToast(locator, page, stored, name);
}

QCoro::Task<void> showRevealedPin(ServiceLocator& locator, QWidget* pageWidget, PinTarget target) {
  QPointer<QWidget> page(pageWidget);
  if (!page) co_return;
  std::optional<qint64> id;
  QString name;
  // With both set the therapist wins, and the owner kind passed to reveal follows the same test,
  // so id and kind belong together. A therapist without an id ends the flow; it does not fall back
  // to the user.
  if (target.therapist) {
    id = target.therapist->id;
    name = fullName(*target.therapist);
  } else if (target.user) {
    id = target.user->id;
    name = access::userDisplayName(*target.user);
  }
  if (!id || !locator.isRegistered<BackendClient>()) co_return;
  // Lives in the coroutine frame, so it is still there while reveal is awaited.
  const access::UnlockPinService pins(QPointer<BackendClient>(locator.get<BackendClient>().get()));
  QCoro::Task<std::optional<QString>> revealing =
      pins.reveal(*id, target.therapist ? access::UnlockPinOwner::therapist : access::UnlockPinOwner::user);
  const std::optional<QString> pin = co_await std::move(revealing);
  if (!page) co_return;
  if (!pin) {
    if (locator.isRegistered<ui::ToastService>())
      locator.get<ui::ToastService>()->showInfo(
          page, QStringLiteral("Für ") + name +
                    QStringLiteral(" liegt keine lesbare Kopie des PINs vor — bitte den PIN einmal neu vergeben."));
    co_return;
  }
  QCoro::Task<void> showing = showPinDialog(page, QStringLiteral("Mit diesem PIN entsperrt ") + name +
                                                      QStringLiteral(" das Gerät."),
                                            *pin, QStringLiteral("PIN von ") + name);
  co_await std::move(showing);
}

QCoro::Task<void> showPinDialog(QWidget* context, QString text, QString pin, QString title) {
  // Starts without a parent and is handed to the dialog through p.body. The bare context pointer
  // is used only before the wait at the end.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* explanation = new QLabel(text, body);
  explanation->setAlignment(Qt::AlignCenter);
  explanation->setWordWrap(true);
  auto* digits = new QLabel(pin, body);
  digits->setObjectName(QStringLiteral("revealedPin"));
  digits->setAlignment(Qt::AlignCenter);
  digits->setWordWrap(true);
  digits->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Read out across the desk: the large display style, bold and spaced.
  QFont font = ui::themeOf(context).text.displayLarge.font();
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 10);
  digits->setFont(font);
  // Measured with the bold, spaced font, so it must come after the font is set up. Two lines at
  // most: a line spacing of 60 pixels gives a limit of 120.
  digits->setMaximumHeight(2 * QFontMetrics(font).lineSpacing());
  // "Verstanden" stands centred under the PIN, not in the dialog's row of
  // actions at its right; it looks as that row's confirm button would.
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.kind = ui::DialogAlertKind::panel;
  p.confirmLabel = QStringLiteral("Verstanden");
  p.cancelLabel = QString();
  ui::ButtonParams understood;
  understood.label = p.confirmLabel;
  ui::ButtonKind kind = ui::ButtonKind::filled;
  // The look is taken from the confirm button the dialog would draw for these params, so title,
  // kind and labels are set before this loop. Without a confirm entry the filled default stays.
  for (const ui::DialogButtonSpec& look : ui::dialogButtons(p, context))
    if (look.role == ui::DialogButtonRole::confirm) {
      kind = look.filled ? ui::ButtonKind::filled : ui::ButtonKind::outline;
      understood.icon = look.icon;
      understood.borderColor = look.border;
      understood.backgroundColor = look.background;
      understood.foregroundColor = look.foreground;
    }
  // The dialog does not exist yet when the button is built, so the click climbs body's parents at
  // that moment until it meets the AppDialog, and closes it with true.
  understood.onPressed = [body] {
    for (QObject* o = body->parent(); o; o = o->parent())
      if (auto* dialog = qobject_cast<ui::AppDialog*>(o)) {
        dialog->closeWith(true);
        return;
      }
  };
  auto* close = new ui::AppButton(kind, understood, body);
  // Enter closes it, as it did the row's confirm button.
  QTimer::singleShot(0, close, [close] { close->setFocus(Qt::OtherFocusReason); });
  column->addWidget(explanation);
  column->addWidget(digits);
  column->addWidget(close, 0, Qt::AlignHCenter);
  p.body = body;
  p.hideButtons = true;
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  co_await std::move(showing);
}

}  // namespace tolvane::practice
