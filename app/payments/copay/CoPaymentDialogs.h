#pragma once
// The two questions of a co-payment: the amount collected in cash
// ("Kassieren & Quittung", refusing amounts below one cent while the
// dialog stays open) and the note of a collection attempt. Both are the
// kit's message dialogs; nothing is asked until they open. UI thread only.

#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::payments {

struct CoPaymentCollectionDialog {
  // "Rezeptgebühr + Zuzahlung erhalten" from the appointment views,
  // "Zuzahlung kassieren" on the prescription page.
  static QString fromAppointmentTitle() { return QStringLiteral("Rezeptgebühr + Zuzahlung erhalten"); }
  static QString fromPrescriptionTitle() { return QStringLiteral("Zuzahlung kassieren"); }
  // The field starts with the expected amount as plain decimal text ("12,34"),
  // empty without one. `onAmount` gets a valid amount; `refuse` the refusal text.
  static ui::AppDialogParams params(const QString& title, std::optional<qint64> expectedCents,
                                    ui::TextController* amount, std::function<bool(qint64 cents)> onAmount,
                                    std::function<void(QString)> refuse);
  // The amount confirmed, none when the dialog was left.
  static QCoro::Task<std::optional<qint64>> ask(QPointer<QWidget> context, QString title,
                                                std::optional<qint64> expectedCents,
                                                std::function<void(QString)> refuse);
};

struct CoPaymentAttemptDialog {
  static ui::AppDialogParams params(ui::TextController* note, std::function<void()> onSave);
  // The note ("" allowed), none when the dialog was left.
  static QCoro::Task<std::optional<QString>> ask(QPointer<QWidget> context);
};

}  // namespace tolvane::payments
