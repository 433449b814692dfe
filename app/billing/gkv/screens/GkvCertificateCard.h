#pragma once
// The card "Abrechnungszertifikat" under the statutory billing settings:
// the practice's key and certificate with the steps "Schlüssel erzeugen",
// "Antrag speichern" and "Zertifikat einspielen". A thin widget over
// GkvCertificateViewModel; shown to administrators only (only they may read
// and write the practice's row).

#include "billing/gkv/screens/GkvCertificateViewModel.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace tolvane {

class ServiceLocator;

// What the key form hands back; the password is the caller's to drop.
struct GkvKeyFormAnswer {
  QString contactName;
  QString password;
};
// "Schlüssel erzeugen": contact, password and its repetition, checked by
// checkKeyGenerationForm before it closes; none when cancelled.
QCoro::Task<std::optional<GkvKeyFormAnswer>> askKeyGeneration(QPointer<QWidget> context, QString contactName);

class GkvCertificateCard : public QWidget {
  Q_OBJECT
 public:
  explicit GkvCertificateCard(GkvCertificateViewModel* model, QWidget* parent = nullptr);
  GkvCertificateViewModel* model() const { return model_; }
  void rebuild();
  // The steps as the buttons run them.
  QCoro::Task<void> generateKey();
  QCoro::Task<void> saveRequest();
  QCoro::Task<void> importCertificate();
  // The last step's error, shown under the buttons; empty after a success.
  QString message() const { return message_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showMessage(const std::optional<QString>& text);

  GkvCertificateViewModel* model_;
  QVBoxLayout* column_ = nullptr;
  QString message_;
  bool shown_ = false;
};

// The card over the locator's services for the settings slot
// "settings.gkv-certificate"; an empty widget for anyone but administrators.
QWidget* createGkvCertificateCard(ServiceLocator& locator, QWidget* parent = nullptr);

}  // namespace tolvane
