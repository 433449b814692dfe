#pragma once
// What the practice writes to its patients and keeps as documents: e-mail
// templates, sent or held e-mails, letters handed to the postal service, the
// practice's own documents, and the synchronisation engine's local state.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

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

// The identifier of a template by its title: a built-in default's
// identifier, else that of an earlier title, else a slug of the title
// ("template" when nothing remains). Never fails.
QString templateIdentifierForTitle(const QString& title);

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
  // The appointments the message names: the union of the metadata lists
  // `appointment_ids`, `rescheduled_appointment_ids` and
  // `cancelled_appointment_ids`, ascending. Elements may be integers or
  // integer texts; others are skipped, as is a key that holds no list.
  QList<qint64> appointmentIds() const;
};

// The fifteen kinds a message can be held as, in their order, and the three
// of them that concern appointments.
inline constexpr std::array<const char*, 15> kHoldableMessageKinds = {
    "appointment_changes", "new_appointments", "booking_decision", "booking_request",
    "invoice",             "payment_reminder", "dunning",          "co_payment_request",
    "open_appointments",   "recall",           "birthday",         "review_request",
    "prescription_scan",   "patient_media",    "partial_payment_notice"};
inline constexpr std::array<const char*, 3> kAppointmentMessageKinds = {"appointment_changes", "new_appointments",
                                                                        "booking_decision"};
bool isAppointmentMessageKind(const QString& kind);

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
