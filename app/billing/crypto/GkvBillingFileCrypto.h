#pragma once
// Signs a billing file with the practice's key and encrypts it for the data
// acceptance office named as the run's recipient. The practice's row of
// `gkv_certificate` is read for every encryption; the trust centre's key list
// (`gkv_key_list`) once it held certificates. The billing password is asked
// for every encryption and neither kept nor logged; the derived key and the
// opened private key are wiped when the file is built.

#include "billing/crypto/GkvKeyContainer.h"
#include "billing/crypto/Der.h"
#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

// The practice's row of `gkv_certificate` (only administrators read it).
class GkvCertificateStore {
 public:
  explicit GkvCertificateStore(QPointer<BackendClient> client);
  QCoro::Task<std::optional<Json>> load(qint64 officeId);
  // Upsert on `office_id`, then the stored row read back. No flow of the
  // program creates keys or imports certificates yet; this is its write.
  QCoro::Task<Json> save(Json row);

 private:
  QPointer<BackendClient> client_;
};

class GkvBillingFileCrypto {
 public:
  static constexpr const char* kKeyListName = "annahme-rsa4096.key";
  static constexpr int kRsaKeyBits = 4096;

  GkvBillingFileCrypto(QPointer<BackendClient> client, std::function<qint64()> currentOfficeId,
                       std::function<QString()> trustRootFile, std::function<DateTime()> now = {});

  QCoro::Task<QByteArray> encryptForAcceptanceOffice(QByteArray content, QString password, QString ik);
  QCoro::Task<std::optional<GkvKeyContainer>> loadPracticeCertificate();
  QCoro::Task<std::optional<QString>> loadKeyListEntry(QString name);
  // The list's readable certificates; an empty or failed read is not held.
  QCoro::Task<QList<ParsedCertificate>> loadKeyList();
  // The latest certificate of the IK valid now that chains to a trust anchor.
  QCoro::Task<std::optional<ParsedCertificate>> findRecipientCertificate(QString ik);

  GkvCertificateStore& store() { return store_; }

 private:
  QPointer<BackendClient> client_;
  std::function<qint64()> currentOfficeId_;
  std::function<QString()> trustRootFile_;
  std::function<DateTime()> now_;
  GkvCertificateStore store_;
  std::optional<QList<ParsedCertificate>> keyList_;
};

}  // namespace tolvane
