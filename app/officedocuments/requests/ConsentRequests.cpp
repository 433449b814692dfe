/*
 * Works out which patients with a coming appointment still have a text to sign, lets the server
 * count and mail them, and shows the result on a card. The ports hold everything that reaches
 * outside: the view model builds each request body from the recipients port, hands it to the call
 * port and turns the JSON answers into state, and the card redraws on each change signal. A
 * request runs from the rights check over a preview and a review or question to sending in
 * batches, and ends with a fresh preview. The coroutines can outlive the view model, so they check
 * a QPointer after waiting before they touch members again. The free functions between JSON, state
 * and German texts keep no state of their own.
 */
#include "officedocuments/requests/ConsentRequests.h"

#include "access/PermissionService.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/PracticeDocumentText.h"
#include "model/Salutations.h"
#include "shell/scaffold/PatientMessaging.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace tolvane::officedocs {

namespace {

constexpr ui::IconGlyph kRequestIcon{0xE163};     // send
constexpr ui::IconGlyph kOpenRowIcon{0xE8E8};     // verified user
constexpr ui::IconGlyph kDoneRowIcon{0xE86C};     // check circle

// An absent or null entry is 0, while another kind such as the string "3" throws. Fractions are
// cut towards zero, so 2.7 becomes 2.
qint64 countOf(const Json& answer, const char* key) {
  const auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return 0;
  if (!it->is_number()) throw std::runtime_error(std::string("not a number: ") + key);
  return qint64(std::trunc(it->get<double>()));
}

// An absent entry and one that is no string both read as an empty text, so callers test for empty
// only.
QString textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Needs at least one name, which both callers check beforehand. Two names give "A und B"; with
// four, the first three are written out and 4 - 3 = 1 is left: "A, B, C und 1 weitere".
QString joinedNames(const QStringList& names) {
  if (names.size() == 1) return names.front();
  if (names.size() <= 3) return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ") + names.back();
  return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" und ") + QString::number(names.size() - 3) +
         QStringLiteral(" weitere");
}

// The order of the tests matters: the JSON is looked at only when the refusal carries JSON, and
// value() works on objects only.
bool isMessagingDisabled(const FunctionException& e) {
  return e.status() == 409 && e.data().kind == FunctionData::Kind::Json && e.data().json.is_object() &&
         e.data().json.value("error", std::string()) == "messaging_disabled";
}

const QString kMessagingOff = QStringLiteral("Der Nachrichtenversand ist ausgeschaltet (Nachrichten › Einstellungen).");

}  // namespace

ConsentRequestPreview readConsentRequestPreview(const Json& answer) {
  ConsentRequestPreview p;
  if (!answer.is_object()) throw std::runtime_error("the preview is no object");
  p.missing = countOf(answer, "missing");
  p.sendable = countOf(answer, "sendable");
  p.noEmail = countOf(answer, "no_email");
  p.postal = countOf(answer, "postal");
  p.unsubscribed = countOf(answer, "unsubscribed");
  p.recentlyRequested = countOf(answer, "recently_requested");
  // Entries that are no object, have another form, or lack a subject or body are dropped one by
  // one without failing the preview. If nothing is left, the text is "[]" and request() asks the
  // plain question instead of opening the review.
  Json samples = Json::array();
  const auto it = answer.find("samples");
  if (it != answer.end() && it->is_array()) {
    for (const Json& entry : *it) {
      if (!entry.is_object()) continue;
      const QString form = textOf(entry, "form");
      if (form != QLatin1String("formal") && form != QLatin1String("informal")) continue;
      if (textOf(entry, "subject").isEmpty() || textOf(entry, "body_text").isEmpty()) continue;
      // Called for its exception alone; the value stays in the entry, which is passed on whole.
      countOf(entry, "count");  // a count that is no number fails the reading
      samples.push_back(entry);
    }
  }
  // Counts the entries kept, not those received, so request() can decide on the review without
  // parsing the text.
  p.sampleCount = int(samples.size());
  p.samples = QString::fromStdString(samples.dump());
  return p;
}

