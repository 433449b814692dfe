#pragma once
// The notice to the patient after a payment that fell short: the backend
// prepares it (`send_partial_payment_notice`, held for the practice's
// release), the held e-mail opens for review, and an answer without one
// says why nothing was prepared. UI thread only.

#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

struct PartialNoticeAnswer {
  std::optional<qint64> heldMailId;  // open it for review
  // Otherwise the toast: "info", "denied" or "error" with its text.
  QString toastKind;
  QString toastText;
  bool operator==(const PartialNoticeAnswer&) const = default;
};

// The backend's answer; none (a failed call) reads as the error.
PartialNoticeAnswer partialNoticeAnswer(const std::optional<Json>& answer);

// The missing amount in whole cents, rounded half away from zero.
qint64 missingCentsOf(double missingEuros);

struct PartialNoticePorts {
  std::function<QCoro::Task<Json>(QString name, Json body)> invoke;  // throws on failure
  std::function<bool(QPointer<QWidget> context, qint64 sentEmailId)> openHeldMail;
  std::function<void(QPointer<QWidget> context, QString kind, QString text)> toast;
  static PartialNoticePorts from(ServiceLocator& locator);
};

// Asks for the notice of `missingCents` on the invoice and tells the user.
QCoro::Task<void> notifyPartialPayment(PartialNoticePorts ports, QPointer<QWidget> context, qint64 invoiceId,
                                       qint64 missingCents);

}  // namespace tolvane::payments
