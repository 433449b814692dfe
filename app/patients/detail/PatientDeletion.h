#pragma once
// Deleting a patient after typing the name: the confirmation dialog, the
// name comparison and the steps around it. The delete is a soft delete:
// the patient stays visible in existing appointments. UI thread only.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::patients {

class PatientDetailViewModel;

// Commas become blanks; then trimmed, lower-cased, split at white space and
// sorted on both sides. An empty typed text never matches.
bool patientNameMatches(const QString& typed, const QString& expected);

// "Soll der Patient <name> wirklich gelöscht werden?" with the name field;
// "Löschen" hands the text over as typed and closes with true, "Abbrechen"
// hands nothing. Enter in the field does not confirm.
ui::AppDialog* openDeletePatientDialog(QWidget* context, const QString& name, std::function<void(QString)> onName);

// True when the user confirmed with a matching name; a mismatch warns, a
// cancel is silent, a page gone meanwhile compares nothing.
// `warn` shows the mismatch; `opened` sees the dialog (tests answer it).
QCoro::Task<bool> confirmPatientDeletion(QPointer<QWidget> context, QString expectedName,
                                         std::function<void(const QString&)> warn,
                                         std::function<void(ui::AppDialog*)> opened = {});

// The whole flow of "Löschen": confirmation, then the view model's delete.
QCoro::Task<void> deletePatientAfterConfirmation(QPointer<QWidget> context, QPointer<PatientDetailViewModel> viewModel,
                                                 std::function<void(ui::AppDialog*)> opened = {});

}  // namespace tolvane::patients
