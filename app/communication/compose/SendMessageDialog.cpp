/*
 * Lets the user write one patient a message, by hand or from a template, and sends it through the
 * backend. Two subscriptions keep the template list and the practice current while the dialog is
 * open. Applying a template collects the patient's upcoming appointments and the practice facts,
 * fills the placeholders in both fields and remembers the appointments, which send() later names
 * for the calendar file. Choosing and sending are static coroutines that check their QPointer
 * again after waiting. release() ends the subscriptions and drops the text controllers, and the
 * other methods treat missing controllers as a closed dialog.
 */
#include "communication/compose/SendMessageDialog.h"

#include "communication/compose/ComposeRules.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/DefaultEmailTemplates.h"
#include "model/Appointment.h"
#include "model/Salutations.h"
#include "model/Staff.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/text/ThemedText.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tolvane::communication {

// Each unregistered service leaves its port empty; the dialog then works without that feature. The
// lambdas share ownership of their services, only the toast pointer does not.
SendMessagePorts defaultSendMessagePorts(ServiceLocator& locator) {
  SendMessagePorts ports;
  if (locator.isRegistered<EntityRepository>()) {
    const std::shared_ptr<EntityRepository> entities = locator.get<EntityRepository>();
    ports.templates = [entities] { return entities->watchAll<EmailTemplate>(); };
  }
  if (locator.isRegistered<OfficeService>()) {
    const std::shared_ptr<OfficeService> offices = locator.get<OfficeService>();
    ports.office = [offices] { return offices->watchOffice(); };
  }
  ports.invoke = composeFunctionsOf(locator);
  ports.choose = [](QWidget* context, QList<EmailTemplate> templates) {
    return chooseEmailTemplate(context, std::move(templates));
  };
  ports.toasts = locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : nullptr;
  if (locator.isRegistered<EntityRepository>()) {
    const std::shared_ptr<EntityRepository> entities = locator.get<EntityRepository>();
    ports.upcoming = [entities](const Patient& patient) {
      // The names are collected once up front, so each appointment needs just a lookup instead of
      // a search through all therapists.
      QHash<qint64, QString> therapists;
      for (const Therapist& t : entities->getAll<Therapist>())
        if (t.id) therapists.insert(*t.id, t.firstName);
      // Both sides are compared as microseconds since the epoch, which makes the time zone of
      // either value irrelevant.
      const qint64 now = DateTime::now().microsecondsSinceEpoch();
      QList<UpcomingAppointment> out;
      for (const Appointment& a : entities->getAll<Appointment>()) {
        // A patient without an id matches nothing, so the result is empty. The appointment's own
        // id is needed because send() passes it on.
        if (a.deleted || !a.id || !patient.id || a.patientId != *patient.id) continue;
        // An appointment starting at this very moment no longer counts as upcoming. The prefix
        // test covers each status that begins with "canceled", whatever follows.
        if (a.start.microsecondsSinceEpoch() <= now || a.status->startsWith(QLatin1String("canceled"))) continue;
        // An unknown therapist gives an empty name and the appointment is kept. The list stays in
        // the repository's order, so users of it must not assume the first is the soonest.
        out << UpcomingAppointment{*a.id, a.start, therapists.value(a.therapistId)};
      }
      return out;
    };
  }
  return ports;
}

