#pragma once
// The state behind the card "Abrechnungszertifikat" of the statutory
// settings: what the practice's row of `gkv_certificate` says, and the
// three steps (key, request, certificate) with their headless rules. The
// password passes through to the key generation and is not kept.

#include "billing/crypto/GkvPracticeCertificates.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tolvane {

struct GkvCertificateView {
  bool loading = true;
  // The step under way ("Schlüssel wird erzeugt …"); empty when idle.
  QString busyText;
  std::optional<QString> loadError;
  std::optional<GkvCertificateStatus> status;  // none: no key yet
  QString fingerprint;
  std::optional<QString> contactName;
  std::optional<DateTime> requestedAt;
  std::optional<DateTime> notAfter;
  bool usableNow = false;

  bool busy() const { return !busyText.isEmpty(); }
  bool operator==(const GkvCertificateView&) const = default;
  QString toString() const;
};

GkvCertificateView gkvCertificateViewOf(const std::optional<GkvKeyContainer>& row, const DateTime& now);
// The card's status line.
QString gkvCertificateStatusText(const GkvCertificateView& view);
// Which steps the card offers.
bool canSaveCertificateRequest(const GkvCertificateView& view);
bool canImportCertificate(const GkvCertificateView& view);

// The key form's check: the error text, or none when it may go.
std::optional<QString> checkKeyGenerationForm(const QString& contactName, const QString& password, const QString& repeat);

class GkvCertificateViewModel : public QObject {
  Q_OBJECT
 public:
  // `practice` gives the practice's IK and name (the contact comes from the form).
  GkvCertificateViewModel(std::shared_ptr<GkvPracticeCertificates> certificates,
                      std::function<GkvRequestSubject()> practice, std::function<DateTime()> now = {},
                      QObject* parent = nullptr);

  const GkvCertificateView& state() const { return state_; }
  GkvRequestSubject practice() const { return practice_ ? practice_() : GkvRequestSubject{}; }

  QCoro::Task<void> load();
  // Each answers the error text to show, or none on success.
  QCoro::Task<std::optional<QString>> generate(QString contactName, QString password);
  // The stored request, for the file the practice sends.
  QCoro::Task<std::optional<QByteArray>> request();
  QCoro::Task<std::optional<QString>> markRequested();
  QCoro::Task<std::optional<QString>> importCertificate(QByteArray fileBytes);

 Q_SIGNALS:
  void changed();

 private:
  void apply(const std::optional<GkvKeyContainer>& row);
  void setBusy(const QString& text);
  DateTime now() const { return now_ ? now_() : DateTime::now(); }

  std::shared_ptr<GkvPracticeCertificates> certificates_;
  std::function<GkvRequestSubject()> practice_;
  std::function<DateTime()> now_;
  GkvCertificateView state_;
};

}  // namespace tolvane
