#pragma once
// The dialog in which the staff write one e-mail to one patient by hand,
// optionally starting from one of the practice's templates ("Vorlage"),
// which is filled for the patient here (the server cannot read names).
// While open it follows the practice's templates and the practice's name;
// closing it cancels both subscriptions and releases its two text fields.
// Closing with text asks the discard question first. UI thread only.

#include "communication/compose/ComposeDialog.h"
#include "core/Stream.h"
#include "data/client/FunctionsClient.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Salutations.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::communication {

struct SendMessagePorts {
  std::function<Stream<QList<EmailTemplate>>()> templates;
  std::function<Stream<std::optional<Office>>()> office;
  std::function<QCoro::Task<FunctionResponse>(QString name, Json body)> invoke;
  // "Vorlage wählen": the chosen template, or nothing.
  std::function<QCoro::Task<std::optional<EmailTemplate>>(QWidget* context, QList<EmailTemplate> templates)> choose;
  ui::ToastService* toasts = nullptr;
  // The patient's upcoming appointments a template names (soonest first
  // or not: the filler sorts them); by default the local rows.
  std::function<QList<UpcomingAppointment>(const Patient& patient)> upcoming;
};
SendMessagePorts defaultSendMessagePorts(ServiceLocator& locator);

// The facts a template is filled with for the patient: the practice's
// name, phone and bank details, the upcoming appointments.
TemplateFacts templateFactsOf(const std::optional<Office>& practice, QList<UpcomingAppointment> upcoming);
// Whether a mail's text promises the calendar file of its appointments.
bool promisesCalendarAttachment(const QString& text);
// The shipped reminder says "morgen, den {{termin_datum}}", written for the
// reminder sent the day before; sent by hand for an appointment on another
// day (counted from `today`), that day is named by its date alone.
QString reminderDayWording(const QString& text, const QList<UpcomingAppointment>& upcoming, const QDate& today);

// The template choice ("Vorlage wählen"): one row per template; a row
// closes with its template, the buttons without one.
QCoro::Task<std::optional<EmailTemplate>> chooseEmailTemplate(QWidget* context, QList<EmailTemplate> templates);

class SendMessageDialog : public ComposeDialogBody {
  Q_OBJECT
 public:
  SendMessageDialog(Patient patient, SendMessagePorts ports, QWidget* parent = nullptr);
  ~SendMessageDialog() override;

  // Shown over `context`'s window; answers the dialog's body.
  static SendMessageDialog* open(QWidget* context, Patient patient, SendMessagePorts ports);

  QString title() const;
  QString keyId() const;
  const Patient& patient() const { return patient_; }
  ui::TextController* subject() const { return subject_.get(); }
  ui::TextController* message() const { return message_.get(); }
  const QList<EmailTemplate>& templates() const { return templates_; }
  const QString& practiceName() const { return practiceName_; }
  // The appointments the filled template names (their calendar file goes
  // with the mail where its text promises it).
  const QList<UpcomingAppointment>& namedAppointments() const { return namedAppointments_; }
  bool sending() const { return sending_; }
  bool hasText() const;
  bool offersTemplates() const { return !templates_.isEmpty(); }
  // Whether the subscriptions and text fields are still held.
  bool holdsResources() const { return bool(subject_) || bool(templatesSub_) || bool(officeSub_); }

  // Fills both fields from the template for this patient (replacing what
  // they held).
  void applyTemplate(const EmailTemplate& chosen);
  // The "Vorlage" button.
  static QCoro::Task<void> pickTemplate(QPointer<SendMessageDialog> dialog);
  // The send button; true when the message went out (the dialog closes).
  static QCoro::Task<bool> send(QPointer<SendMessageDialog> dialog);
  // Cancels the subscriptions and releases the text fields (also on close).
  void release();

 protected:
  bool hasUnsavedText() const override { return hasText(); }
  void refresh() override;
  void beforeClose() override { release(); }

 private:

  Patient patient_;
  SendMessagePorts ports_;
  std::unique_ptr<ui::TextController> subject_;
  std::unique_ptr<ui::TextController> message_;
  std::optional<Subscription> templatesSub_;
  std::optional<Subscription> officeSub_;
  QList<EmailTemplate> templates_;
  QString practiceName_ = QStringLiteral("deiner Praxis");
  std::optional<Office> practice_;
  QList<UpcomingAppointment> namedAppointments_;
  bool sending_ = false;
  QLineEdit* subjectField_ = nullptr;
  QPlainTextEdit* messageField_ = nullptr;
  QPushButton* templateButton_ = nullptr;
  QPushButton* sendButton_ = nullptr;
};

}  // namespace tolvane::communication
