/*
 * Asks for a new PIN by filling in the parameters of the shared PIN panel and awaiting its result.
 * The panel is given the weakness check as a callback and the texts for its second entry.
 */
#include "access/pin/PinEntryDialog.h"

#include "access/pin/UnlockPin.h"

#include <QApplication>

namespace tolvane::access {

namespace {

// The main window: the root navigator's place.
QWidget* mainWindowOf(QWidget* context) {
  // A widget's window() is never null, so the fallbacks serve a null context only: first the
  // active window, then the first visible top-level one. With neither, the result is null.
  if (context && context->window()) return context->window();
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) return top;
  return context;
}

}  // namespace

QCoro::Task<std::optional<QString>> showSetPinDialog(QWidget* context, int length, QString subtitle, QString title,
                                                     std::optional<QColor> accent,
                                                     std::optional<QColor> secondaryAccent) {
  ui::PinEntryParams p;
  p.title = std::move(title);
  p.subtitle = std::move(subtitle);
  p.accent = accent;
  p.secondaryAccent = secondaryAccent;
  p.length = length;
  p.showCancel = true;
  p.validator = [](const QString& pin) { return weakPinValidatorText(pin); };
  p.confirmTitle = QStringLiteral("PIN bestätigen");
  p.confirmText = QStringLiteral("Gib denselben PIN erneut ein.");
  // The context is used only here, before the wait, so it is not touched again after the dialog
  // has closed.
  QCoro::Task<std::optional<QString>> showing = ui::showPinEntryDialog(mainWindowOf(context), std::move(p));
  co_return co_await std::move(showing);
}

}  // namespace tolvane::access