ConsentSendAnswer readConsentSendAnswer(const Json& answer) {
  ConsentSendAnswer a;
  if (!answer.is_object()) throw std::runtime_error("the answer is no object");
  a.messagingDisabled = textOf(answer, "skipped") == QLatin1String("messaging_disabled");
  // The counts stay 0 here; send() looks at the flag before it adds anything up.
  if (a.messagingDisabled) return a;
  a.sent = countOf(answer, "sent");
  a.failed = countOf(answer, "failed");
  a.remaining = countOf(answer, "remaining");
  const auto it = answer.find("failed_patients");
  if (it != answer.end() && it->is_array())
    for (const Json& entry : *it) {
      if (!entry.is_object()) continue;
      const QString reason = textOf(entry, "reason");
      // An entry without a reason becomes "send_error". consentFailureSummary picks out
      // "invalid_email" alone, so such an entry ends up in the general error and its name is not
      // shown.
      a.failures << ConsentRequestFailure{textOf(entry, "name").trimmed(),
                                          reason.isEmpty() ? QStringLiteral("send_error") : reason};
    }
  return a;
}

// Groups with 0 are left out: sendable 1 and noEmail 2 give "1 bekommt eine E-Mail · 2 ohne
// E-Mail-Adresse". With all groups at 0 the text is empty, and consentRequestRowTexts then shows
// no subtitle.
QString consentRequestBreakdown(const ConsentRequestPreview& p) {
  QStringList parts;
  if (p.sendable == 1) parts << QStringLiteral("1 bekommt eine E-Mail");
  else if (p.sendable > 1) parts << QString::number(p.sendable) + QStringLiteral(" bekommen eine E-Mail");
  if (p.noEmail > 0) parts << QString::number(p.noEmail) + QStringLiteral(" ohne E-Mail-Adresse");
  if (p.postal > 0) parts << QString::number(p.postal) + QStringLiteral(" Briefversand");
  if (p.unsubscribed > 0) parts << QString::number(p.unsubscribed) + QStringLiteral(" alle Mails abbestellt");
  if (p.recentlyRequested > 0)
    parts << QString::number(p.recentlyRequested) + QStringLiteral(" in den letzten 14 Tagen angefragt");
  return parts.join(QStringLiteral(" · "));
}

ConsentRequestRowTexts consentRequestRowTexts(const ConsentRequestState& s) {
  // Loading matters only while there is no preview. refresh() keeps the old preview in the state
  // while it waits, so a reload leaves the previous numbers standing instead of flashing the
  // checking text.
  if (!s.preview) {
    if (s.loading) return {QStringLiteral("Unterschriften werden geprüft …"), std::nullopt, false};
    return {QStringLiteral("Patienten mit künftigem Termin um ihre Unterschrift bitten"),
            QStringLiteral("Die Zahlen ließen sich gerade nicht laden."), false};
  }
  const ConsentRequestPreview& p = *s.preview;
  if (p.missing == 0) return {QStringLiteral("Alle Patienten mit künftigem Termin haben unterschrieben"), std::nullopt, true};
  const QString title = p.missing == 1
                            ? QStringLiteral("1 Patient mit künftigem Termin hat noch nicht unterschrieben")
                            : QString::number(p.missing) +
                                  QStringLiteral(" Patienten mit künftigem Termin haben noch nicht unterschrieben");
  const QString breakdown = consentRequestBreakdown(p);
  return {title, breakdown.isEmpty() ? std::nullopt : std::optional<QString>(breakdown), false};
}

bool consentRequestEnabled(const ConsentRequestState& s) {
  // Without a preview the button stays usable, because request() then loads the numbers itself.
  // With one, there has to be somebody who can be mailed.
  return !s.sending && !s.loading && (!s.preview || s.preview->sendable > 0);
}

QString consentRequestQuestion(qint64 sendable) {
  return (sendable == 1 ? QStringLiteral("1 Patient bekommt")
                        : QString::number(sendable) + QStringLiteral(" Patienten bekommen")) +
         QStringLiteral(" eine E-Mail mit ihrem persönlichen Link: Sie lesen ihre offenen Unterlagen und unterschreiben "
                        "am Handy — vor ihrem nächsten Termin.");
}

