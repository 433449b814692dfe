#pragma once
// An output's messages (the errors, notes and warnings of a print, a save
// or a send) as `toast`s on the page of the view model that started it, for
// as long as that view model lives (its toast service lives as long). With
// `onlyWhileShown` they also wait for its page to be up: an output that
// ends after its page has closed says nothing.

#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QString>

#include <exception>

namespace tolvane {

template <class Outputs, class ViewModel>
void toastOutputMessages(Outputs& outputs, ViewModel* model, ui::ToastService& toast, bool onlyWhileShown = false) {
  QPointer<ViewModel> self(model);
  ui::ToastService* toasts = &toast;
  const auto live = [self, onlyWhileShown] { return self && (!onlyWhileShown || self->page()); };
  outputs.showError = [self, toasts, live](const QString& text, std::exception_ptr cause) {
    if (live()) toasts->showError(self->page(), text, cause);
  };
  outputs.showInfo = [self, toasts, live](const QString& text) {
    if (live()) toasts->showInfo(self->page(), text);
  };
  outputs.showWarning = [self, toasts, live](const QString& text) {
    if (live()) toasts->showWarning(self->page(), text);
  };
}

}  // namespace tolvane