// Without a practice its facts keep their defaults and only the appointment facts are set.
TemplateFacts templateFactsOf(const std::optional<Office>& practice, QList<UpcomingAppointment> upcoming) {
  TemplateFacts facts;
  if (practice) {
    facts.practiceName = practice->name.value_or(QString()).trimmed();
    facts.practicePhone = practice->phoneNumber.value_or(QString()).trimmed();
    // simplified() also reduces runs of blanks inside the number to one, where trimmed() would
    // clean only the ends: " AB  12 " becomes "AB 12".
    const QString iban = practice->invoiceIban.value_or(QString()).simplified();
    // The IBAN decides about the whole block: an owner or BIC alone produces no bank details.
    if (!iban.isEmpty()) {
      QStringList lines{QStringLiteral("Bankverbindung:")};
      if (const QString owner = practice->invoiceOwnerName.value_or(QString()).trimmed(); !owner.isEmpty())
        lines << QStringLiteral("Kontoinhaber: ") + owner;
      lines << QStringLiteral("IBAN: ") + iban;
      if (const QString bic = practice->invoiceBic.value_or(QString()).trimmed(); !bic.isEmpty())
        lines << QStringLiteral("BIC: ") + bic;
      // The block ends with a line break of its own. With an IBAN and a BIC but no owner it has
      // three lines: the heading, the IBAN and the BIC.
      facts.bankDetails = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
  }
  setAppointmentFacts(facts, std::move(upcoming));
  return facts;
}

// send() asks this about the final message, so deleting the phrase from a template's text also
// drops the calendar file.
bool promisesCalendarAttachment(const QString& text) {
  return text.contains(QStringLiteral("Kalender-Anhang"), Qt::CaseInsensitive);
}

// Replaces the "morgen" of a reminder by its date unless the soonest appointment really is
// tomorrow. If today is Monday, a soonest appointment on Tuesday keeps the wording and one on
// Thursday changes it.
QString reminderDayWording(const QString& text, const QList<UpcomingAppointment>& upcoming, const QDate& today) {
  if (upcoming.isEmpty()) return text;
  // The date the filler names: the soonest appointment's.
  DateTime soonest = upcoming.first().start;
  // The list is not sorted, so the earliest start has to be searched for.
  for (const UpcomingAppointment& a : upcoming)
    if (a.start.microsecondsSinceEpoch() < soonest.microsecondsSinceEpoch()) soonest = a.start;
  // "Tomorrow" is a matter of the local calendar: a start late in the evening in UTC may already
  // fall on the next day here.
  const DateTime local = soonest.toLocal();
  if (QDate(local.year(), local.month(), local.day()) == today.addDays(1)) return text;
  // Both as shipped now and as an earlier version shipped it (no comma).
  static const QRegularExpression tomorrow(QStringLiteral("Termin morgen,? den \\{\\{termin_datum\\}\\}"));
  // The pattern contains the unfilled placeholder, so this must run before the placeholders are
  // filled; afterwards it would find nothing.
  return QString(text).replace(tomorrow, QStringLiteral("Termin am {{termin_datum}}"));
}

QCoro::Task<std::optional<EmailTemplate>> chooseEmailTemplate(QWidget* context, QList<EmailTemplate> templates) {
  // The choice and the dialog pointer live on the heap, shared with the click handlers, so a
  // handler never refers to this coroutine's frame.
  auto chosen = std::make_shared<std::optional<EmailTemplate>>();
  // The rows are connected before the dialog exists, so they share this pointer, which is still
  // empty and is filled after opening.
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("template_choice"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (const EmailTemplate& t : templates) {
    auto* row = new QPushButton(t.title, list);
    row->setObjectName(QStringLiteral("template_row"));
    row->setFlat(true);
    row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
    QObject::connect(row, &QPushButton::clicked, list, [chosen, dialogRef, t] {
      *chosen = t;
      // The choice is stored before closing, because closing finishes the dialog and lets the
      // coroutine read it.
      if (*dialogRef) (*dialogRef)->closeWith(true);
    });
    column->addWidget(row);
  }
  ui::AppDialogParams params;
  params.title = QStringLiteral("Vorlage wählen");
  params.body = list;
  params.kind = DialogAlertKind::panel;
  params.confirmLabel = QStringLiteral("OK");
  params.cancelLabel = QStringLiteral("Abbrechen");
  // The buttons close without a template.
  params.onConfirm = [chosen] { chosen->reset(); };
  params.closeOnAction = true;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  // No dialog means that nothing could be chosen, which callers see just like a cancelled choice.
  if (!dialog) co_return std::nullopt;
  *dialogRef = dialog;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // Empty unless a row was clicked, so closing the dialog in another way yields no template.
  co_return *chosen;
}

SendMessageDialog::SendMessageDialog(Patient patient, SendMessagePorts ports, QWidget* parent)
    : ComposeDialogBody(parent),
      patient_(std::move(patient)),
      ports_(std::move(ports)),
      subject_(std::make_unique<ui::TextController>()),
      message_(std::make_unique<ui::TextController>()) {
  setObjectName(QStringLiteral("send_message_dialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* fields = new QWidget;
  auto* form = new QVBoxLayout(fields);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  auto* subjectLabel = new ui::SmallText(QStringLiteral("Betreff"), {}, fields);
  subjectField_ = new QLineEdit(fields);
  subjectField_->setObjectName(QStringLiteral("send_message_subject"));
  subjectField_->setAccessibleName(QStringLiteral("Betreff"));
  subjectField_->setPlaceholderText(QStringLiteral("Betreff"));
  auto* messageLabel = new ui::SmallText(QStringLiteral("Nachricht"), {}, fields);
  messageField_ = new ui::PlainTextEdit(fields);
  messageField_->setObjectName(QStringLiteral("send_message_text"));
  messageField_->setPlaceholderText(QStringLiteral("Nachricht eingeben..."));
  messageField_->setMinimumHeight(200);
  form->addWidget(subjectLabel);
  form->addWidget(subjectField_);
  form->addWidget(messageLabel);
  form->addWidget(messageField_, 1);
  ui::AppCardParams card;
  card.title = QStringLiteral("Nachricht");
  card.subtitle = QStringLiteral("Manuelle Nachricht");
  card.padding = QMargins(16, 12, 16, 16);
  column->addWidget(new ui::AppCard(card, fields, nullptr, this), 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* close = new QPushButton(QStringLiteral("Abbrechen"), this);
  close->setObjectName(QStringLiteral("send_message_close"));
  templateButton_ = new QPushButton(QStringLiteral("Vorlage"), this);
  templateButton_->setObjectName(QStringLiteral("send_message_template"));
  sendButton_ = new QPushButton(QStringLiteral("Nachricht senden"), this);
  sendButton_->setObjectName(QStringLiteral("send_message_send"));
  buttons->addWidget(close);
  buttons->addStretch(1);
  buttons->addWidget(templateButton_);
  buttons->addWidget(sendButton_);
  column->addLayout(buttons);

  // Every change of either field rebuilds the buttons and the guard's view.
  bindFields(subjectField_, messageField_, subject_.get(), message_.get());
  QPointer<SendMessageDialog> self(this);
  connect(close, &QPushButton::clicked, this, [this] { requestClose(); });
  connect(templateButton_, &QPushButton::clicked, this, [self] { ui::launch(pickTemplate(self), self.data()); });
  connect(sendButton_, &QPushButton::clicked, this, [self] { ui::launch(send(self), self.data()); });

  // The subscriptions start after the widgets exist, because their callbacks call refresh(). They
  // capture the raw dialog pointer, which holds only because release() ends them before the dialog
  // is gone.
  if (ports_.templates) {
    templatesSub_.emplace(ports_.templates().listen(
        [this](const QList<EmailTemplate>& rows) {
          // Deleted templates are filtered out here, so an empty templates_ means there is nothing
          // to offer, and refresh() hides the button.
          QList<EmailTemplate> kept;
          for (const EmailTemplate& t : rows)
            if (!t.deleted) kept << t;
          templates_ = kept;
          refresh();
        },
        [](std::exception_ptr) { log(QStringLiteral("⚠️ Vorlagen konnten nicht geladen werden")); }));
  }
  if (ports_.office) {
    officeSub_.emplace(ports_.office().listen(
        [this](const std::optional<Office>& office) {
          const QString name = office ? office->name.value_or(QString()).trimmed() : QString();
          // The last name that was not blank is kept even if the practice later arrives empty or
          // without a name; applyTemplate() falls back on it.
          if (!name.isEmpty()) practiceName_ = name;
          practice_ = office;
          refresh();
        },
        [](std::exception_ptr) {}));
  }
  // Sets the first state even if neither stream has delivered or no port is set; without templates
  // the template button starts hidden.
  refresh();
}

// May follow the release already done when the dialog finished; a second run finds everything
// empty and does nothing.
SendMessageDialog::~SendMessageDialog() { release(); }

SendMessageDialog* SendMessageDialog::open(QWidget* context, Patient patient, SendMessagePorts ports) {
  if (!context || !context->window()) return nullptr;
  auto* body = new SendMessageDialog(std::move(patient), std::move(ports));
  // A click beside the card does nothing; Escape goes through the discard question.
  ui::AppDialog* dialog = openPanel(context, body, body->title(), 620, body->keyId());
  if (!dialog) return nullptr;
  QPointer<SendMessageDialog> self(body);
  // Releases on finishing instead of waiting for the destructor, so no stream update reaches a
  // dialog that has closed but not yet been deleted.
  connect(dialog, &ui::AppDialog::finished, body, [self](int) {
    if (self) self->release();
  });
  body->subjectField_->setFocus(Qt::OtherFocusReason);
  return body;
}

QString SendMessageDialog::title() const { return sendMessageTitle(patient_); }

// Patients without an id share the key "send_message_0"; send() refuses to send for them.
QString SendMessageDialog::keyId() const {
  return QStringLiteral("send_message_") + QString::number(patient_.id.value_or(0));
}

// Both fields start empty, so any text other than blanks counts. After release() the controllers
// are gone and the answer is false.
bool SendMessageDialog::hasText() const {
  return (subject_ && !subject_->text().trimmed().isEmpty()) || (message_ && !message_->text().trimmed().isEmpty());
}

// Overwrites whatever both fields hold, without asking.
void SendMessageDialog::applyTemplate(const EmailTemplate& chosen) {
  if (!subject_ || !message_) return;
  // Read at the moment of choosing and stored, so that a later send() names the same appointments
  // the text was filled with, even if others have been added since.
  namedAppointments_ = ports_.upcoming ? ports_.upcoming(patient_) : QList<UpcomingAppointment>();
  TemplateFacts facts = templateFactsOf(practice_, namedAppointments_);
  // The practice may have arrived without a usable name; the last known one then fills the gap.
  if (facts.practiceName.isEmpty()) facts.practiceName = practiceName_;
  subject_->setText(fillTemplatePlaceholders(patient_, facts, chosen.title));
  // A template still holding its shipped text speaks in the patient's form of address.
  const bool formal = resolveSalutation(practice_ ? practice_->patientSalutation : std::nullopt,
                                        patient_.salutation.toOptional()) == Salutation::formal;
  // The stored text still has its placeholders here, which the day wording needs in order to
  // match. Only the line after it fills them in.
  const QString text = reminderDayWording(storedTemplateText(chosen, formal), namedAppointments_, QDate::currentDate());
  message_->setText(fillTemplatePlaceholders(patient_, facts, text));
}

QCoro::Task<void> SendMessageDialog::pickTemplate(QPointer<SendMessageDialog> dialog) {
  // With no templates there is nothing to choose from, so no empty dialog opens.
  if (!dialog || !dialog->ports_.choose || dialog->templates_.isEmpty()) co_return;
  auto choose = dialog->ports_.choose;
  QCoro::Task<std::optional<EmailTemplate>> choosing = choose(dialog.data(), dialog->templates_);
  const std::optional<EmailTemplate> chosen = co_await std::move(choosing);
  // The dialog may have been closed during the choice, and the choice may have been cancelled; in
  // both cases the fields stay as they are.
  if (dialog && chosen) dialog->applyTemplate(*chosen);
}

QCoro::Task<bool> SendMessageDialog::send(QPointer<SendMessageDialog> dialog) {
  // sending_ blocks a second call while the first is waiting, and missing controllers mean that
  // release() has already run.
  if (!dialog || dialog->sending_ || !dialog->patient_.id || !dialog->subject_ || !dialog->message_) co_return false;
  ui::ToastService* toasts = dialog->ports_.toasts;
  const QString subject = dialog->subject_->text().trimmed();
  const QString message = dialog->message_->text().trimmed();
  // Both parts are required, and blanks alone do not count. The trimmed texts are also the ones
  // that get sent.
  if (subject.isEmpty() || message.isEmpty()) {
    if (toasts) toasts->showPermissionDenied(dialog.data(), QString::fromUtf8(kMessageIncomplete));
    co_return false;
  }
  if (!dialog->ports_.invoke) co_return false;
  dialog->sending_ = true;
  dialog->refresh();
  Json body = singlePatientMessageRequest(dialog->patient_, subject, message);
  // The calendar file the text promises: the appointments it names.
  if (promisesCalendarAttachment(message) && !dialog->namedAppointments_.isEmpty()) {
    Json ids = Json::array();
    for (const UpcomingAppointment& a : dialog->namedAppointments_) ids.push_back(a.id);
    body["calendar_appointment_ids"] = ids;
  }
  // Copied so that the function object survives if the dialog is destroyed during the call.
  auto invoke = dialog->ports_.invoke;
  bool sent = false;
  try {
    QCoro::Task<FunctionResponse> call = invoke(QStringLiteral("send_selection_email"), body);
    const FunctionResponse response = co_await std::move(call);
    const Json& answer = response.data.json;
    // Only a JSON object whose "ok" is the boolean true counts as sent; "ok": 1 or "ok": "true" is
    // a failure. The tests run from left to right, so the value is read only once its type is
    // known.
    sent = response.data.kind == FunctionData::Kind::Json && answer.is_object() && answer.contains("ok") &&
           answer["ok"].is_boolean() && answer["ok"].get<bool>();
  } catch (const std::exception& e) {
    // A failed call is only logged here; sent stays false, so it takes the same path below as a
    // refusing answer.
    log(QStringLiteral("❌ send_selection_email failed: ") + QString::fromUtf8(e.what()));
    sent = false;
  }
  // Nothing is shown for a dialog that went meanwhile.
  if (!dialog) co_return sent;
  if (sent) {
    // Attached to the window because the dialog closes right after; the error toast below uses the
    // dialog, which stays open.
    if (toasts) toasts->showInfo(dialog->window(), QString::fromUtf8(kMessageSent));
    dialog->sending_ = false;
    dialog->closeNow();
    co_return true;
  }
  if (toasts) toasts->showError(dialog.data(), QString::fromUtf8(kMessageNotSent));
  dialog->sending_ = false;
  // Makes the send button usable again with its normal label, so the user can retry with the text
  // still in place.
  dialog->refresh();
  co_return false;
}

// Can be called repeatedly. The subscriptions go first so that no update arrives during the
// teardown, and the controllers are disconnected before they are destroyed so that none of their
// signals reach the dialog any more.
void SendMessageDialog::release() {
  templatesSub_.reset();
  officeSub_.reset();
  if (subject_) subject_->disconnect(this);
  if (message_) message_->disconnect(this);
  subject_.reset();
  message_.reset();
}

void SendMessageDialog::refresh() {
  // Matches pickTemplate(), which would return at once without templates.
  if (templateButton_) templateButton_->setVisible(!templates_.isEmpty());
  if (sendButton_) {
    sendButton_->setText(sending_ ? QStringLiteral("Sendet...") : QStringLiteral("Nachricht senden"));
    sendButton_->setEnabled(!sending_);
  }
  // Emitted on each refresh, even if nothing visible changed, so listeners must not take it as
  // proof of new text.
  Q_EMIT changed();
}

}  // namespace tolvane::communication