// Splits the failures into refused addresses, which the practice can correct, and the rest. With
// failed = 5 and two named "invalid_email" entries, the warning speaks of 2 and the error says "3
// weitere Anfragen ließen sich nicht verschicken."
ConsentFailureSummary consentFailureSummary(qint64 failed, const QList<ConsentRequestFailure>& failures) {
  ConsentFailureSummary out;
  if (failed < 1) return out;
  for (const ConsentRequestFailure& f : failures) {
    // The server's count is the upper limit, so failed - named below cannot turn negative even
    // when the list is longer than the count.
    if (out.names.size() >= failed) break;
    // A refused address without a name cannot be shown on the card, so it is counted with the
    // rest.
    if (f.reason == QLatin1String("invalid_email") && !f.name.isEmpty()) out.names << f.name;
  }
  const qint64 named = out.names.size();
  if (named > 0) {
    out.namesText = joinedNames(out.names);
    out.warning = named == 1 ? QStringLiteral("Anfrage an 1 Patienten ging nicht raus — bitte die E-Mail-Adresse prüfen.")
                             : QStringLiteral("Anfragen an %1 Patienten gingen nicht raus — bitte die E-Mail-Adressen "
                                              "prüfen.")
                                   .arg(named);
  }
  const qint64 rest = failed - named;
  if (rest > 0)
    out.error = QString::number(rest) + QStringLiteral(" ") + (named == 0 ? QString() : QStringLiteral("weitere ")) +
                (rest == 1 ? QStringLiteral("Anfrage ließ") : QStringLiteral("Anfragen ließen")) +
                QStringLiteral(" sich nicht verschicken.");
  return out;
}

// First gathers the appointments and signatures by patient, then walks the patients in their given
// order and keeps those with at least one open document. Patients, appointments and signatures
// marked as deleted are dropped here; documents are not filtered, so the caller passes the live
// ones.
Json consentRequestRecipients(const ConsentRequestInputs& in) {
  // Each patient's booked treatments and next appointment ahead.
  struct Ahead {
    QSet<qint64> treatments;
    std::optional<DateTime> next;
  };
  QHash<qint64, Ahead> ahead;
  for (const auto& item : in.appointments) {
    const Appointment& a = item->appointment;
    // Only appointments that can still take place count. One that starts exactly now is no longer
    // ahead, and a patient id of 0 means no patient.
    if (!a.patientId || a.deleted || a.blocker || isCanceledStatus(a) || a.status == QLatin1String("didNotShowUp") ||
        !in.now.isBefore(a.start))
      continue;
    Ahead& entry = ahead[a.patientId];
    // The treatments of all coming appointments are united, not just those of the next one, so the
    // consent covers everything booked. A treatment without an id cannot be matched and is
    // skipped.
    for (const Treatment& t : item->treatments)
      if (t.id) entry.treatments.insert(*t.id);
    // Keeps the earliest start whatever the order of the list. Each entry passes here right after
    // it is created, so next is set for every patient in ahead, and the dereference below relies
    // on that.
    if (!entry.next || a.start.isBefore(*entry.next)) entry.next = a.start;
  }
  QHash<qint64, QList<PatientSignature>> signaturesOf;
  for (const PatientSignature& s : in.signatures)
    if (!s.deleted && s.patientId) signaturesOf[s.patientId] << s;
  const std::optional<QString> policy = in.office ? in.office->patientSalutation : std::nullopt;
  Json recipients = Json::array();
  for (const Patient& p : in.patients) {
    if (!p.id || p.deleted || !ahead.contains(*p.id)) continue;
    const Ahead& booked = ahead[*p.id];
    Json documents = Json::array();
    for (const char* type : {kPrivacyType, kConsentType}) {
      const QString t = QString::fromLatin1(type);
      // The wording in force is worked out per patient, since it can depend on the booked
      // treatments. Two patients of the same practice may therefore differ in what is open.
      const QString current = documentVersionOf(t, in.documents, in.office, booked.treatments);
      if (documentNeedsSignature(t, current, in.office, in.documents, {}, signaturesOf.value(*p.id), booked.treatments))
        documents.push_back(documentTypeTitle(t).toStdString());
    }
    // Somebody with nothing to sign is no recipient and does not reach the server's counts.
    if (documents.empty()) continue;
    const DateTime next = booked.next->toLocal();
    // A patient without an address is sent along with an empty one rather than dropped, so the
    // server can still count the person. The time is padded to two digits: 9:05 reads "09:05 Uhr".
    recipients.push_back(Json{
        {"patient_id", *p.id},
        {"email", p.email.value_or(QString()).trimmed().toStdString()},
        {"first_name", p.firstName.toStdString()},
        {"last_name", p.lastName.toStdString()},
        {"formal", resolveSalutation(policy, p.salutation) == Salutation::formal},
        {"documents", documents},
        {"appointment", QStringLiteral("%1 um %2 Uhr")
                            .arg(formatGermanDate(next))
                            .arg(QStringLiteral("%1:%2").arg(next.hour(), 2, 10, QLatin1Char('0')).arg(next.minute(), 2, 10,
                                                                                                   QLatin1Char('0')))
                            .toStdString()}});
  }
  return recipients;
}

