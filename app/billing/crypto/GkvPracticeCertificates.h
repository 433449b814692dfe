#pragma once
// The practice's way to a usable certificate, step by step: make the key
// pair (sealed under the billing password), save the certificate request
// for the trust centre, import the trust centre's answer. Each step writes
// the practice's row of `gkv_certificate`; only administrators may. The key
// is made off the UI thread (a 4096-bit key takes seconds); the password is
// not kept after the step.

#include "billing/crypto/GkvBillingFileCrypto.h"
#include "billing/crypto/GkvPracticeKeys.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane {

class GkvPracticeCertificates {
 public:
  GkvPracticeCertificates(QPointer<BackendClient> client, std::function<qint64()> currentOfficeId,
                          std::function<QString()> trustRootFile, std::function<DateTime()> now = {},
                          int keyBits = GkvBillingFileCrypto::kRsaKeyBits);

  QCoro::Task<std::optional<GkvKeyContainer>> load();
  // A new key pair and request; an earlier key and certificate are replaced.
  QCoro::Task<GkvKeyContainer> generate(GkvRequestSubject subject, QString password);
  // The request was saved for sending: status "requested", `requested_at` now.
  QCoro::Task<GkvKeyContainer> markRequested();
  // The trust centre's answer checked against the request's key and the
  // configured root, then stored: status "certified".
  QCoro::Task<GkvKeyContainer> importCertificate(QByteArray fileBytes);

 private:
  QCoro::Task<GkvKeyContainer> current();
  DateTime now() const;

  GkvCertificateStore store_;
  std::function<qint64()> currentOfficeId_;
  std::function<QString()> trustRootFile_;
  std::function<DateTime()> now_;
  int keyBits_;
};

// The file name the request is offered under: "Zertifikatsantrag_IK<ik>.p10".
QString certificateRequestFileName(const QString& ik);

}  // namespace tolvane
