/*
 * Carries a held e-mail through sending, discarding and reopening, for the review page as well as
 * for the lists. The view model keeps the row, the edited texts and the busy flags in one state
 * and reaches the backend through replaceable ports. After a refusal or a missed update it usually
 * reads the row again to tell the staff whether the mail still waits, was handled or is gone. The
 * free functions at the end build a short-lived model per action. Reopening a discarded mail sets
 * it to pending, sends it, and puts it back if sending fails.
 */
#include "communication/held/HeldMailViewModel.h"

#include "core/ErrorText.h"
#include "communication/held/HeldMailContent.h"
#include "communication/held/HeldMailOffers.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/TextForm.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tolvane::communication {

namespace {

const QString kNotSent = QStringLiteral("E-Mail konnte nicht gesendet werden.");
const QString kNotDiscarded = QStringLiteral("Nachricht konnte nicht verworfen werden.");
const QString kAlreadyHandled = QStringLiteral("Diese E-Mail wurde inzwischen gesendet oder verworfen.");
const QString kMessagingOff = QStringLiteral("Der Nachrichtenversand ist abgeschaltet.");
const QString kNoRecipient = QStringLiteral("Der Patient hat keine E-Mail-Adresse.");
const QString kNothingLeft =
    QStringLiteral("Alle Termine dieser Nachricht liegen in der Vergangenheit — es gibt nichts mehr zu senden.");
const QString kChangedMeanwhile = QStringLiteral("Diese E-Mail wurde inzwischen gesendet oder geändert.");
// Compared with a document's note, not shown to anyone. A document whose note differs from this
// wording is not recognised as filed automatically, and `discard` then leaves it in place.
const QString kConfirmationNote = QStringLiteral("Automatisch abgelegt beim Senden per E-Mail.");

// The `error` entry of a map, as text; empty when there is none.
QString errorCodeOf(const Json& map) {
  if (!map.is_object() || !map.contains("error") || map.at("error").is_null()) return {};
  const Json& e = map.at("error");
  // An error that is not text is kept as its JSON dump, so it still reaches the log; it matches
  // none of the known codes.
  return e.is_string() ? fromStd(e.get<std::string>()) : fromStd(e.dump());
}

// Accepts 42, "42" and " 42 "; 4.2 and "42a" give nothing.
std::optional<qint64> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = fromStd(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// The row updates, built outside the coroutines: braced JSON inside a
// coroutine body does not compile with GCC 12.
Json statusFields(const char* status, const char* reason) {
  // A null reason writes JSON null, which clears an earlier `error_message` when a mail is
  // reopened.
  return Json{{"status", status}, {"error_message", reason ? Json(reason) : Json(nullptr)}};
}
// Used as the condition of an update: a row that has left this status in the meantime is not
// touched.
Json whileStatus(const char* status) { return Json{{"status", status}}; }
// Reminders are marked deleted and keep their status, whereas other mails become "skipped".
Json reminderDiscardFields() { return Json{{"deleted", true}, {"error_message", "discarded_by_office"}}; }
Json releaseBody(qint64 id, const QString& recipient) {
  return Json{{"sent_email_id", id}, {"recipient_email", toStd(recipient)}};
}

// Runs an entry point's view model and disposes it on every path.
class Disposer {
 public:
  // Shares ownership, so the model still exists when `dispose` runs. The entry points declare it
  // after the model, and it therefore acts on each `co_return` and on an exception alike.
  explicit Disposer(std::shared_ptr<HeldMailViewModel> model) : model_(std::move(model)) {}
  ~Disposer() { model_->dispose(); }
  Disposer(const Disposer&) = delete;
  Disposer& operator=(const Disposer&) = delete;

 private:
  std::shared_ptr<HeldMailViewModel> model_;
};

std::shared_ptr<HeldMailViewModel> modelFor(const QPointer<QWidget>& context, ServiceLocator& locator,
                                            SentEmail message, QString patientName, HeldMailPorts ports) {
  auto model = std::make_shared<HeldMailViewModel>(locator, std::move(message), std::move(patientName), std::move(ports));
  model->setContext(context.data());
  return model;
}

ui::ToastService* toasts(ServiceLocator& locator) {
  if (locator.isRegistered<ui::ToastService>()) return locator.get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

// True when there is at least one past line and no future one: 2 past and 0 future is outdated, 1
// and 1 is not, and neither is a text without appointment lines. `pastLines` is left untouched on
// the early returns, so the caller must initialise it.
bool outdatedAfterAll(const SentEmail& message, int* pastLines) {
  QString kind = message.heldKind();
  if (kind.isEmpty()) kind = message.templateIdentifier;
  const Json& meta = message.metadata;
  if (!isAppointmentMessageKind(kind) || !meta.is_object() || !meta.contains("body_text") ||
      !meta.at("body_text").is_string())
    return false;
  const QString text = fromStd(meta.at("body_text").get<std::string>());
  if (text.isEmpty()) return false;
  const AppointmentLineScan scan = parseAppointmentLines(text);
  if (pastLines) *pastLines = scan.pastCount;
  return scan.pastCount >= 1 && scan.futureCount == 0;
}

}  // namespace

// The lambdas capture the services as shared pointers and keep them alive with the ports. The
// attachment port captures the locator by reference, so the locator must outlive the ports.
HeldMailPorts defaultHeldMailPorts(ServiceLocator& locator) {
  HeldMailPorts ports;
  const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
  const std::shared_ptr<EntityRepository> entities = locator.get<EntityRepository>();
  ports.invoke = [client](QString name, Json body) {
    return invokeEdgeFunction(client.get(), std::move(name), std::move(body));
  };
  ports.update = [entities](qint64 id, Json fields, Json conditions, bool refreshOnMiss) {
    return entities->updateFields<SentEmail>(id, std::move(fields), std::move(conditions), refreshOnMiss);
  };
  ports.fetch = [entities](qint64 id) { return entities->removeLocalRowsMissingRemotely<SentEmail>(id); };
  ports.fetchImage = [entities](qint64 id) { return entities->removeLocalRowsMissingRemotely<PatientImage>(id); };
  ports.deleteMedia = [entities](PatientImage image) {
    return entities->softDelete<PatientImage>(image.id.value_or(0));
  };
  // The practice service is optional here; without it the plain values simply carry no practice
  // entries.
  const std::shared_ptr<OfficeService> offices =
      locator.isRegistered<OfficeService>() ? locator.get<OfficeService>() : nullptr;
  // Looks patient and practice up at the time of the call, so a send uses their data of that
  // moment and not of when the ports were made.
  ports.plainValues = [offices, entities](const SentEmail& message) {
    std::optional<Patient> patient;
    if (message.patientId)
      for (const Patient& p : entities->getAll<Patient>())
        if (p.id == message.patientId) patient = p;
    return releasePlainValues(patient, offices ? offices->currentOffice() : std::nullopt);
  };
  ports.attachment = [&locator](EmailAttachment attachment) { return loadAttachmentDocument(locator, attachment); };
  return ports;
}

// Values are trimmed and blank ones leave no key: " Anna " becomes "Anna", and a practice without
// a phone number has no `practice_phone`. `send` merges the result into its request.
Json releasePlainValues(const std::optional<Patient>& patient, const std::optional<Office>& practice) {
  Json out = Json::object();
  auto put = [&out](const char* key, const QString& value) {
    if (!value.trimmed().isEmpty()) out[key] = toStd(value.trimmed());
  };
  if (patient) {
    put("recipient_first_name", patient->firstName);
    put("recipient_last_name", patient->lastName);
  }
  if (practice) {
    put("practice_email", practice->email.value_or(QString()));
    put("practice_phone", practice->phoneNumber.value_or(QString()));
  }
  return out;
}

namespace {

// For a held appointment mail the editor starts with the text the scan returns, not with the
// stored one. Where the two differ, `hasEdits` is true before anyone has typed, and `send`
// therefore passes the scanned text on.
PendingAppointmentMailState initialHeldMailState(SentEmail message, QString patientName, DateTime now) {
  PendingAppointmentMailState state;
  state.email = std::move(message);
  state.patientName = std::move(patientName);
  state.subject = state.email.subject;
  if (state.email.isHeldAppointmentMail()) {
    const AppointmentLineScan scan = parseAppointmentLines(state.email.storedBodyText(), now);
    state.bodyText = scan.text;
    // Decided once, for the `now` given at construction.
    state.outdated = scan.pastCount >= 1 && scan.futureCount == 0;
  } else {
    state.bodyText = state.email.storedBodyText();
  }
  return state;
}

// Lets the state's text form tell whether such a field is filled without repeating its content.
QString shownAsSet(const QString& value) { return value.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>"); }

}  // namespace

QString PendingAppointmentMailState::toString() const {
  return records::TextForm("PendingAppointmentMailState")
      .add("email", email)
      .raw("patientName", shownAsSet(patientName))
      .add("isSending", isSending)
      .add("isDiscarding", isDiscarding)
      .add("isEditing", isEditing)
      .raw("subject", shownAsSet(subject))
      .raw("bodyText", shownAsSet(bodyText))
      .add("outdated", outdated)
      .add("handled", handled)
      .raw("editSnapshot", shownAsSet(editSnapshot))
      .done();
}

HeldMailViewModel::HeldMailViewModel(ServiceLocator& locator, SentEmail message, QString patientName,
                                     HeldMailPorts ports, DateTime now)
    : BaseViewModel(initialHeldMailState(std::move(message), std::move(patientName), now), locator.get<ui::ToastService>()),
      ports_(std::move(ports)) {}

// Like the other setters, works on a copy and emits it, so that listeners learn of the change.
void HeldMailViewModel::setSubject(const QString& text) {
  auto next = state();
  next.subject = text;
  emit(std::move(next));
}

void HeldMailViewModel::setBodyText(const QString& text) {
  auto next = state();
  next.bodyText = text;
  emit(std::move(next));
}

void HeldMailViewModel::markHandled() {
  auto next = state();
  next.handled = true;
  emit(std::move(next));
}

// Measured against the stored row, ignoring blanks at both ends. A mail that may not be edited
// reports no edits, whatever the fields hold.
bool HeldMailViewModel::hasEdits() const {
  const SentEmail& m = state().email;
  if (!m.isEditableWhenHeld()) return false;
  return state().subject.trimmed() != m.subject.trimmed() ||
         state().bodyText.trimmed() != m.storedBodyText().trimmed();
}

// The busy flags come first: they block a second send while one is running, and a send during a
// discard.
bool HeldMailViewModel::canSend() const {
  const auto& s = state();
  if (s.isSending || s.isDiscarding) return false;
  if (!s.email.isEditableWhenHeld()) return true;  // a dunning: its text is the document's
  return !s.subject.trimmed().isEmpty() && !s.bodyText.trimmed().isEmpty();
}

bool HeldMailViewModel::canStartEditing() const {
  const auto& s = state();
  return s.email.isEditableWhenHeld() && !s.isEditing && !s.isSending && !s.isDiscarding;
}

// The snapshot records the texts at this moment. `hasUnsavedEdits` compares with it later, so
// differences that existed before editing began do not count as unsaved.
void HeldMailViewModel::startEditing() {
  if (!canStartEditing()) return;
  auto next = state();
  next.editSnapshot = editSnapshot();
  next.isEditing = true;
  emit(std::move(next));
}

QString HeldMailViewModel::editSnapshot() const {
  // A JSON array keeps the border between the two texts: "a" with "bc" gives a different snapshot
  // than "ab" with "c", which plain joining would not.
  return QString::fromUtf8(
      QJsonDocument(QJsonArray{state().subject.trimmed(), state().bodyText.trimmed()}).toJson(QJsonDocument::Compact));
}

bool HeldMailViewModel::hasUnsavedEdits() const { return state().isEditing && editSnapshot() != state().editSnapshot; }

// An absent argument leaves that flag as it is, so sending and discarding do not reset one
// another.
void HeldMailViewModel::setFlags(std::optional<bool> sending, std::optional<bool> discarding) {
  auto next = state();
  if (sending) next.isSending = *sending;
  if (discarding) next.isDiscarding = *discarding;
  emit(std::move(next));
}

// Builds the request, adds the document a reminder needs, calls the server function and reports
// the outcome. True means the server accepted the mail. Each path after the flag is set clears it
// again before returning.
QCoro::Task<bool> HeldMailViewModel::send() {
  // Keeps the model alive across the awaits, even if the page lets go of it meanwhile. The model
  // must be owned by a shared pointer for this.
  const auto keep = shared_from_this();
  // A copy, because the state can be replaced while this coroutine is suspended.
  const SentEmail message = state().email;
  // Nothing suspends between this check and setting the flag, so a second click finds `isSending`
  // set and ends here.
  if (!message.id || !canSend()) co_return false;
  setFlags(true, std::nullopt);
  Json body = releaseBody(*message.id, message.recipientEmail);
  // Merged over the body, so a plain value would replace an entry of the same name.
  if (ports_.plainValues) body.update(ports_.plainValues(message));
  // Texts travel only when they differ from the stored row. Both are compared trimmed, but the
  // body is sent with its outer blanks.
  if (hasEdits()) {
    body["subject"] = toStd(state().subject.trimmed());
    body["body_text"] = toStd(state().bodyText);
  }
  QCoro::Task<bool> attaching = attachReminderDocument(message, body);
  if (!co_await std::move(attaching)) {
    setFlags(false, std::nullopt);
    co_return false;
  }
  // The outcome is carried out of the handlers in locals, because C++ does not allow `co_await`
  // inside a catch block and telling a refusal has to await.
  std::optional<FunctionResponse> response;
  std::optional<int> raisedStatus;
  QString raisedCode;
  std::exception_ptr failure;
  try {
    response = co_await ports_.invoke(QStringLiteral("send_pending_email"), body);
  } catch (const FunctionException& e) {
    // A status marks a refusal by the server, which may name its reason; other exceptions get the
    // general error further down.
    raisedStatus = e.status();
    raisedCode = errorCodeOf(e.data().json);
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Having a response is not yet success: its body can still refuse, and `takeSendAnswer` decides
  // that.
  if (response) {
    QCoro::Task<bool> taking = takeSendAnswer(*response, *message.id);
    const bool sent = co_await std::move(taking);
    // Cleared after the row was reloaded and the result told, so the send button stays blocked
    // until then.
    setFlags(false, std::nullopt);
    co_return sent;
  }
  if (raisedStatus) {
    QCoro::Task<void> telling = tellSendRefusal(*raisedStatus, raisedCode, failure);
    co_await std::move(telling);
    setFlags(false, std::nullopt);
    co_return false;
  }
  log(QStringLiteral("❌ send_pending_email failed: ") + errorText(failure));
  if (page()) toast().showError(page(), kNotSent, failure);
  setFlags(false, std::nullopt);
  co_return false;
}

// The reminder's document, which the review lists, leaves with it.
QCoro::Task<bool> HeldMailViewModel::attachReminderDocument(const SentEmail& message, Json& body) {
  // `message` and `body` are references into the caller's frame; `send` awaits this task at once,
  // which keeps them valid.
  const auto keep = shared_from_this();
  const std::optional<EmailAttachment> a = heldMailAttachment(message);
  // Other mails, with or without an attachment, pass with the body unchanged.
  if (!a || (a->kind != EmailAttachmentKind::paymentReminder && a->kind != EmailAttachmentKind::dunning)) co_return true;
  std::optional<LetterDocument> document;
  try {
    // A missing port leaves `document` empty, which is treated below like a failed creation.
    if (ports_.attachment) document = co_await ports_.attachment(*a);
  } catch (...) {
    log(QStringLiteral("❌ Anhang der Erinnerung nicht erstellt: ") + errorText(std::current_exception()));
  }
  // An empty file counts as a failure too. The mail is held back so that a reminder does not go
  // out without the document its review lists.
  if (!document || document->bytes.isEmpty()) {
    if (QWidget* context = page())
      toast().showError(context, QStringLiteral("Der Anhang konnte nicht erstellt werden — die E-Mail wurde nicht "
                                                "gesendet."));
    co_return false;
  }
  // JSON carries text, so the bytes go as base64.
  body["attachment_pdf"] = document->bytes.toBase64().toStdString();
  body["attachment_name"] = toStd(document->fileName);
  co_return true;
}

// Accepts just status 200 together with a boolean `ok` of true; the text "true" is a refusal. True
// is also returned for a mail the server skipped, as it needs no further sending.
QCoro::Task<bool> HeldMailViewModel::takeSendAnswer(FunctionResponse response, qint64 id) {
  const auto keep = shared_from_this();
  QWidget* context = page();
  const Json answer = response.data.json.is_object() ? response.data.json : Json::object();
  const bool ok = answer.contains("ok") && answer.at("ok").is_boolean() && answer.at("ok").get<bool>();
  if (response.status != 200 || !ok) {
    QString code = errorCodeOf(answer);
    if (code.isEmpty()) code = QStringLiteral("Unbekannter Fehler");
    log(QStringLiteral("❌ send_pending_email: ") + code);
    if (context) {
      // Codes the staff can understand get their own sentence; the rest share the general one, and
      // the code itself is in the log.
      if (code == QLatin1String("not_pending")) toast().showPermissionDenied(context, kAlreadyHandled);
      else if (code == QLatin1String("messaging_disabled")) toast().showError(context, kMessagingOff);
      else if (code == QLatin1String("no_recipient")) toast().showError(context, kNoRecipient);
      else toast().showError(context, kNotSent);
    }
    co_return false;
  }
  // The row as the server left it, into the local table at once: the
  // invoice's state and history and the message lists follow it.
  if (ports_.fetch) {
    // A failed reload is logged and nothing more: the server has already accepted the mail, so the
    // result must stay true.
    try {
      co_await ports_.fetch(id);
    } catch (...) {
      log(QStringLiteral("⚠️ Freigegebene Nachricht nicht neu geladen: ") + errorText(std::current_exception()));
    }
    // Asked again because the page may have closed during the await, which would leave the earlier
    // pointer dangling.
    context = page();
  }
  if (context) {
    // A non-null `skipped` comes with `ok`, but "sent" would be wrong, so the toast says the mail
    // was skipped.
    if (answer.contains("skipped") && !answer.at("skipped").is_null())
      toast().showInfo(context, QStringLiteral("Platzhalter-Adresse — die E-Mail wurde übersprungen."));
    else
      toast().showInfo(context, QStringLiteral("E-Mail an ") + state().patientName + QStringLiteral(" gesendet."));
  }
  co_return true;
}

QCoro::Task<void> HeldMailViewModel::tellSendRefusal(int status, QString code, std::exception_ptr failure) {
  log(QStringLiteral("❌ send_pending_email %1: %2").arg(status).arg(code.isEmpty() ? errorText(failure) : code));
  // Without a page there is nobody to tell; the log line above has already kept the refusal.
  if (!page()) co_return;
  // These two codes do not tell whether the mail was sent, discarded or replaced, so the row is
  // read again to word the answer.
  if (code == QLatin1String("not_found") || code == QLatin1String("not_pending")) {
    co_await recheckAndTell(kNotSent);
  } else if (code == QLatin1String("messaging_disabled")) {
    toast().showPermissionDenied(page(), kMessagingOff);
  } else if (code == QLatin1String("no_recipient")) {
    toast().showPermissionDenied(page(), kNoRecipient);
  } else if (code == QLatin1String("attachment_encrypted")) {
    toast().showPermissionDenied(page(), QStringLiteral("Der Anhang liegt nur verschlüsselt vor und kann nicht "
                                                        "mitgeschickt werden — die E-Mail wurde nicht gesendet. "
                                                        "Bitte die E-Mail aus der Akte neu vorbereiten."));
  } else if (code == QLatin1String("attachment_missing")) {
    toast().showPermissionDenied(page(),
                                 QStringLiteral("Der Anhang ist nicht mehr vorhanden — die E-Mail wurde nicht gesendet."));
  } else {
    // Codes without a sentence of their own end here, an empty code included.
    toast().showError(page(), kNotSent, failure);
  }
}

// Finds the treatment confirmation that was filed automatically for this mail. The tests are
// narrow because `discard` deletes what is returned: kind, note and title must all match, so
// another document from the chart stays. Any doubt, including a failed load, gives nothing.
QCoro::Task<std::optional<PatientImage>> HeldMailViewModel::attachedTreatmentConfirmation() {
  const SentEmail& m = state().email;
  if (m.heldKind() != QLatin1String("patient_media") || !m.metadata.is_object() ||
      !m.metadata.contains("patient_image_id"))
    co_return std::nullopt;
  // The id may be stored as a number or as text. It is copied out here because `m` refers into the
  // state, which may be replaced during the await below.
  const std::optional<qint64> imageId = integerOf(m.metadata.at("patient_image_id"));
  if (!imageId || !ports_.fetchImage) co_return std::nullopt;
  std::optional<PatientImage> image;
  try {
    image = co_await ports_.fetchImage(*imageId);
  } catch (...) {
    log(QStringLiteral("⚠️ Dokument der Mail nicht geladen: ") + errorText(std::current_exception()));
    co_return std::nullopt;
  }
  if (!image || image->deleted) co_return std::nullopt;
  // The note must equal the constant apart from outer blanks, while the title needs just the right
  // beginning.
  if (image->note.value_or(QString()).trimmed() != kConfirmationNote) co_return std::nullopt;
  if (!image->title.value_or(QString()).trimmed().startsWith(QLatin1String("Behandlungsbestätigung")))
    co_return std::nullopt;
  co_return image;
}

// Looks up the confirmation, updates the row, then deletes the document, and finally tells the
// result. The return value speaks of the mail alone: it stays true when deleting the document
// fails.
QCoro::Task<bool> HeldMailViewModel::discard(QString successText) {
  const auto keep = shared_from_this();
  const SentEmail message = state().email;
  if (!message.id || state().isDiscarding) co_return false;
  setFlags(std::nullopt, true);
  const std::optional<PatientImage> confirmation = co_await attachedTreatmentConfirmation();
  Json fields;
  if (message.isReminderMessage()) {
    fields = reminderDiscardFields();
  } else {
    fields = statusFields("skipped", "discarded_by_office");
    if (confirmation) {
      // Starts from a copy of the old metadata, since the field is written as a whole and the
      // other entries would otherwise be lost.
      Json meta = message.metadata.is_object() ? message.metadata : Json::object();
      meta["attachment_discarded"] = true;
      fields["metadata"] = meta;
    }
  }
  // Stays false both when the update reaches no row and when it throws; either way the row is
  // checked again below.
  bool updated = false;
  try {
    updated = co_await ports_.update(*message.id, fields, Json::object(), false);
  } catch (...) {
    log(QStringLiteral("⚠️ discard: ") + errorText(std::current_exception()));
  }
  bool confirmationDeleted = false;
  // The document goes after the row was updated. In the reverse order a failed update would leave
  // a waiting mail without its attachment.
  if (updated && confirmation && ports_.deleteMedia) {
    try {
      confirmationDeleted = co_await ports_.deleteMedia(*confirmation);
    } catch (...) {
      log(QStringLiteral("⚠️ Behandlungsbestätigung nicht gelöscht: ") + errorText(std::current_exception()));
    }
  }
  setFlags(std::nullopt, false);
  if (page()) {
    // The combined wording appears when the document was really deleted; otherwise the caller's
    // own text is shown.
    if (updated)
      toast().showInfo(page(), confirmationDeleted ? QStringLiteral("Nachricht und Behandlungsbestätigung verworfen.")
                                                   : successText);
    else
      co_await recheckAndTell(kNotDiscarded);
  }
  co_return updated;
}

// Discards a mail whose appointments are all past. The update asks for status "pending", so a mail
// sent or discarded elsewhere in the meantime keeps its status and the recheck tells the staff.
QCoro::Task<bool> HeldMailViewModel::discardOutdated() {
  const auto keep = shared_from_this();
  const SentEmail message = state().email;
  if (!message.id || state().isDiscarding) co_return false;
  setFlags(std::nullopt, true);
  bool updated = false;
  try {
    updated = co_await ports_.update(*message.id, statusFields("skipped", "outdated_appointments"),
                                     whileStatus("pending"), false);
  } catch (...) {
    log(QStringLiteral("⚠️ discardOutdated: ") + errorText(std::current_exception()));
  }
  setFlags(std::nullopt, false);
  if (page()) {
    if (updated)
      toast().showPermissionDenied(
          page(), QStringLiteral("Alle Termine dieser Nachricht liegen in der Vergangenheit — sie wurde verworfen."));
    else
      co_await recheckAndTell(kNotDiscarded);
  }
  co_return updated;
}

QCoro::Task<HeldMailRecheck> HeldMailViewModel::recheck(qint64 id) {
  const auto keep = shared_from_this();
  std::optional<SentEmail> row;
  try {
    row = co_await ports_.fetch(id);
  } catch (...) {
    co_return HeldMailRecheck::pending;  // unknown: the row may well still wait
  }
  // A missing row and a deleted one both count as gone. Any status other than "pending", such as
  // "sent" or "skipped", counts as done.
  if (!row || row->deleted) co_return HeldMailRecheck::gone;
  co_return row->status == QLatin1String("pending") ? HeldMailRecheck::pending : HeldMailRecheck::done;
}

// `pendingText` is the caller's own failure text. It is shown if the mail still waits or could not
// be read; otherwise the staff learn what became of it.
QCoro::Task<void> HeldMailViewModel::recheckAndTell(QString pendingText) {
  const auto keep = shared_from_this();
  const HeldMailRecheck result = co_await recheck(state().email.id.value_or(0));
  // Read after the await, as the page may have closed while the row was fetched.
  QWidget* context = page();
  if (!context) co_return;
  switch (result) {
    case HeldMailRecheck::pending:
      toast().showError(context, pendingText);
      break;
    case HeldMailRecheck::done:
      toast().showPermissionDenied(context, kAlreadyHandled);
      break;
    case HeldMailRecheck::gone:
      toast().showPermissionDenied(context, QStringLiteral("Diese Nachricht gibt es nicht mehr — sie wurde ersetzt "
                                                           "oder gelöscht. Die Liste ist aktualisiert."));
      break;
  }
}

// Sends from the list without opening the review. An outdated mail is discarded on the way and the
// answer is false, unlike `sendHeldMailDirect`, which refuses it and leaves the row alone.
QCoro::Task<bool> sendHeldMailFromList(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                       QString patientName, HeldMailPorts ports) {
  const auto model = modelFor(context, locator, std::move(message), std::move(patientName), std::move(ports));
  const Disposer disposer(model);
  if (model->isOutdated()) {
    co_await model->discardOutdated();
    co_return false;
  }
  // The model is fresh and not busy, so a false here means an empty subject or body.
  if (!model->canSend()) {
    if (context)
      if (auto* t = toasts(locator))
        t->showPermissionDenied(context, QStringLiteral("Betreff und Text dürfen nicht leer sein — öffne die E-Mail."));
    co_return false;
  }
  const bool sent = co_await model->send();
  // As after a release from the review: the kind may go out without release.
  if (sent && context) co_await offerAutoSendAfterRelease(context, locator, model->state().email);
  co_return sent;
}

// Asks no question itself, so a confirmation has to come before the call.
QCoro::Task<bool> discardHeldMailFromList(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                          QString patientName, HeldMailPorts ports) {
  const auto model = modelFor(context, locator, std::move(message), std::move(patientName), std::move(ports));
  const Disposer disposer(model);
  co_return co_await model->discard();
}

// Leaves an outdated mail as it is and makes no offer afterwards. `reopenDiscardedMail` relies on
// the former, because it puts the row back itself when this returns false.
QCoro::Task<bool> sendHeldMailDirect(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                     QString patientName, HeldMailPorts ports) {
  const auto model = modelFor(context, locator, std::move(message), std::move(patientName), std::move(ports));
  const Disposer disposer(model);
  ui::ToastService* t = toasts(locator);
  if (model->isOutdated()) {
    if (context && t) t->showPermissionDenied(context, kNothingLeft);
    co_return false;
  }
  if (!model->canSend()) {
    if (context && t) t->showPermissionDenied(context, QStringLiteral("Betreff und Text dürfen nicht leer sein."));
    co_return false;
  }
  co_return co_await model->send();
}

// Puts a reopened mail back to discarded, in up to two attempts. The condition on "pending" keeps
// a mail that has gone out by now from being marked as discarded.
QCoro::Task<bool> revertReopenedMail(QPointer<QWidget> context, ServiceLocator& locator, qint64 id,
                                     HeldMailPorts ports) {
  std::exception_ptr failure;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      // An update that reaches no row is tried again just like one that throws.
      if (co_await ports.update(id, statusFields("skipped", "discarded_by_office"), whileStatus("pending"), true))
        co_return true;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Not reverted: the message waits for release again. Saying so keeps a
  // mail nobody meant to send from going out unnoticed.
  log(QStringLiteral("⚠️ revertReopenedMail(%1): %2").arg(id).arg(failure ? errorText(failure) : QStringLiteral("no row")));
  if (context)
    if (auto* t = toasts(locator))
      t->showError(context,
                   QStringLiteral("Die Nachricht konnte nicht wieder verworfen werden — sie wartet jetzt unter "
                                  "Nachrichten › Freigabe."),
                   failure);
  co_return false;
}

// Moves a discarded mail from "skipped" to "pending", reads it afresh and sends it. If it was not
// sent after the reopening, the row is put back, so that a failed attempt does not leave it
// waiting for release.
QCoro::Task<bool> reopenDiscardedMail(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                      QString patientName, HeldMailPorts ports) {
  if (!message.id || !canSendDiscardedAfterAll(message)) co_return false;
  ui::ToastService* t = toasts(locator);
  // Tested before the row is touched, so a mail with nothing left to send stays discarded and
  // needs no reverting.
  if (outdatedAfterAll(message, nullptr)) {
    if (context && t) t->showPermissionDenied(context, kNothingLeft);
    co_return false;
  }
  const qint64 id = *message.id;
  bool reopened = false;
  try {
    // The condition on "skipped" means that of two people reopening the same mail, the later
    // update finds no matching row. The null reason clears the old discard note.
    reopened = co_await ports.update(id, statusFields("pending", nullptr), whileStatus("skipped"), true);
  } catch (...) {
    log(QStringLiteral("⚠️ reopenDiscardedMail: ") + errorText(std::current_exception()));
  }
  if (!reopened) {
    if (context && t) t->showPermissionDenied(context, kChangedMeanwhile);
    co_return false;
  }
  std::exception_ptr failure;
  bool sent = false;
  bool stillPending = false;
  try {
    // The fresh row is what gets sent; `message` still carries the status and texts from before
    // the reopening.
    const std::optional<SentEmail> fresh = co_await ports.fetch(id);
    stillPending = fresh && !fresh->deleted && fresh->status == QLatin1String("pending");
    // If the widget has gone, nothing is sent and the flow falls through to the revert.
    if (stillPending && context) sent = co_await sendHeldMailDirect(context, locator, *fresh, patientName, ports);
  } catch (...) {
    failure = std::current_exception();
  }
  if (sent) co_return true;
  // When the mail is still pending and nothing was thrown, `sendHeldMailDirect` has already told
  // the reason, so no second toast follows.
  if (failure) {
    if (context && t) t->showError(context, kNotSent, failure);
  } else if (!stillPending) {
    if (context && t) t->showPermissionDenied(context, kChangedMeanwhile);
  }
  co_await revertReopenedMail(context, locator, id, ports);
  co_return false;
}

// The staff's way to send a discarded mail after all: checks that something is left to send, asks
// with the facts at hand, and hands over to `reopenDiscardedMail`.
QCoro::Task<bool> sendDiscardedMailAfterAll(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                            QString patientName, HeldMailPorts ports, SendAfterAllHooks hooks,
                                            std::function<void()> afterSend) {
  // Must start at 0, because the check leaves it untouched for mails that are not about
  // appointments.
  int pastLines = 0;
  if (outdatedAfterAll(message, &pastLines)) {
    if (context)
      if (auto* t = toasts(locator)) t->showPermissionDenied(context, kNothingLeft);
    co_return false;
  }
  QList<SentEmail> all;
  try {
    // A failing lookup costs the question its hint about a newer message, but does not stop the
    // sending.
    if (hooks.all) all = hooks.all();
  } catch (...) {
    all.clear();
  }
  if (!context) co_return false;
  const QString question =
      sendAfterAllQuestion(message, patientName, pastLines, newerAppointmentMailExists(message, all));
  bool confirmed = false;
  if (hooks.ask) {
    confirmed = co_await hooks.ask(context, question);
  } else {
    ui::AppDialogParams params;
    params.title = QStringLiteral("Doch senden?");
    params.message = question;
    params.confirmLabel = QStringLiteral("Senden");
    params.cancelLabel = QStringLiteral("Abbrechen");
    const std::optional<bool> answer = co_await ui::showAppDialog(context, params);
    // Closing the dialog without an answer counts as no.
    confirmed = answer.value_or(false);
  }
  // The widget may have gone while the question was open; the row is still unchanged here, so
  // leaving needs no cleanup.
  if (!confirmed || !context) co_return false;
  const bool sent = co_await reopenDiscardedMail(context, locator, message, patientName, ports);
  // Runs after a successful send and not after a refusal or a revert.
  if (sent && afterSend) afterSend();
  co_return sent;
}

}  // namespace tolvane::communication