ConsentRequestPorts ConsentRequestPorts::from(ServiceLocator& locator) {
  ConsentRequestPorts ports;
  // Decided once, when the ports are made: without a client, call stays empty and refresh() ends
  // in its error branch. The other services are looked up anew on each use.
  if (locator.isRegistered<BackendClient>()) {
    QPointer<BackendClient> client(locator.get<BackendClient>().get());
    ports.call = ownedCoroutine([client](Json body) -> QCoro::Task<Json> {
      auto calling = invokeEdgeFunction(client, QStringLiteral("request_patient_consents"), std::move(body));
      const FunctionResponse response = co_await std::move(calling);
      // An answer that is not JSON becomes null. refresh() then leaves the preview empty, and
      // send() stops its loop.
      co_return response.data.kind == FunctionData::Kind::Json ? response.data.json : Json();
    });
  }
  // The lambdas below keep this bare pointer, so the locator has to outlive the ports and the view
  // model that holds them.
  ServiceLocator* l = &locator;
  ports.recipients = [l] {
    ConsentRequestInputs in;
    if (l->isRegistered<EntityRepository>()) {
      EntityRepository& e = *l->get<EntityRepository>();
      in.patients = e.getAll<Patient>();
      in.signatures = e.getAll<PatientSignature>();
      in.documents = e.getAll<OfficeDocument>();
    }
    if (l->isRegistered<AppointmentRepository>()) in.appointments = l->get<AppointmentRepository>()->calendarAppointments();
    if (l->isRegistered<OfficeService>()) {
      if (const auto office = l->get<OfficeService>()->currentOffice()) in.office = *office;
    }
    // consentRequestRecipients takes the documents as they come, so deleted rows have to go before
    // the call.
    in.documents.removeIf([](const OfficeDocument& d) { return d.deleted; });
    return consentRequestRecipients(in);
  };
  ports.mayRequest = [l] {
    if (l->isRegistered<access::PermissionService>())
      return l->get<access::PermissionService>()->can(OfficePermission::messagesTab);
    // Without a permission service, the right falls to administrators.
    return access::isCurrentUserAdmin(*l);
  };
  // Without the communication area's mail review the plain question is asked.
  if (shell::hasConsentPreviewShower())
    ports.reviewMails = [](QPointer<QWidget> context, Json samples) {
      return shell::showConsentRequestPreview(context.data(), std::move(samples));
    };
  ports.confirm = ownedCoroutine([](QPointer<QWidget> context, QString title, QString message) -> QCoro::Task<bool> {
    // The widget can be gone by the time the question is due; that counts as a no, like a dialog
    // closed without an answer.
    if (!context) co_return false;
    ui::AppDialogParams p;
    p.title = std::move(title);
    p.message = std::move(message);
    p.kind = DialogAlertKind::message;
    p.confirmLabel = QStringLiteral("Anfragen");
    p.cancelLabel = QStringLiteral("Abbrechen");
    auto asking = ui::showAppDialog(context.data(), std::move(p));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
  });
  return ports;
}

