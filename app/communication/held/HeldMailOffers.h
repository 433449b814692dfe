#pragma once
// What follows a release from the review: once per practice, kind and
// device the offer to send that kind without release from now on (only to
// those who may change the practice's settings), and the offer to go on
// with the next message waiting for release.

#include "model/Communication.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::communication {

struct ReleaseOfferHooks {
  // Shows a question and answers whether it was confirmed; default the
  // kit's dialog.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString title, QString text, QString confirm,
                                  QString cancel)>
      ask;
};

// The question's text for a kind.
QString autoSendOfferText(const QString& kind);

QCoro::Task<void> offerAutoSendAfterRelease(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                            ReleaseOfferHooks hooks = {});
// Opens the next releasable message in place of the current one when the
// person wants to; true when it did.
QCoro::Task<bool> offerNextPendingApproval(QPointer<QWidget> context, ServiceLocator& locator, SentEmail current,
                                           ReleaseOfferHooks hooks = {});

}  // namespace tolvane::communication
