/*
 * Drives the practice's certificate through its stored row: generate writes a new key and request,
 * markRequested and importCertificate then change that row. Both later steps read it through
 * current(), which refuses when no key is stored, so generate has to come first. The key work is
 * done by the free functions of GkvPracticeKeys; the code here adds the office, the clock, the
 * trust root and the worker thread. Each step returns the row as the store gave it back, not the
 * one it sent.
 */
#include "billing/crypto/GkvPracticeCertificates.h"

#include "billing/crypto/GkvKeyList.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

namespace tolvane {

namespace {

// What the worker thread hands back: exceptions do not cross QFuture.
struct GenerationResult {
  std::optional<GkvGeneratedKeys> keys;
  QString certificateError;
  QString otherError;
};

// Runs on a pool thread with its own arguments. The caller reads certificateError first and then
// takes missing keys as any other failure, so each catch fills just its own field.
GenerationResult generateOffThread(GkvRequestSubject subject, QString password, int bits) {
  GenerationResult r;
  try {
    r.keys = generatePracticeKeys(subject, password, bits);
  } catch (const GkvCertificateException& e) {
    r.certificateError = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    r.otherError = QString::fromUtf8(e.what());
  }
  // Wipes through constData(), since data() would detach. A buffer still shared with another
  // QString is left alone, as that owner would lose its text.
  if (!password.isEmpty() && password.isDetached())
    sodium_memzero(const_cast<QChar*>(password.constData()), size_t(password.size()) * sizeof(QChar));
  return r;
}

}  // namespace

GkvPracticeCertificates::GkvPracticeCertificates(QPointer<BackendClient> client, std::function<qint64()> currentOfficeId,
                                                 std::function<QString()> trustRootFile, std::function<DateTime()> now,
                                                 int keyBits)
    : store_(std::move(client)),
      currentOfficeId_(std::move(currentOfficeId)),
      trustRootFile_(std::move(trustRootFile)),
      now_(std::move(now)),
      keyBits_(keyBits) {}

DateTime GkvPracticeCertificates::now() const { return now_ ? now_() : DateTime::now(); }

QCoro::Task<std::optional<GkvKeyContainer>> GkvPracticeCertificates::load() {
  const std::optional<Json> row = co_await store_.load(currentOfficeId_());
  if (!row) co_return std::nullopt;
  co_return GkvKeyContainer::fromJson(*row);
}

QCoro::Task<GkvKeyContainer> GkvPracticeCertificates::current() {
  const std::optional<GkvKeyContainer> row = co_await load();
  if (!row || row->keyContainer.isEmpty() || row->publicKeyDer.isEmpty())
    throw GkvCertificateException(QStringLiteral("Die Praxis hat noch keinen Schlüssel — erst Schlüssel erzeugen."));
  co_return *row;
}

QCoro::Task<GkvKeyContainer> GkvPracticeCertificates::generate(GkvRequestSubject subject, QString password) {
  checkRequestSubject(subject);
  // Read before the first co_await: the key takes seconds to make, and the row must go to the
  // office that was current at the start. The contact name is copied before subject is moved away.
  const qint64 officeId = currentOfficeId_();
  const QString contact = subject.contactName;
  const GenerationResult r = co_await QtConcurrent::run(&generateOffThread, std::move(subject), std::move(password), keyBits_);
  if (!r.certificateError.isEmpty()) throw GkvCertificateException(r.certificateError);
  if (!r.keys) throw std::runtime_error(r.otherError.toStdString());
  const Json stored = co_await store_.save(keyGeneratedRow(officeId, *r.keys, contact));
  co_return GkvKeyContainer::fromJson(stored);
}

QCoro::Task<GkvKeyContainer> GkvPracticeCertificates::markRequested() {
  const GkvKeyContainer row = co_await current();
  Json changes = Json::object();
  changes["office_id"] = row.officeId;
  // A certified row stays certified: saving the request again changes nothing.
  if (row.status != GkvCertificateStatus::certified)
    changes["status"] = storedName(GkvCertificateStatus::requested).toStdString();
  changes["requested_at"] = now().toUtc().toIso8601String().toStdString();
  co_return GkvKeyContainer::fromJson(co_await store_.save(std::move(changes)));
}

QCoro::Task<GkvKeyContainer> GkvPracticeCertificates::importCertificate(QByteArray fileBytes) {
  const GkvKeyContainer row = co_await current();
  const QString rootFile = trustRootFile_ ? trustRootFile_() : QString();
  // Without a root file the anchors stay empty, and checkPracticeCertificate then refuses even a
  // certificate that carries the right key.
  const QList<QByteArray> anchors = rootFile.isEmpty() ? QList<QByteArray>() : readTrustAnchors(rootFile);
  GkvImportedCertificate imported = checkPracticeCertificate(row.publicKeyDer, fileBytes, anchors, now());
  imported.rowChanges["office_id"] = row.officeId;
  co_return GkvKeyContainer::fromJson(co_await store_.save(std::move(imported.rowChanges)));
}

QString certificateRequestFileName(const QString& ik) {
  return QStringLiteral("Zertifikatsantrag_IK%1.p10").arg(ik);
}

}  // namespace tolvane
