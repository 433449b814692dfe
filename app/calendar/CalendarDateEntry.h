#pragma once
// The calendar's date entry: a dialog with the text entry "dd.MM.yyyy" and
// a switch to a month view, for a day between `first` and `last`
// (1 January 2100 by default). The task ends with the day, or with none when
// the dialog is cancelled or dismissed. UI thread only.

#include <QCoro/QCoroTask>
#include <QDate>

#include <optional>

class QWidget;

namespace tolvane {

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate initial,
                                           QDate last = QDate(2100, 1, 1));

}  // namespace tolvane
