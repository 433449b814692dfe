#pragma once
// Asking patients with a coming appointment by e-mail to sign what they
// have not signed in its current wording. This device decides who is open
// (only it composes the practice's texts): the privacy text and the
// consent with the blocks of the patient's booked treatments. The server
// function counts who can be mailed, shows sample mails and sends in
// batches. Only people with the messages right may ask; the server refuses
// everybody else as well. UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHBoxLayout;
class QLabel;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::officedocs {

struct ConsentRequestPreview {
  qint64 missing = 0;
  qint64 sendable = 0;
  qint64 noEmail = 0;
  qint64 postal = 0;
  qint64 unsubscribed = 0;
  qint64 recentlyRequested = 0;
  QString samples = QStringLiteral("[]");  // JSON text: the entries that read as a sample
  int sampleCount = 0;
  auto fields() const { return std::tie(missing, sendable, noEmail, postal, unsubscribed, recentlyRequested, samples,
                                   sampleCount); }
  TOLVANE_STATE_RECORD(ConsentRequestPreview)
};

struct ConsentRequestState {
  bool loading = false;
  bool sending = false;
  std::optional<ConsentRequestPreview> preview;
  // The patients of the last send whose address was refused: shown on the
  // card, never in a toast (toast texts are logged).
  QStringList refusedAddressNames;
  auto fields() const { return std::tie(loading, sending, preview, refusedAddressNames); }
  TOLVANE_STATE_RECORD(ConsentRequestState)
};

struct ConsentRequestFailure {
  QString name;
  QString reason;
  bool operator==(const ConsentRequestFailure&) const = default;
};

struct ConsentSendAnswer {
  bool messagingDisabled = false;
  qint64 sent = 0;
  qint64 failed = 0;
  qint64 remaining = 0;
  QList<ConsentRequestFailure> failures;
};

// Throws when a count is no number; a missing one is 0.
ConsentRequestPreview readConsentRequestPreview(const Json& answer);
// Throws when a number has the wrong kind.
ConsentSendAnswer readConsentSendAnswer(const Json& answer);

struct ConsentRequestRowTexts {
  QString title;
  std::optional<QString> subtitle;
  bool done = false;
  bool operator==(const ConsentRequestRowTexts&) const = default;
};
ConsentRequestRowTexts consentRequestRowTexts(const ConsentRequestState& state);
QString consentRequestBreakdown(const ConsentRequestPreview& preview);
bool consentRequestEnabled(const ConsentRequestState& state);
// The question without sample mails.
QString consentRequestQuestion(qint64 sendable);
// After a send: the warning about refused addresses (by count), the error
// about the rest, and the names of the refused addresses ("A, B und C",
// from four on "A, B, C und 2 weitere").
struct ConsentFailureSummary {
  std::optional<QString> warning;
  std::optional<QString> error;
  QStringList names;
  QString namesText;
};
ConsentFailureSummary consentFailureSummary(qint64 failed, const QList<ConsentRequestFailure>& failures);

// The patients with an active appointment ahead whose privacy text or
// consent needs their signature, as the server function takes them.
struct ConsentRequestInputs {
  QList<Patient> patients;
  AppointmentItems appointments;
  QList<PatientSignature> signatures;
  QList<OfficeDocument> documents;
  std::optional<Office> office;
  DateTime now = DateTime::now();
};
Json consentRequestRecipients(const ConsentRequestInputs& inputs);

struct ConsentRequestPorts {
  // The server function's answer (its refusals thrown).
  std::function<QCoro::Task<Json>(Json body)> call;
  std::function<Json()> recipients;
  std::function<bool()> mayRequest;  // the messages right
  // The mail review: the changed texts per form, none when cancelled.
  std::function<QCoro::Task<std::optional<Json>>(QPointer<QWidget> context, Json samples)> reviewMails;
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString title, QString message)> confirm;

  static ConsentRequestPorts from(ServiceLocator& locator);
};

class ConsentRequestViewModel : public ui::BaseViewModel<ConsentRequestState> {
 public:
  ConsentRequestViewModel(ConsentRequestPorts ports, std::shared_ptr<ui::ToastService> toast);
  bool mayRequest() const { return ports_.mayRequest && ports_.mayRequest(); }
  QCoro::Task<void> refresh();
  QCoro::Task<void> request();

 private:
  Json body(const char* mode, const std::optional<Json>& templates) const;
  QCoro::Task<void> send(std::optional<Json> templates);
  ConsentRequestPorts ports_;
};

// The card "Unterschriften anfragen".
class ConsentRequestCard : public QWidget {
  Q_OBJECT
 public:
  ConsentRequestCard(ConsentRequestPorts ports, std::shared_ptr<ui::ToastService> toast, QWidget* parent = nullptr);
  ~ConsentRequestCard() override;
  ConsentRequestViewModel& model() { return *model_; }
  QWidget* action() const { return action_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();

  std::unique_ptr<ConsentRequestViewModel> model_;
  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* refused_ = nullptr;
  QHBoxLayout* actionRow_ = nullptr;
  QWidget* action_ = nullptr;
  std::optional<std::pair<bool, bool>> shownAction_;  // enabled, sending
  bool refreshed_ = false;
};

}  // namespace tolvane::officedocs