ConsentRequestViewModel::ConsentRequestViewModel(ConsentRequestPorts ports, std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(ConsentRequestState{}, std::move(toast)), ports_(std::move(ports)) {}

Json ConsentRequestViewModel::body(const char* mode, const std::optional<Json>& templates) const {
  // The recipients are worked out anew for each body, so a preview and every batch of a send use
  // the records as they are at that moment.
  Json b{{"mode", mode}, {"recipients", ports_.recipients ? ports_.recipients() : Json::array()}};
  // An empty object means the review changed nothing, and the key is then left out. A cancelled
  // review does not get this far, as request() stops before.
  if (templates && templates->is_object() && !templates->empty()) b["templates"] = *templates;
  return b;
}

// Loads the counts anew. It also ends the sending state, so send() finishes by calling it.
QCoro::Task<void> ConsentRequestViewModel::refresh() {
  QPointer<ConsentRequestViewModel> self(this);
  {
    // Starts from a copy of the state, so the old preview and the refused names stay visible while
    // the answer is awaited.
    ConsentRequestState next = state();
    next.loading = true;
    next.sending = false;
    emit(std::move(next));
  }
  std::optional<ConsentRequestPreview> preview;
  try {
    if (!ports_.call) throw std::runtime_error("no backend");
    auto calling = ports_.call(body("preview", std::nullopt));
    const Json answer = co_await std::move(calling);
    if (!answer.is_null()) preview = readConsentRequestPreview(answer);
  } catch (...) {
    // A failed load is logged and shown by the row text for a missing preview, without a toast.
    // The same text appears after a null answer.
    log(QStringLiteral("❌ request_patient_consents preview failed: ") + exceptionText(std::current_exception()));
    preview.reset();
  }
  if (!self) co_return;
  // A fresh state puts loading and sending back to false. The refused names are read from the
  // state after the wait and carried over, otherwise the names send() has just stored would vanish
  // with this reload.
  ConsentRequestState next;
  next.preview = std::move(preview);
  next.refusedAddressNames = state().refusedAddressNames;
  emit(std::move(next));
}

QCoro::Task<void> ConsentRequestViewModel::request() {
  QPointer<ConsentRequestViewModel> self(this);
  // The server refuses others as well; nobody without the right starts it here.
  if (!mayRequest()) co_return;
  // When the first load failed, a press tries again. If that fails too, the check below ends the
  // request and the row keeps its notice.
  if (!state().preview) {
    co_await refresh();
    if (!self) co_return;
  }
  if (state().sending || !state().preview || state().preview->sendable == 0 || !page()) co_return;
  // A copy, because the state may be replaced while the review or the question is open.
  const ConsentRequestPreview preview = *state().preview;
  std::optional<Json> templates;
  if (preview.sampleCount > 0 && ports_.reviewMails) {
    auto reviewing = ports_.reviewMails(page(), Json::parse(preview.samples.toStdString()));
    templates = co_await std::move(reviewing);
    // No value means the review was cancelled, which differs from an empty object, where the mails
    // go out unchanged.
    if (!self || !templates) co_return;
  } else {
    if (!ports_.confirm) co_return;
    auto asking = ports_.confirm(page(), QStringLiteral("Unterschriften anfragen?"), consentRequestQuestion(preview.sendable));
    const bool go = co_await std::move(asking);
    if (!self || !go) co_return;
  }
  co_await send(std::move(templates));
}

// Needs ports_.call to be set. request() guarantees it by insisting on a preview, which exists
// only after a call has been answered.
QCoro::Task<void> ConsentRequestViewModel::send(std::optional<Json> templates) {
  QPointer<ConsentRequestViewModel> self(this);
  {
    // Shown before the first call, so the button loses its handler and reads "Wird gesendet …" for
    // the whole run.
    ConsentRequestState next = state();
    next.loading = false;
    next.sending = true;
    emit(std::move(next));
  }
  qint64 sent = 0;
  qint64 failed = 0;
  QList<ConsentRequestFailure> failures;
  QStringList refusedNames;
  try {
    // One round per batch. Answers of sent 50, remaining 20 and then sent 20, remaining 0 end
    // after two rounds with a total of 70.
    for (;;) {
      ConsentSendAnswer answer;
      try {
        auto calling = ports_.call(body("send", templates));
        const Json reply = co_await std::move(calling);
        // Checked straight after the wait, before the reply is used, because the next round would
        // reach into ports_ again.
        if (!self) co_return;
        if (reply.is_null()) break;
        answer = readConsentSendAnswer(reply);
      } catch (const FunctionException& e) {
        // Disabled messaging can arrive as a refusal or as an ordinary answer marked as skipped.
        // The refusal is turned into the same flag, so one branch below handles both; any other
        // exception goes on to the outer handler.
        if (!isMessagingDisabled(e)) throw;
        answer.messagingDisabled = true;
      }
      if (!self) co_return;
      if (answer.messagingDisabled) {
        if (page()) toast().showWarning(page(), kMessagingOff);
        break;
      }
      sent += answer.sent;
      failed += answer.failed;
      failures << answer.failures;
      // Stopping when nothing was sent keeps the loop finite: if the server still reports 5
      // remaining but mails nobody, another round could repeat without end.
      if (answer.remaining == 0 || answer.sent <= 0) break;
    }
    if (sent > 0 && page())
      toast().showInfo(page(), sent == 1 ? QStringLiteral("1 Anfrage verschickt.")
                                         : QString::number(sent) + QStringLiteral(" Anfragen verschickt."));
    // Toast texts are logged: the warning gives the count, the card the names.
    const ConsentFailureSummary summary = consentFailureSummary(failed, failures);
    refusedNames = summary.names;
    if (summary.warning && page()) toast().showWarning(page(), *summary.warning);
    if (summary.error && page()) toast().showError(page(), *summary.error);
  } catch (...) {
    const std::exception_ptr cause = std::current_exception();
    // The exception may surface after the view model has gone, so self is tested before page() is
    // called.
    if (self && page()) toast().showError(page(), QStringLiteral("Unterschriften ließen sich nicht anfragen."), cause);
  }
  if (!self) co_return;
  {
    // The names have to be in the state before refresh() runs, since it carries them over. An
    // empty list is stored as well, which clears the names of an earlier send.
    ConsentRequestState next = state();
    next.refusedAddressNames = refusedNames;
    emit(std::move(next));
  }
  // Runs after a failed send too: part of the batches may have gone out, and only a reload brings
  // the counts up to date and the button back.
  co_await refresh();
}

// ---- card

ConsentRequestCard::ConsentRequestCard(ConsentRequestPorts ports, std::shared_ptr<ui::ToastService> toast,
                                       QWidget* parent)
    : QWidget(parent), model_(std::make_unique<ConsentRequestViewModel>(std::move(ports), std::move(toast))) {
  setObjectName(QStringLiteral("consent-request-card"));
  model_->setContext(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("consent-request-frame"));
  ui::styleAsWhiteCard(card);
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 12, 16, 12);
  auto* head = new QHBoxLayout();
  auto* headIcon = new QLabel(ui::iconText(kRequestIcon), card);
  headIcon->setFont(ui::iconFont(kRequestIcon.style, 24));
  head->addWidget(headIcon);
  auto* headTexts = new QVBoxLayout();
  auto* cardTitle = new QLabel(QStringLiteral("Unterschriften anfragen"), card);
  QFont bold = cardTitle->font();
  bold.setWeight(QFont::DemiBold);
  cardTitle->setFont(bold);
  headTexts->addWidget(cardTitle);
  auto* cardSubtitle = new QLabel(QStringLiteral("Datenschutz und Einwilligung vor dem Termin"), card);
  cardSubtitle->setStyleSheet(QStringLiteral("color: #5F6B6A;"));
  headTexts->addWidget(cardSubtitle);
  head->addLayout(headTexts, 1);
  column->addLayout(head);

  auto* row = new QWidget(card);
  row->setObjectName(QStringLiteral("consent-request-row"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 0);
  icon_ = new QLabel(row);
  icon_->setObjectName(QStringLiteral("consent-request-icon"));
  line->addWidget(icon_);
  auto* texts = new QVBoxLayout();
  title_ = new QLabel(row);
  title_->setObjectName(QStringLiteral("consent-request-title"));
  title_->setWordWrap(true);
  texts->addWidget(title_);
  subtitle_ = new QLabel(row);
  subtitle_->setObjectName(QStringLiteral("consent-request-subtitle"));
  subtitle_->setWordWrap(true);
  subtitle_->setStyleSheet(QStringLiteral("color: #5F6B6A;"));
  texts->addWidget(subtitle_);
  refused_ = new QLabel(row);
  refused_->setObjectName(QStringLiteral("consent-request-refused"));
  refused_->setWordWrap(true);
  refused_->setStyleSheet(QStringLiteral("color: #B3261E;"));
  texts->addWidget(refused_);
  line->addLayout(texts, 1);
  // A layout of its own for the button, so render() can swap it without disturbing the texts
  // beside it.
  actionRow_ = new QHBoxLayout();
  line->addLayout(actionRow_);
  column->addWidget(row);
  connect(model_.get(), &ui::ViewModelBase::changed, this, [this] { render(); });
  // Nothing has been signalled yet, so the first texts and the button are drawn by hand.
  render();
}

// The body runs while the labels still exist: the members go after it, the child widgets only in
// the QWidget destructor.
ConsentRequestCard::~ConsentRequestCard() { model_->dispose(); }

void ConsentRequestCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The counts are fetched once the card is first shown.
  if (std::exchange(refreshed_, true)) return;
  ui::launch(model_->refresh(), this);
}

