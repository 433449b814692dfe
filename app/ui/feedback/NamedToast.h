#pragma once
// Toasts that name a person ("Patient erfolgreich gespeichert: " and the
// name): shown in full, while the toast's log line, its error report and the
// guide's help text carry the fixed text only. The kit's log masks numbers
// and addresses, not names. UI thread only.

#include <QPointer>
#include <QString>

#include <exception>

class QWidget;

namespace tolvane::ui {

class ToastService;

enum class NamedToastKind { info, warning, error, permissionDenied };

// `text` holds `%1` where the name stands on screen; the log gets `text`
// with the `%1` left out.
void showToastNamingPerson(ToastService& toasts, QPointer<QWidget> context, NamedToastKind kind, const QString& text,
                           const QString& name, std::exception_ptr cause = nullptr);

// The text the log gets for `text` of showToastNamingPerson.
QString namedToastLoggedText(const QString& text);

}  // namespace tolvane::ui
