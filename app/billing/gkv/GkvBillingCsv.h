#pragma once
// The billing CSV: one line per billing position of the statutory
// prescriptions, for a billing centre or a spreadsheet. ";" between fields,
// never quoted, CR LF between lines and none after the last; texts are
// cleaned of separators and line breaks, and the name cells lose a leading
// formula character so a spreadsheet shows them as text. Pure, but for
// the save dialog.

#include "appointments/GkvCheck.h"
#include "model/Invoice.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <QList>
#include <QString>

namespace tolvane {

// The patient's first and last name, else the names on the prescription.
QString gkvPatientName(const GkvBillingCandidate& candidate);
// "GKV-" + the run's id, "GKV-?" without one.
QString gkvRunLabel(const GkvBillingRun& run);

// Every ";" becomes ",", every run of CR and LF one blank.
QString cleanCsvText(const QString& text);
// dd.MM.yyyy; none gives the empty text.
QString csvDate(const std::optional<DateTime>& date);

QString exportGkvBillingCsv(const QList<GkvBillingCandidate>& candidates, const QString& practiceIk);
// "gkv_abrechnung_GKV-12_101234567_20250131.csv"; "ohne-ik" without insurer IK.
QString gkvRunCsvFileName(const GkvBillingRun& run);
// The bytes saved: the UTF-8 byte order mark and the text.
QByteArray gkvCsvFileBytes(const QString& text);
// Asks for the target and saves those bytes; false when cancelled or failed.
QCoro::Task<bool> saveCsvWithDialog(QPointer<QWidget> context, QString text, QString suggestedName);

}  // namespace tolvane
