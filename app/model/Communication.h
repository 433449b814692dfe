#pragma once
// What the practice writes to its patients and keeps as documents: e-mail
// templates, sent or held e-mails, letters handed to the postal service, the
// practice's own documents, and the synchronisation engine's local state.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class QRegularExpression;

namespace tolvane {

// Identifiers and titles of the built-in default templates.
inline constexpr std::array<std::pair<const char*, const char*>, 13> kDefaultTemplateTitles = {{
    {"birthday", "Geburtstagsgruß"},
    {"new_appointments", "Neue Termine"},
    {"appointment_reminder", "Terminerinnerung"},
    {"invoice", "Rechnung"},
    {"invoice_reminder", "Rechnungserinnerung"},
    {"invoice_dunning", "Mahnung"},
    {"invoice_wrong_amount", "Zu wenig gezahlt"},
    {"co_payment_request", "Zahlungsaufforderung Zuzahlung"},
    {"invoice_overpaid", "Zu viel gezahlt"},
    {"open_appointments_reminder", "Erinnerung offene Termine"},
    {"review_request", "Bewertungsanfrage"},
    {"recall", "Folgerezept-Erinnerung"},
    {"appointment_changes", "Terminänderung"},
}};

// Titles the default templates carried earlier, with their identifiers.
inline constexpr std::array<std::pair<const char*, const char*>, 2> kLegacyTemplateTitles = {{
    {"Errinnerung offene Termine", "open_appointments_reminder"},
    {"Falscher Zahlbetrag", "invoice_wrong_amount"},
}};

// The identifier of a template by its title: a built-in default's
// identifier, else that of an earlier title, else templateSlug of the
// title. Never fails.
QString templateIdentifierForTitle(const QString& title);
// Lower case, ä ö ü ß spelled out, every run of other characters than a-z
// and 0-9 one "_", none at either end; "template" when nothing remains.
QString templateSlug(const QString& text);

struct EmailTemplate {
  static constexpr const char* kTable = "email_templates";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString identifier;  // such as "birthday" or "new_appointments"
  QString title;
  QString body;  // with its placeholders
  bool deleted = false;

  static EmailTemplate fromJson(const Json& row);
  Json toJson() const;
};

// One outgoing message. Its rows pass through the field cipher.
struct SentEmail {
  static constexpr const char* kTable = "sent_email";

  std::optional<qint64> id;
  DateTime createdAt = DateTime::now();
  DateTime updatedAt = DateTime::now();
  std::optional<DateTime> sentAt;
  qint64 officeId = 0;
  std::optional<qint64> patientId;
  std::optional<qint64> appointmentId;
  std::optional<qint64> prescriptionId;
  QString templateIdentifier;
  std::optional<QString> templateTitle;
  QString recipientEmail;
  std::optional<QString> senderEmail;
  QString subject;
  QString body;
  QString status = QStringLiteral("sent");  // "pending" while held for release
  QString provider = QStringLiteral("resend");  // the delivery service, or "letter"
  std::optional<QString> providerMessageId;
  std::optional<QString> errorMessage;
  Json metadata = Json::object();  // always a JSON object
  bool deleted = false;

  static SentEmail fromJson(const Json& row);
  Json toJson() const;

