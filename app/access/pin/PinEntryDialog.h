#pragma once
// The set-PIN dialog: the kit's PIN entry panel with the weakness rule of
// the unlock PIN and the confirmation step.
#include "ui/fields/PinEntryPanel.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane::access {

// The set-PIN dialog on the main window: n digits, the weakness validator
// ("PIN zu einfach. " + reason), the confirmation "PIN bestätigen" /
// "Gib denselben PIN erneut ein.", "Abbrechen". The PIN, or none.
QCoro::Task<std::optional<QString>> showSetPinDialog(QWidget* context, int length, QString subtitle, QString title,
                                                     std::optional<QColor> accent = std::nullopt,
                                                     std::optional<QColor> secondaryAccent = std::nullopt);

}  // namespace tolvane::access
