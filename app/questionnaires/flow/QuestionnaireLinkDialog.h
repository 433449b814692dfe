#pragma once
// The QR path of a questionnaire: "Fragebogen-Link" with the practice's
// printed code bound to this patient (PracticeQrView) or, when the printed
// code cannot be used, the patient's personal code and the reason; the
// start from an appointment ("In der App" or "QR-Code").
//
// PracticeQrView keeps the claim on the printed code while the dialog
// shows it: a heartbeat every 30 s while shown, the session followed to see
// the scan, the release when the view goes, however the dialog closes.
// Nothing starts while it is built but not shown.
//
// "Link kopieren" puts the personal link on the clipboard only on that
// press; closing the dialog empties the clipboard again while it still
// holds the link, so the patient's link does not stay on a shared device.
//
// UI thread only.

#include "core/Stream.h"
#include "data/services/PracticeQrSessionWatch.h"
#include "model/Patient.h"
#include "questionnaires/flow/FormLinks.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

namespace tolvane {
class BackendClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::ui {
class ThemedText;
}

namespace tolvane::questionnaires {

class FormQrSessionKeeper;

// What the link dialog and its view talk to.
struct LinkPorts {
  QPointer<BackendClient> client;
  std::shared_ptr<PracticeQrChannel> channel;  // none: no printed code
  QString deviceKey;
  QString deviceName;
  std::chrono::milliseconds heartbeatInterval{30000};
  static LinkPorts from(ServiceLocator& locator);
};

class PracticeQrView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCodeSize = 200;

  PracticeQrView(QString address, QString patientName, LinkPorts ports, QWidget* parent = nullptr);
  ~PracticeQrView() override;

  bool scanned() const { return scanned_; }
  bool heartbeating() const;
  bool following() const { return sub_.isActive(); }
  QString titleText() const;
  QString bodyText() const;
  // A session value, as the stream delivers it.
  void onSession(const std::optional<FormQrSession>& session);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void render();

  QString address_;
  QString patientName_;
  LinkPorts ports_;
  FormQrSessionKeeper* keeper_ = nullptr;
  Subscription sub_;
  bool scanned_ = false;
  QWidget* dot_ = nullptr;
  QWidget* check_ = nullptr;
  QWidget* pill_ = nullptr;
  ui::ThemedText* title_ = nullptr;
  ui::ThemedText* text_ = nullptr;
  QGraphicsOpacityEffect* codeOpacity_ = nullptr;
  QVariantAnimation pulse_;
};

// "Fragebogen-Link" for a created link: the claim first, then the dialog;
// completes when the dialog closed and what was claimed is released.
QCoro::Task<void> showQuestionnaireLink(QPointer<QWidget> context, QString url, QString patientName, QString token,
                                        LinkPorts ports);

// "QR-Code" of an appointment: the patient's link from the backend, then
// the dialog; "Fehler beim Erstellen des Links." when none came.
QCoro::Task<void> startQrQuestionnaire(QPointer<QWidget> context, qint64 patientId, QString patientName,
                                       QString appointmentType, std::optional<qint64> prescriptionId, LinkPorts ports);

// "In der App": the overview of the patient's run on this device.
QCoro::Task<void> openQuestionnaireOnDevice(QPointer<QWidget> context, std::shared_ptr<const PatientWithDetails> patient,
                                            std::optional<QString> appointmentType, std::optional<qint64> prescriptionId,
                                            bool needsAnamnese);

}  // namespace tolvane::questionnaires