  // The message kind the backend stored for a held message: the metadata's
  // `hold_kind` trimmed when it is a text, else empty.
  QString heldKind() const;
  // Waits for the practice's release: not deleted, status "pending"
  // (trimmed, any case), no letter, and a kind that can be held.
  bool isHeldForRelease() const;
  // A letter (provider "letter") that nobody marked as sent (status other
  // than "sent", trimmed, any case): still waiting in the letter list, or
  // withdrawn with its cancelled invoice. It was not sent.
  bool isUnsentLetter() const;
  // The appointments the message names: the union of the metadata lists
  // `appointment_ids`, `rescheduled_appointment_ids` and
  // `cancelled_appointment_ids`, ascending. Elements may be integers or
  // integer texts; others are skipped, as is a key that holds no list.
  QList<qint64> appointmentIds() const;
  // Held and of one of the appointment kinds.
  bool isHeldAppointmentMail() const;
  // Of a reminder kind: discarding it deletes the row.
  bool isReminderMessage() const;
  // Every held kind but `dunning`, whose text is the dunning document's.
  bool isEditableWhenHeld() const;
  // `metadata.body_text` when it is a text not blank, else
  // heldMailPlainText of the body.
  QString storedBodyText() const;
  // Held, and not an appointment mail whose appointments all lie before
  // `now`.
  bool isReleasable(const DateTime& now = DateTime::now()) const;
};

// The kinds a message can be held as, in their order, and the three of
// them that concern appointments. The daily run's appointment reminder and
// notice of an overpayment wait here when the server cannot send them
// itself (an address it cannot read); the reminder is no appointment mail
// of these (it neither stands for nor replaces an overview or a change
// mail), and the server discards it once its day has passed.
inline constexpr std::array<const char*, 17> kHoldableMessageKinds = {
    "appointment_changes", "new_appointments", "booking_decision", "booking_request",
    "invoice",             "payment_reminder", "dunning",          "co_payment_request",
    "open_appointments",   "recall",           "birthday",         "review_request",
    "prescription_scan",   "patient_media",    "partial_payment_notice", "appointment_reminder",
    "overpayment_notice"};
inline constexpr std::array<const char*, 3> kAppointmentMessageKinds = {"appointment_changes", "new_appointments",
                                                                        "booking_decision"};
bool isAppointmentMessageKind(const QString& kind);
bool isHoldableMessageKind(const QString& kind);
// The six kinds of reminders, which are deleted when discarded.
inline constexpr std::array<const char*, 6> kReminderMessageKinds = {
    "payment_reminder", "dunning", "open_appointments", "recall", "birthday", "review_request"};
bool isReminderMessageKind(const QString& kind);

// The label of a kind ("Terminänderung", …), "Nachricht" for an empty or
// unknown one; of a message, the label of its held kind.
QString messageKindLabel(const QString& kind);
QString messageKindLabel(const SentEmail& message);

// The eight kinds that may go out without release, each with the boolean
// column of the practice's `office` row that switches it, in this order.
inline constexpr std::array<std::pair<const char*, const char*>, 8> kAutoSendSettingKeys = {{
    {"booking_request", "auto_send_booking_request_mails"},
    {"invoice", "auto_send_invoice_mails"},
    {"payment_reminder", "auto_send_payment_reminder_mails"},
    {"dunning", "auto_send_dunning_mails"},
    {"open_appointments", "auto_send_open_appointments_mails"},
    {"recall", "auto_send_recall_mails"},
    {"birthday", "auto_send_birthday_mails"},
    {"review_request", "auto_send_review_request_mails"},
}};
// (data/repositories/OfficeMailSettings.h reads the columns: autoSendColumnOf,
// AutoSendMailSettings.)
// The device's preference that the automatic-sending offer for a kind was
// made: "auto_send_offer_asked_<office>_<kind>".
QString autoSendOfferAskedKey(qint64 officeId, const QString& kind);

// The union of appointmentIds over the held appointment mails that still
// tell of an appointment at `now` (an outdated one waits for nothing),
// ascending.
QList<qint64> heldAppointmentIds(const QList<SentEmail>& messages, const DateTime& now = DateTime::now());
// The first held `new_appointments` mail of the patient, in list order.
std::optional<SentEmail> findHeldNewAppointmentsMail(const QList<SentEmail>& messages, qint64 patientId);

// A message text scanned for appointment lines: the text without the past
// ones, and how many lay before and from the reference time on.
struct AppointmentLineScan {
  QString text;
  int pastCount = 0;
  int futureCount = 0;
  bool operator==(const AppointmentLineScan&) const = default;
};
// "^\s*[-•]?\s*(?:[A-Za-zÄÖÜäöüß]+:\s*)?(\d{2})\.(\d{2})\.(\d{4}),\s*(\d{1,2}):(\d{2})\s*Uhr":
// an optional dash or bullet, an optional one-word label and colon, the
// date, a comma, the time and "Uhr".
const QRegularExpression& appointmentLinePattern();
// A line's time (local) before the reference counts as past, equal or
// later as future; other lines stay and are not counted.
AppointmentLineScan parseAppointmentLines(const QString& text, const DateTime& reference = DateTime::now());
// A held appointment mail whose `metadata.body_text` names only past
// appointments (at least one). Without that text never.
bool isAppointmentMailOutdated(const SentEmail& message, const DateTime& reference = DateTime::now());
// The "Termine" column of a held mail: empty for other kinds; by its text
// "Termine vorbei", "1 Termin" or "n Termine"; without appointment lines
// by its appointment ids ("" for none).
QString heldAppointmentCountLabel(const SentEmail& message, const DateTime& now = DateTime::now());
// A mail the practice discarded that can still be sent: not deleted, its
// attachment not discarded, provider "resend", status "skipped" with
// "discarded_by_office", and a holdable kind.
bool canSendDiscardedAfterAll(const SentEmail& message);

// The address suffix the demo practice gives its invented patients (13
// characters), compared in lower case.
inline constexpr const char* kDemoPlaceholderSuffix = "@demo.invalid";
bool isDemoPlaceholderAddress(const QString& recipient);
// The label of a message state: "Gesendet", "Fehlgeschlagen",
// "Warteschlange", "Wartet auf Freigabe", "Versand deaktiviert"; a skipped
// one by its reason ("Dummy-E-Mail ignoriert", "Briefversand",
// "Verworfen", "Abbestellt", "Keine Adresse", "Fehlende E-Mail", or
// "Fehlende E-Mail ignoriert" when ignored); any other state as stored.
QString messageStatusLabel(const QString& status, const std::optional<QString>& reason, const QString& recipient,
                           bool ignored = false);
// The tooltip sentence of a message state ("Die E-Mail wurde erfolgreich
// versendet.", a skipped one by its reason) and its colour: green sent, red
// failed or undelivered, blue-green otherwise.
QString messageStatusTooltip(const QString& status, const std::optional<QString>& reason, bool ignored,
                             const QString& recipient);
QColor messageStatusColor(const QString& status, const std::optional<QString>& reason, bool ignored,
                          const QString& recipient);
// The practice marked the message as seen: its metadata's `ignored` is true.
bool isMessageIgnored(const SentEmail& message);
// A message that needs the practice's attention: not ignored, and failed,
// or skipped for a reason other than a demo address, a letter, a discard,
// outdated appointments or an unsubscription.
bool isUndeliveredPatientMessage(const SentEmail& message);
// The held message of a send function's answer: `sent_email_id` above 0 (a
// number or a text holding one), else the first of `held_sent_email_ids`
// when it is above 0; none otherwise.
std::optional<qint64> sentEmailIdFromResult(const Json& answer);
// The plain text of a held mail's HTML: style and script elements dropped,
// line breaks for br and the ends of p, div and li, "• " for each li, the
// other tags dropped, six entities decoded, at most one blank line, trimmed.
QString heldMailPlainText(const QString& html);
// `text` with the six entities a mail's HTML carries for plain characters
// decoded: &nbsp; &amp; &lt; &gt; &quot; &#039;.
void decodeMailEntities(QString& text);

// The invoice a message belongs to: the `invoice_id` entry of its metadata,
// an integer or the text of a whole number; none otherwise.
std::optional<qint64> invoiceIdOfMailItem(const SentEmail& message);

// One letter sent through the letter service. Its rows pass through the
// field cipher (`recipient_name`).
struct LetterDispatch {
  static constexpr const char* kTable = "letter_dispatch";