// Draws everything from the current state and can be called any number of times. Texts and icon
// are set each time; the button is rebuilt only when its look or handler has to change.
void ConsentRequestCard::render() {
  const ConsentRequestState& s = model_->state();
  const ConsentRequestRowTexts texts = consentRequestRowTexts(s);
  title_->setText(texts.title);
  subtitle_->setText(texts.subtitle.value_or(QString()));
  subtitle_->setVisible(texts.subtitle.has_value());
  refused_->setText(s.refusedAddressNames.isEmpty()
                        ? QString()
                        : QStringLiteral("E-Mail-Adresse prüfen: ") + joinedNames(s.refusedAddressNames));
  refused_->setVisible(!s.refusedAddressNames.isEmpty());
  const ui::IconGlyph glyph = texts.done ? ui::IconGlyph{kDoneRowIcon.codePoint, ui::IconStyle::rounded} : kOpenRowIcon;
  icon_->setText(ui::iconText(glyph));
  icon_->setFont(ui::iconFont(glyph.style, 24));
  icon_->setStyleSheet(texts.done ? QStringLiteral("color: #2E7D32;") : QStringLiteral("color: #00A5A0;"));

  const bool enabled = consentRequestEnabled(s);
  // shownAction_ is empty at first, so the first call does build a button. Later changes that
  // touch only the counts or names leave it in place.
  if (shownAction_ == std::pair{enabled, s.sending}) return;
  shownAction_ = std::pair{enabled, s.sending};
  if (action_) {
    // The press handler of this very button may still be running, because request() changes the
    // state and so leads back here. Deleting it at once would pull it away under that call, so
    // deleteLater waits for the event loop.
    action_->hide();
    action_->setParent(nullptr);
    action_->deleteLater();
  }
  const QColor onCard = ui::themeOf(this).colors.primary;
  ui::ButtonParams p;
  p.label = s.sending ? QStringLiteral("Wird gesendet …") : QStringLiteral("Anfragen");
  p.icon = kRequestIcon;
  p.foregroundColor = onCard;
  p.borderColor = onCard;
  // The missing right is tested first, so the lock reason is shown even when there would be
  // somebody to mail. A button that is merely not enabled gets neither a reason nor a handler.
  if (!model_->mayRequest()) {
    p.lockReason = QStringLiteral("Nur mit dem Recht für Nachrichten");
  } else if (enabled) {
    QPointer<ConsentRequestCard> self(this);
    p.onPressed = [self] {
      if (self) ui::launch(self->model_->request(), self.data());
    };
  }
  action_ = ui::makeOutlineButton(p, this);
  action_->setObjectName(QStringLiteral("consent-request-action"));
  actionRow_->addWidget(action_);
}

}  // namespace tolvane::officedocs
