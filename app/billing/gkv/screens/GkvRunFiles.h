#pragma once
// Saving a billing run's file from the runs panel: the plain file (or its
// CSV when the run has none) and the file signed and encrypted for the
// run's data acceptance office, offered under its own name (".p7m") so it
// never overwrites the plain one. A character the file cannot carry is
// reported on both paths alike. The billing password is asked for each
// encryption, handed on once and not kept.

#include "model/Invoice.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

struct GkvRunFileSources {
  std::function<QCoro::Task<std::optional<QString>>()> askPassword;
  // encryptForAcceptanceOffice (content, password, IK).
  std::function<QCoro::Task<QByteArray>(QByteArray content, QString password, QString ik)> encrypt;
  // The bytes saved through the save dialog (title, suggested name).
  std::function<QCoro::Task<bool>(QByteArray bytes, QString title, QString name)> saveBytes;
  std::function<QCoro::Task<QString>()> csvText;
  std::function<QCoro::Task<bool>(QString text, QString name)> saveCsv;
  std::function<void(const QString& text)> showPermissionDenied;
  std::function<void(const QString& text, std::exception_ptr cause)> showError;
};

QCoro::Task<void> saveRunFile(GkvBillingRun run, GkvRunFileSources sources);
QCoro::Task<void> saveEncryptedRunFile(GkvBillingRun run, GkvRunFileSources sources);

// The dialog "Abrechnungs-Passwort": the typed text (not trimmed), none when
// cancelled or empty. The field is emptied when the dialog ends.
QCoro::Task<std::optional<QString>> askBillingPassword(QPointer<QWidget> context);

}  // namespace tolvane