  std::optional<qint64> id;
  DateTime createdAt = DateTime::fromMicrosecondsSinceEpoch(0, false);
  qint64 officeId = 0;
  std::optional<qint64> patientId;
  std::optional<qint64> sentEmailId;
  std::optional<qint64> invoiceId;
  QString letterType = QStringLiteral("other");
  QString subject;
  QString recipientName;
  qint64 pages = 0;
  QString registered = QStringLiteral("none");
  qint64 costCents = 0;
  qint64 priceCents = 0;
  QString status = QStringLiteral("queued");
  std::optional<QString> providerJobId;
  QString providerMode = QStringLiteral("live");
  std::optional<QString> errorMessage;
  std::optional<QString> billedPeriod;
  bool deleted = false;

  static LetterDispatch fromJson(const Json& row);
  Json toJson() const;
};

// A document of the practice, such as a consent or privacy text.
struct OfficeDocument {
  static constexpr const char* kTable = "office_document";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString type;
  QString title;
  std::optional<QString> fileUrl;
  std::optional<QString> content;  // written as the empty text when none
  QString version = QStringLiteral("1.0");
  std::optional<DateTime> contentChangedAt;
  std::optional<QString> consentBlocks;  // JSON text of the consent blocks
  DateTime createdAt = DateTime::now();
  DateTime updatedAt = DateTime::now();
  bool deleted = false;

  static OfficeDocument fromJson(const Json& row);
  Json toJson() const;
};

// Local only: the synchronisation engine's last load time of a table or marker.
struct SyncState {
  static constexpr const char* kTable = "sync_state";

  std::optional<qint64> id;
  QString tableName;  // a table name or "__global__", "__full_sync__", "__data_reset__", …
  QString lastSyncAt;  // ISO text

  Json toJson() const;
};

}  // namespace tolvane
