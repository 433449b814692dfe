#pragma once
// Info toasts that name a person ("Patient erfolgreich gespeichert: " and
// the name): shown in full, while the toast's log line carries the fixed
// text only. The kit's log masks numbers and addresses, not names.
// UI thread only.

#include <QPointer>
#include <QString>

class QWidget;

namespace tolvane::ui {

class ToastService;

void showInfoNamingPerson(ToastService& toasts, QPointer<QWidget> context, const QString& fixedText,
                          const QString& name);

}  // namespace tolvane::ui
