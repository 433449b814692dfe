#pragma once
// One held message on its way out or into the bin: the editors of subject
// and text (past appointment lines already removed), the release through
// the backend's `send_pending_email`, the discard with its row updates,
// the discard of an outdated appointment mail, the re-check that explains
// a failed action, and sending a discarded message after all.
//
// The row writes are conditional where a second device may act at the same
// time (an outdated discard only while pending, a reopen only while
// skipped). After every await, toasts go out only while the page that
// started the action lives. Create with std::make_shared: an action keeps
// its view model alive until it ends.

#include "communication/letters/EmailAttachments.h"
#include "core/Json.h"
#include "data/client/FunctionsClient.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::communication {

// Everything the held-mail page draws: the message with its patient, the
// flags of the running action, the edited subject and text, whether all its
// appointments passed and whether the page already acted on that, and the
// edit state at the start of editing (for the unsaved-changes question).
// The message is compared by its id and status, the only parts of it that
// an action changes; personal values are only named as set in toString().
struct PendingAppointmentMailState {
  SentEmail email;
  QString patientName;
  bool isSending = false;
  bool isDiscarding = false;
  bool isEditing = false;
  QString subject;
  QString bodyText;
  bool outdated = false;
  bool handled = false;
  QString editSnapshot;
  auto fields() const {
    return std::tie(email.id, email.status, patientName, isSending, isDiscarding, isEditing, subject, bodyText,
                    outdated, handled, editSnapshot);
  }
  TOLVANE_STATE_RECORD(PendingAppointmentMailState)
  QString toString() const;
};

enum class HeldMailRecheck { pending, done, gone };

// What the view model reaches outside; by default the backend's function
// call and the repository of the locator.
struct HeldMailPorts {
  std::function<QCoro::Task<FunctionResponse>(QString name, Json body)> invoke;
  // updateFields on the `sent_email` row: fields, conditions, refresh on a miss.
  std::function<QCoro::Task<bool>(qint64 id, Json fields, Json conditions, bool refreshOnMiss)> update;
  // The backend's current row (none when it is gone); throws on a read error.
  std::function<QCoro::Task<std::optional<SentEmail>>(qint64 id)> fetch;
  std::function<QCoro::Task<std::optional<PatientImage>>(qint64 id)> fetchImage;
  std::function<QCoro::Task<bool>(PatientImage image)> deleteMedia;
  // What the release hands the server beside the address (releasePlainValues).
  std::function<Json(const SentEmail& message)> plainValues;
  // The document a payment reminder or dunning notice carries, made when it
  // is released (from the invoice as it is then); none when it cannot be made.
  std::function<QCoro::Task<std::optional<LetterDocument>>(EmailAttachment attachment)> attachment;
};
HeldMailPorts defaultHeldMailPorts(ServiceLocator& locator);

// The plain values a release hands the server, which cannot read them
// (they are stored encrypted): the patient's first and last name for the
// greeting, the practice's address for replies and its phone for the
// footer. Empty values are left out. The server uses them for that one mail.
Json releasePlainValues(const std::optional<Patient>& patient, const std::optional<Office>& practice);

class HeldMailViewModel : public ui::BaseViewModel<PendingAppointmentMailState>,
                          public std::enable_shared_from_this<HeldMailViewModel> {
 public:
  HeldMailViewModel(ServiceLocator& locator, SentEmail message, QString patientName, HeldMailPorts ports,
                    DateTime now = DateTime::now());

  const QString& subject() const { return state().subject; }
  const QString& bodyText() const { return state().bodyText; }
  void setSubject(const QString& text);
  void setBodyText(const QString& text);
  bool isOutdated() const { return state().outdated; }
  bool handled() const { return state().handled; }
  void markHandled();

  bool hasEdits() const;
  bool canSend() const;
  bool canStartEditing() const;
  void startEditing();
  QString editSnapshot() const;
  bool hasUnsavedEdits() const;

  QCoro::Task<bool> send();
  QCoro::Task<bool> discard(QString successText = QStringLiteral("Nachricht verworfen."));
  QCoro::Task<bool> discardOutdated();
  QCoro::Task<HeldMailRecheck> recheck(qint64 id);

 private:
  void setFlags(std::optional<bool> sending, std::optional<bool> discarding);
  QCoro::Task<void> recheckAndTell(QString pendingText);
  // The steps of send: the reminder's document into `body` (false, told,
  // when it cannot be made); the server's answer taken and told (true when
  // sent); a refusal the server raised, told.
  QCoro::Task<bool> attachReminderDocument(const SentEmail& message, Json& body);
  QCoro::Task<bool> takeSendAnswer(FunctionResponse response, qint64 id);
  QCoro::Task<void> tellSendRefusal(int status, QString code, std::exception_ptr failure);
  QCoro::Task<std::optional<PatientImage>> attachedTreatmentConfirmation();

  // Nothing the page reads lives beside the state: the editors of subject
  // and text are the page's own widgets, which hand every edit in through
  // setSubject and setBodyText.
  HeldMailPorts ports_;
};

// The list rows' and the dialogs' entry points: each builds a view model for
// the action and disposes it afterwards, also when the action fails.
QCoro::Task<bool> sendHeldMailFromList(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                       QString patientName, HeldMailPorts ports);
QCoro::Task<bool> discardHeldMailFromList(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                          QString patientName, HeldMailPorts ports);
QCoro::Task<bool> sendHeldMailDirect(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                     QString patientName, HeldMailPorts ports);

// Puts a discarded message back to pending and releases it; on any failure
// the row returns to discarded.
QCoro::Task<bool> reopenDiscardedMail(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                      QString patientName, HeldMailPorts ports);
// Back from pending to discarded, tried twice; false when both failed (the
// row then waits for release again, and the person is told).
QCoro::Task<bool> revertReopenedMail(QPointer<QWidget> context, ServiceLocator& locator, qint64 id,
                                     HeldMailPorts ports);

// "Doch senden?" with its question, then the reopen and release; `ask`
// shows the question and answers whether it was confirmed (by default the
// kit's dialog), `all` the rows for the newer-message warning.
struct SendAfterAllHooks {
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString question)> ask;
  std::function<QList<SentEmail>()> all;
};
QCoro::Task<bool> sendDiscardedMailAfterAll(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                            QString patientName, HeldMailPorts ports, SendAfterAllHooks hooks,
                                            std::function<void()> afterSend = {});

}  // namespace tolvane::communication
