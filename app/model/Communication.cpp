/*
 * Converts rows of the practice's e-mails, letters, templates and documents to structs and back,
 * and works out from the stored values what may still be done with a message and how it is shown.
 * Sent e-mail and letter rows are decrypted before any field is read and encrypted after the last
 * one is written. For messages, status, provider and the metadata's hold_kind decide together
 * whether one is held. Held appointment mails are also judged by the appointment lines in their
 * stored text, which are compared with a reference time. The status functions then read
 * errorMessage as a reason code to choose label, tooltip, colour and whether the practice must
 * act.
 */
#include "model/Communication.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace tolvane {

namespace {

// The same name goes to decryptRow and encryptRow, so reading and writing a row address the cipher
// under one table.
const QString kSentEmail = QString::fromLatin1(SentEmail::kTable);
const QString kLetterDispatch = QString::fromLatin1(LetterDispatch::kTable);

// Relies on fail not returning, since no return follows it. A row without the number therefore
// yields no object at all, rather than one with 0 in that field.
qint64 requiredCommunicationInt(const RowReader& r, const char* key) {
  if (auto v = r.int6(key)) return *v;
  r.fail(key, QStringLiteral("missing or not a whole number"));
}

}  // namespace

QString templateIdentifierForTitle(const QString& title) {
  // Titles are compared exactly, including case. "Neue Termine" gives "new_appointments", while
  // "Neue termine" matches neither table and ends as the slug "neue_termine".
  for (const auto& [identifier, defaultTitle] : kDefaultTemplateTitles) {
    if (title == QString::fromUtf8(defaultTitle)) return QString::fromLatin1(identifier);
  }
  // The pairs here are the other way round from the table above: title first, then identifier.
  for (const auto& [earlierTitle, identifier] : kLegacyTemplateTitles) {
    if (title == QString::fromUtf8(earlierTitle)) return QString::fromLatin1(identifier);
  }
  return templateSlug(title);
}

QString templateSlug(const QString& text) {
  // Lowering comes first so that Ä, Ö and Ü are caught by the replacements below. Those must run
  // before the loop, which would turn an umlaut into "_". "Größe 2!" becomes "groesse 2!", then
  // "groesse_2_", and ends as "groesse_2".
  QString lower = text.toLower();
  lower.replace(QStringLiteral("ä"), QStringLiteral("ae"))
      .replace(QStringLiteral("ö"), QStringLiteral("oe"))
      .replace(QStringLiteral("ü"), QStringLiteral("ue"))
      .replace(QStringLiteral("ß"), QStringLiteral("ss"));
  QString slug;
  // True while the last character written is a "_" standing for a run of others, so that the rest
  // of the run adds nothing.
  bool inRun = false;
  for (QChar c : lower) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
      slug += c;
      inRun = false;
    } else if (!inRun) {
      slug += QLatin1Char('_');
      inRun = true;
    }
  }
  while (slug.startsWith(QLatin1Char('_'))) slug.remove(0, 1);
  while (slug.endsWith(QLatin1Char('_'))) slug.chop(1);
  // Text without any usable character, such as "!!!", is reduced to a single "_" and then to
  // nothing, so the fixed word keeps the identifier from being empty.
  return slug.isEmpty() ? QStringLiteral("template") : slug;
}

// ---- EmailTemplate

EmailTemplate EmailTemplate::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  EmailTemplate t;
  t.id = r.int2("id");
  t.officeId = r.int1("office_id");
  t.title = r.lenientText("title");
  // The fallback is derived from the title, so the title has to be read before this line.
  t.identifier = r.lenientTextOrNull("identifier").value_or(templateIdentifierForTitle(t.title));
  t.body = r.textRequired("body");
  t.deleted = r.boolOr("deleted", false);
  return t;
}

Json EmailTemplate::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["identifier"] = toJsonValue(identifier);
  m["title"] = toJsonValue(title);
  m["body"] = toJsonValue(body);
  m["deleted"] = deleted;
  return m;
}

// ---- SentEmail

SentEmail SentEmail::fromJson(const Json& input) {
  // Decryption must come before the reader is built, because every field below is taken from the
  // decrypted copy and not from the input.
  const Json row = FieldCipher::instance().decryptRow(kSentEmail, input);
  const RowReader r(row, kSentEmail);
  SentEmail e;
  e.id = r.int6("id");
  e.createdAt = r.timestampOrNow("created_at");
  e.updatedAt = r.timestampOrNow("updated_at");
  e.sentAt = r.timestampOrNull("sent_at");
  e.officeId = r.int6("office_id", 0);
  e.patientId = r.int6("patient_id");
  e.appointmentId = r.int6("appointment_id");
  e.prescriptionId = r.int6("prescription_id");
  e.templateIdentifier = r.lenientText("template_identifier");
  e.templateTitle = r.lenientTextOrNull("template_title");
  e.recipientEmail = r.lenientText("recipient_email");
  e.senderEmail = r.lenientTextOrNull("sender_email");
  e.subject = r.lenientText("subject");
  e.body = r.lenientText("body");
  // A row without a status counts as sent, so it is neither held for release nor reported as
  // undelivered.
  e.status = r.lenientText("status", QStringLiteral("sent"));
  e.provider = r.lenientText("provider", QStringLiteral("resend"));
  e.providerMessageId = r.lenientTextOrNull("provider_message_id");
  // Holds two kinds of content: for a failed message the error text shown in the tooltip, for a
  // skipped one a reason code such as "discarded_by_office" on which the status functions branch.
  e.errorMessage = r.lenientTextOrNull("error_message");
  // JSON object keys are always texts, so any map is taken as it is.
  if (const Json* m = r.find("metadata"); m != nullptr && m->is_object()) e.metadata = *m;
  e.deleted = r.boolOr("deleted", false);
  return e;
}

Json SentEmail::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestamp(createdAt);
  m["updated_at"] = writeTimestamp(updatedAt);
  m["sent_at"] = writeTimestamp(sentAt);
  m["office_id"] = officeId;
  m["patient_id"] = jsonOrNull(patientId);
  m["appointment_id"] = jsonOrNull(appointmentId);
  m["prescription_id"] = jsonOrNull(prescriptionId);
  m["template_identifier"] = toJsonValue(templateIdentifier);
  m["template_title"] = jsonOrNull(templateTitle);
  m["recipient_email"] = toJsonValue(recipientEmail);
  m["sender_email"] = jsonOrNull(senderEmail);
  m["subject"] = toJsonValue(subject);
  m["body"] = toJsonValue(body);
  m["status"] = toJsonValue(status);
  m["provider"] = toJsonValue(provider);
  m["provider_message_id"] = jsonOrNull(providerMessageId);
  m["error_message"] = jsonOrNull(errorMessage);
  // The member is public and may have been set to something else, so anything but an object is
  // written as an empty one. Readers of the row can then rely on finding an object.
  m["metadata"] = metadata.is_object() ? metadata : Json::object();
  m["deleted"] = deleted;
  // Encrypts the finished row as the last step, so a field added to this method has to be set
  // above this line to pass through the cipher.
  return FieldCipher::instance().encryptRow(kSentEmail, m);
}

std::optional<qint64> invoiceIdOfMailItem(const SentEmail& message) {
  if (!message.metadata.is_object()) return std::nullopt;
  auto it = message.metadata.find("invoice_id");
  if (it == message.metadata.end()) return std::nullopt;
  return jsonrule::int6(&*it);
}

// Trims but keeps the case, and the kind lists are compared exactly. " invoice " is recognised as
// "invoice", whereas "Invoice" belongs to no kind.
QString SentEmail::heldKind() const {
  if (!metadata.is_object()) return {};
  const auto it = metadata.find("hold_kind");
  if (it == metadata.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

bool SentEmail::isHeldForRelease() const {
  // A pending status alone is not enough. A pending message whose metadata has no hold_kind yields
  // an empty kind below, which is in no list, and so does not count as held.
  if (deleted || status.trimmed().toLower() != QStringLiteral("pending") || provider == QStringLiteral("letter"))
    return false;
  const QString kind = heldKind();
  return std::any_of(kHoldableMessageKinds.begin(), kHoldableMessageKinds.end(),
                     [&kind](const char* k) { return kind == QLatin1String(k); });
}

bool SentEmail::isUnsentLetter() const {
  return provider.trimmed().toLower() == QLatin1String("letter") && status.trimmed().toLower() != QLatin1String("sent");
}

QList<qint64> SentEmail::appointmentIds() const {
  QList<qint64> ids;
  if (!metadata.is_object()) return ids;
  for (const char* key : {"appointment_ids", "rescheduled_appointment_ids", "cancelled_appointment_ids"}) {
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_array()) continue;
    for (const Json& element : *it)
      if (const std::optional<qint64> id = jsonrule::int6(&element)) ids.append(*id);
  }
  // unique drops only equal neighbours, so the list must be sorted first. With 7 and 3 in one list
  // and 3 in another, 7, 3, 3 becomes 3, 3, 7 and then 3, 7. Duplicates left in would inflate the
  // count in heldAppointmentCountLabel.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

bool isAppointmentMessageKind(const QString& kind) {
  return std::any_of(kAppointmentMessageKinds.begin(), kAppointmentMessageKinds.end(),
                     [&kind](const char* k) { return kind == QLatin1String(k); });
}

namespace {

// The list is a template parameter because the kind arrays differ in length and are therefore
// different types.
bool inKinds(const QString& kind, const auto& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [&kind](const char* k) { return kind == QLatin1String(k); });
}

// A metadata text that is not blank after trimming, as stored.
std::optional<QString> metadataText(const Json& metadata, const char* key) {
  if (!metadata.is_object()) return std::nullopt;
  const auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  const QString text = QString::fromStdString(it->get<std::string>());
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

// Only the JSON value true counts. The text "true", the number 1 or a missing entry all read as
// false.
bool metadataFlag(const Json& metadata, const char* key) {
  if (!metadata.is_object()) return false;
  const auto it = metadata.find(key);
  return it != metadata.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool isHoldableMessageKind(const QString& kind) { return inKinds(kind, kHoldableMessageKinds); }
bool isReminderMessageKind(const QString& kind) { return inKinds(kind, kReminderMessageKinds); }

bool SentEmail::isHeldAppointmentMail() const { return isHeldForRelease() && isAppointmentMessageKind(heldKind()); }
// Looks at the kind alone, so it also holds for a reminder that is no longer waiting for release.
bool SentEmail::isReminderMessage() const { return isReminderMessageKind(heldKind()); }
// Does not test whether the message is held. A message without a kind also gives true, so the
// answer means something only together with isHeldForRelease.
bool SentEmail::isEditableWhenHeld() const { return heldKind() != QLatin1String("dunning"); }

QString SentEmail::storedBodyText() const {
  // The stored text is returned untrimmed. It is preferred because the fallback has to rebuild
  // plain text from HTML, which loses the original markup and spacing.
  if (const auto text = metadataText(metadata, "body_text")) return *text;
  return heldMailPlainText(body);
}

bool SentEmail::isReleasable(const DateTime& now) const {
  return isHeldForRelease() && !isAppointmentMailOutdated(*this, now);
}

QString messageKindLabel(const QString& kind) {
  // Every entry of kHoldableMessageKinds has a label here. A kind added there needs one too, or it
  // is shown as "Nachricht".
  static const std::pair<const char*, const char*> kLabels[] = {
      {"appointment_changes", "Terminänderung"},
      {"new_appointments", "Neue Termine"},
      {"booking_decision", "Antwort auf Terminanfrage"},
      {"booking_request", "Terminanfrage eingegangen"},
      {"invoice", "Rechnung"},
      {"payment_reminder", "Zahlungserinnerung"},
      {"dunning", "Mahnung"},
      {"co_payment_request", "Zahlungsaufforderung Zuzahlung"},
      {"open_appointments", "Offene Termine"},
      {"recall", "Folgerezept-Erinnerung"},
      {"birthday", "Geburtstagsgruß"},
      {"review_request", "Bewertungsanfrage"},
      {"prescription_scan", "Rezeptscan"},
      {"patient_media", "Dokument aus der Akte"},
      {"partial_payment_notice", "Zu wenig gezahlt"},
      {"appointment_reminder", "Terminerinnerung"},
      {"overpayment_notice", "Zu viel gezahlt"},
  };
  for (const auto& [k, label] : kLabels)
    if (kind == QLatin1String(k)) return QString::fromUtf8(label);
  return QStringLiteral("Nachricht");
}

QString messageKindLabel(const SentEmail& message) { return messageKindLabel(message.heldKind()); }

QString autoSendOfferAskedKey(qint64 officeId, const QString& kind) {
  // Office 4 and kind "recall" give "auto_send_offer_asked_4_recall". Changing the form loses the
  // answers already kept under the old keys, so the offer would count as not yet made.
  return QStringLiteral("auto_send_offer_asked_%1_%2").arg(officeId).arg(kind);
}

QList<qint64> heldAppointmentIds(const QList<SentEmail>& messages, const DateTime& now) {
  QList<qint64> ids;
  for (const SentEmail& m : messages)
    if (m.isHeldAppointmentMail() && !isAppointmentMailOutdated(m, now)) ids += m.appointmentIds();
  // Each message delivers its ids sorted, but the joined list is not. Two mails can also name the
  // same appointment, hence a second sort and removal of duplicates.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Returns a copy, so changing the result leaves the list as it was. Mails whose appointments have
// all passed are not left out here, unlike in heldAppointmentIds.
std::optional<SentEmail> findHeldNewAppointmentsMail(const QList<SentEmail>& messages, qint64 patientId) {
  for (const SentEmail& m : messages)
    if (m.isHeldAppointmentMail() && m.patientId == patientId && m.heldKind() == QLatin1String("new_appointments"))
      return m;
  return std::nullopt;
}

const QRegularExpression& appointmentLinePattern() {
  // Built on first use and kept for the whole run, so the returned reference stays valid. The
  // captures are day, month, year, hour and minute, and parseAppointmentLines picks them by
  // number, so a new group must not shift them. A label before the date must be a single word
  // closed by a colon: "- Montag: " is accepted, "Am Montag: " and "Montag, " are not.
  static const QRegularExpression pattern(QStringLiteral(
      "^\\s*[-•]?\\s*(?:[A-Za-zÄÖÜäöüß]+:\\s*)?(\\d{2})\\.(\\d{2})\\.(\\d{4}),\\s*(\\d{1,2}):(\\d{2})\\s*Uhr"));
  return pattern;
}

// Works line by line and removes just the lines that lie in the past. With a reference of 10:00
// and a text of a greeting, a line for 9:30 and one for 14:00 on the same day, the result keeps
// the greeting and the 14:00 line and reports one past and one future appointment.
AppointmentLineScan parseAppointmentLines(const QString& text, const DateTime& reference) {
  AppointmentLineScan scan;
  QStringList kept;
  const qint64 referenceUs = reference.microsecondsSinceEpoch();
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = appointmentLinePattern().match(line);
    if (!m.hasMatch()) {
      kept << line;
      continue;
    }
    // The captures arrive as day, month, year, while the call takes the year first, hence 3, 2, 1.
    const DateTime at = DateTime::local(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(),
                                        m.captured(4).toInt(), m.captured(5).toInt());
    if (at.microsecondsSinceEpoch() < referenceUs) {
      ++scan.pastCount;
    } else {
      ++scan.futureCount;
      kept << line;
    }
  }
  scan.text = kept.join(QLatin1Char('\n'));
  return scan;
}

bool isAppointmentMailOutdated(const SentEmail& message, const DateTime& reference) {
  // Sent, deleted or other messages are never outdated, whatever their text says.
  if (!message.isHeldAppointmentMail()) return false;
  // Uses the stored text alone and does not fall back to the HTML body as storedBodyText does. A
  // mail without it therefore stays releasable.
  const auto text = metadataText(message.metadata, "body_text");
  if (!text) return false;
  const AppointmentLineScan scan = parseAppointmentLines(*text, reference);
  // At least one past line is required so that a text with no recognisable appointment line is not
  // taken for outdated. Two past lines and none ahead give true; two past and one ahead give
  // false.
  return scan.pastCount >= 1 && scan.futureCount == 0;
}

QString heldAppointmentCountLabel(const SentEmail& message, const DateTime& now) {
  // Tests the kind but not the status, so a message that has already been sent also gets a count.
  if (!isAppointmentMessageKind(message.heldKind())) return {};
  // Zero gives the empty text, which leaves the column blank instead of showing "0 Termine".
  auto count = [](qsizetype n) {
    if (n == 1) return QStringLiteral("1 Termin");
    return n > 1 ? QString::number(n) + QStringLiteral(" Termine") : QString();
  };
  // The text takes precedence because it tells past from coming appointments. Two past lines and
  // one ahead give "1 Termin". The ids below carry no times, so they are used only when there is
  // no text or no line in it matches, and then all of them count, cancelled ones included.
  if (const auto text = metadataText(message.metadata, "body_text")) {
    const AppointmentLineScan scan = parseAppointmentLines(*text, now);
    if (scan.pastCount > 0 && scan.futureCount == 0) return QStringLiteral("Termine vorbei");
    if (scan.futureCount > 0) return count(scan.futureCount);
  }
  return count(message.appointmentIds().size());
}

// Requires the exact reason of a discard by the practice. Messages skipped as
// "outdated_appointments" or "invoice_cancelled" carry the same label "Verworfen" but do not
// qualify.
bool canSendDiscardedAfterAll(const SentEmail& message) {
  return !message.deleted && !metadataFlag(message.metadata, "attachment_discarded") &&
         message.provider == QLatin1String("resend") && message.status.trimmed().toLower() == QLatin1String("skipped") &&
         message.errorMessage.value_or(QString()).trimmed() == QLatin1String("discarded_by_office") &&
         isHoldableMessageKind(message.heldKind());
}

bool isDemoPlaceholderAddress(const QString& recipient) {
  return recipient.toLower().endsWith(QLatin1String(kDemoPlaceholderSuffix));
}

QString messageStatusLabel(const QString& statusText, const std::optional<QString>& reasonText,
                           const QString& recipient, bool ignored) {
  // Lowered for comparison only; an unknown state is returned below in its stored spelling.
  const QString status = statusText.trimmed().toLower();
  const QString reason = reasonText.value_or(QString()).trimmed();
  if (status == QLatin1String("sent")) return QStringLiteral("Gesendet");
  if (status == QLatin1String("failed")) return QStringLiteral("Fehlgeschlagen");
  if (status == QLatin1String("queued")) return QStringLiteral("Warteschlange");
  if (status == QLatin1String("pending")) return QStringLiteral("Wartet auf Freigabe");
  if (status == QLatin1String("suppressed")) return QStringLiteral("Versand deaktiviert");
  if (status != QLatin1String("skipped")) return statusText;
  // The address is tested before the remaining reasons, so a skipped message to a demo address
  // gets this label even if its reason is "unsubscribed_all". messageStatusTooltip keeps the same
  // order so that label and tooltip agree.
  if (reason == QLatin1String("demo_invalid_email") || isDemoPlaceholderAddress(recipient))
    return QStringLiteral("Dummy-E-Mail ignoriert");
  if (reason == QLatin1String("postal_dispatch")) return QStringLiteral("Briefversand");
  // Rows of a cancelled invoice were once stored with a reason of their
  // own; they were discarded with the invoice, as the practice discards one.
  if (reason == QLatin1String("discarded_by_office") || reason == QLatin1String("outdated_appointments") ||
      reason == QLatin1String("invoice_cancelled"))
    return QStringLiteral("Verworfen");
  if (reason == QLatin1String("unsubscribed_all")) return QStringLiteral("Abbestellt");
  if (reason == QLatin1String("missing_email_and_address")) return QStringLiteral("Keine Adresse");
  // Reached for a skipped message with no reason or one not listed above; both are shown as a
  // missing address. The ignored flag has an effect only here, so it does not change the label of
  // a discarded or failed message.
  return ignored ? QStringLiteral("Fehlende E-Mail ignoriert") : QStringLiteral("Fehlende E-Mail");
}

namespace {

// Statuses are compared without regard to case, but reasons are only trimmed, so a reason code
// must match in its exact spelling.
QString statusKey(const QString& status) { return status.trimmed().toLower(); }
QString reasonKey(const std::optional<QString>& reason) { return reason ? reason->trimmed() : QString(); }

// The same five reasons stand in isUndeliveredPatientMessage. A reason added to one list and not
// the other would give a message the neutral colour while it still counts as needing attention, or
// the reverse.
bool isHarmlessSkipReason(const QString& reason) {
  return reason == QLatin1String("postal_dispatch") || reason == QLatin1String("discarded_by_office") ||
         reason == QLatin1String("outdated_appointments") || reason == QLatin1String("unsubscribed_all") ||
         reason == QLatin1String("invoice_cancelled");
}

}  // namespace

// Takes ignored before recipient, the other way round from messageStatusLabel.
QString messageStatusTooltip(const QString& statusText, const std::optional<QString>& reasonText, bool ignored,
                             const QString& recipient) {
  const QString status = statusKey(statusText);
  const QString reason = reasonKey(reasonText);
  if (status == QLatin1String("sent")) return QStringLiteral("Die E-Mail wurde erfolgreich versendet.");
  if (status == QLatin1String("failed")) {
    if (reason.isEmpty()) return QStringLiteral("Der Versand ist fehlgeschlagen.");
    // For a failed message the reason is free error text and is shown as stored.
    return QStringLiteral("Der Versand ist fehlgeschlagen.\nFehler: ") + reason;
  }
  if (status == QLatin1String("queued"))
    return QStringLiteral("Die E-Mail ist in der Warteschlange und wird in Kürze versendet.");
  if (status == QLatin1String("pending"))
    return QStringLiteral("Die Nachricht wartet auf die Freigabe der Praxis und wurde noch nicht versendet.");
  if (status == QLatin1String("suppressed"))
    return QStringLiteral("Der Nachrichtenversand war deaktiviert — die E-Mail wurde nicht versendet.");
  if (status != QLatin1String("skipped")) return QStringLiteral("Status: ") + statusText;
  if (reason == QLatin1String("demo_invalid_email") || isDemoPlaceholderAddress(recipient))
    return QStringLiteral("Platzhalter-Adresse — der Versand wurde übersprungen.");
  if (reason == QLatin1String("postal_dispatch"))
    return QStringLiteral("Der Patient erhält Post statt E-Mail — der E-Mail-Versand wurde übersprungen.");
  if (reason == QLatin1String("discarded_by_office"))
    return QStringLiteral("Die Nachricht wurde in der Freigabe verworfen — sie ist nicht versendet worden.");
  if (reason == QLatin1String("outdated_appointments"))
    return QStringLiteral("Alle Termine dieser zurückgehaltenen Nachricht lagen in der Vergangenheit — sie wurde "
                          "automatisch verworfen.");
  if (reason == QLatin1String("invoice_cancelled"))
    return QStringLiteral("Die Rechnung wurde storniert; die E-Mail wird nicht versendet.");
  if (reason == QLatin1String("unsubscribed_all"))
    return QStringLiteral("Der Patient hat alle automatischen E-Mails abbestellt — die Nachricht wurde übersprungen.");
  if (reason == QLatin1String("missing_email_and_address"))
    return QStringLiteral("Der Patient hat weder eine E-Mail-Adresse noch eine vollständige Anschrift — weder Mail "
                          "noch Brief ist möglich.");
  if (ignored) return QStringLiteral("Die fehlende E-Mail-Adresse wurde manuell als erledigt markiert.");
  return QStringLiteral("Der Patient hat keine gültige E-Mail-Adresse hinterlegt.");
}

QColor messageStatusColor(const QString& statusText, const std::optional<QString>& reasonText, bool ignored,
                          const QString& recipient) {
  static const QColor green(49, 136, 67), red(195, 74, 54), neutral(0, 142, 168);
  const QString status = statusKey(statusText);
  const QString reason = reasonKey(reasonText);
  if (status == QLatin1String("sent")) return green;
  if (status == QLatin1String("failed")) return red;
  // Queued, pending, suppressed and unknown states share the neutral colour. The ignored flag
  // matters only past this point, so a failed message stays red even when the practice has marked
  // it as seen.
  if (status != QLatin1String("skipped")) return neutral;
  if (reason == QLatin1String("demo_invalid_email") || isDemoPlaceholderAddress(recipient) ||
      isHarmlessSkipReason(reason) || ignored)
    return neutral;
  // What remains is a skipped message with a missing address or an unlisted reason that nobody has
  // marked as seen.
  return red;
}

std::optional<qint64> sentEmailIdFromResult(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  // An id that is unreadable or not above 0 falls through to the list instead of ending the
  // search. With sent_email_id 0 and held_sent_email_ids 12 and 13 the result is 12. Only the
  // first list entry is tried, so 0 and 13 give none.
  if (const auto it = answer.find("sent_email_id"); it != answer.end())
    if (const auto id = jsonrule::int6(&*it); id && *id > 0) return id;
  if (const auto it = answer.find("held_sent_email_ids"); it != answer.end() && it->is_array() && !it->empty())
    if (const auto id = jsonrule::int6(&it->front()); id && *id > 0) return id;
  return std::nullopt;
}

// Changes the given text in place. Entities outside these six, such as &uuml;, stay as written.
void decodeMailEntities(QString& text) {
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&#039;"), QStringLiteral("'"));
}

QString heldMailPlainText(const QString& html) {
  using RE = QRegularExpression;
  const auto ci = RE::CaseInsensitiveOption;
  // The lazy match ends at the nearest closing tag, so text between two style elements survives.
  // The patterns are static so that they are compiled once and not on each call.
  static const RE style(QStringLiteral("<style[\\s\\S]*?<\\/style>"), ci);
  static const RE script(QStringLiteral("<script[\\s\\S]*?<\\/script>"), ci);
  static const RE br(QStringLiteral("<br\\s*\\/?>"), ci);
  static const RE p(QStringLiteral("<\\/p>"), ci);
  static const RE div(QStringLiteral("<\\/div>"), ci);
  static const RE liEnd(QStringLiteral("<\\/li>"), ci);
  static const RE li(QStringLiteral("<li[^>]*>"), ci);
  static const RE tag(QStringLiteral("<[^>]+>"));
  static const RE blankLines(QStringLiteral("\\n{3,}"));
  QString t = html;
  // The order of the steps matters. Style and script go first together with their contents, since
  // removing only their tags would leave the code in the text. Line breaks and bullets must be set
  // before the general tag removal, which would otherwise erase the places they belong to. A
  // paragraph "Hallo" followed by list items A and B comes out as "Hallo", "• A" and "• B" on
  // three lines.
  t.remove(style).remove(script);
  t.replace(br, QStringLiteral("\n")).replace(p, QStringLiteral("\n")).replace(div, QStringLiteral("\n"));
  t.replace(liEnd, QStringLiteral("\n")).replace(li, QStringLiteral("• "));
  t.remove(tag);
  // Decoding waits until the tags are gone. Earlier, an escaped "&lt;b&gt;" in the text would
  // become a tag and be removed with the others.
  decodeMailEntities(t);
  t.replace(blankLines, QStringLiteral("\n\n"));
  return t.trimmed();
}

// ---- LetterDispatch

LetterDispatch LetterDispatch::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kLetterDispatch, input);
  const RowReader r(row, kLetterDispatch);
  LetterDispatch l;
  l.id = r.int2("id");
  // A missing creation time becomes the start of the epoch, the same as the member's default, and
  // not the current time as for SentEmail. Such a letter therefore does not look newly created.
  l.createdAt = r.isNull("created_at") ? DateTime::fromMicrosecondsSinceEpoch(0, false)
                                       : r.timestampStrict("created_at");
  l.officeId = r.int1("office_id");
  l.patientId = r.int2("patient_id");
  l.sentEmailId = r.int2("sent_email_id");
  l.invoiceId = r.int2("invoice_id");
  l.letterType = r.text("letter_type", QStringLiteral("other"));
  l.subject = r.text("subject");
  l.recipientName = r.text("recipient_name");
  l.pages = r.int2("pages", 0);
  l.registered = r.text("registered", QStringLiteral("none"));
  l.costCents = r.int2("cost_cents", 0);
  l.priceCents = r.int2("price_cents", 0);
  l.status = r.text("status", QStringLiteral("queued"));
  l.providerJobId = r.textOrNull("provider_job_id");
  l.providerMode = r.text("provider_mode", QStringLiteral("live"));
  l.errorMessage = r.textOrNull("error_message");
  l.billedPeriod = r.textOrNull("billed_period");
  l.deleted = r.boolOr("deleted", false);
  return l;
}

Json LetterDispatch::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestamp(createdAt);
  m["office_id"] = officeId;
  m["patient_id"] = jsonOrNull(patientId);
  m["sent_email_id"] = jsonOrNull(sentEmailId);
  m["invoice_id"] = jsonOrNull(invoiceId);
  m["letter_type"] = toJsonValue(letterType);
  m["subject"] = toJsonValue(subject);
  m["recipient_name"] = toJsonValue(recipientName);
  m["pages"] = pages;
  m["registered"] = toJsonValue(registered);
  m["cost_cents"] = costCents;
  m["price_cents"] = priceCents;
  m["status"] = toJsonValue(status);
  m["provider_job_id"] = jsonOrNull(providerJobId);
  m["provider_mode"] = toJsonValue(providerMode);
  m["error_message"] = jsonOrNull(errorMessage);
  m["billed_period"] = jsonOrNull(billedPeriod);
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kLetterDispatch, m);
}

// ---- OfficeDocument

OfficeDocument OfficeDocument::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  OfficeDocument d;
  d.id = r.int6("id");
  // The office is mandatory here: reading fails without it, while SentEmail falls back to 0.
  d.officeId = requiredCommunicationInt(r, "office_id");
  d.type = r.lenientText("type");
  d.title = r.lenientText("title");
  d.fileUrl = r.lenientTextOrNull("file_url");
  d.content = r.lenientTextOrNull("content");
  d.version = r.lenientText("version", QStringLiteral("1.0"));
  d.contentChangedAt = r.timestampOrNull("content_changed_at");
  // The blocks may arrive as JSON text or as a JSON structure, and both end up as text in
  // consentBlocks. Null and blank text leave the member unset.
  if (const Json* blocks = r.find("consent_blocks"); blocks != nullptr && !blocks->is_null()) {
    if (blocks->is_string()) {
      const QString text = QString::fromStdString(blocks->get_ref<const std::string&>());
      if (!text.trimmed().isEmpty()) d.consentBlocks = text;
    } else {
      d.consentBlocks = jsonText(*blocks);
    }
  }
  d.createdAt = r.timestampOrNow("created_at");
  d.updatedAt = r.timestampOrNow("updated_at");
  d.deleted = r.boolOr("deleted", false);
  return d;
}

Json OfficeDocument::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["type"] = toJsonValue(type);
  m["title"] = toJsonValue(title);
  m["file_url"] = jsonOrNull(fileUrl);
  m["content"] = toJsonValue(content.value_or(QString()));
  m["version"] = toJsonValue(version);
  m["content_changed_at"] = writeTimestamp(contentChangedAt);
  // Turns the text back into a structure, so a list read by fromJson is written as a list again
  // and not as a quoted text. Absent, blank or unparsable text is written as null.
  Json blocks = nullptr;
  if (consentBlocks && !consentBlocks->trimmed().isEmpty()) {
    if (auto parsed = parseJsonText(*consentBlocks)) blocks = *parsed;
  }
  m["consent_blocks"] = std::move(blocks);
  m["created_at"] = writeTimestamp(createdAt);
  m["updated_at"] = writeTimestamp(updatedAt);
  m["deleted"] = deleted;
  return m;
}

// ---- SyncState

Json SyncState::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["table_name"] = toJsonValue(tableName);
  m["last_sync_at"] = toJsonValue(lastSyncAt);
  return m;
}

bool isMessageIgnored(const SentEmail& message) {
  if (!message.metadata.is_object()) return false;
  const auto it = message.metadata.find("ignored");
  return it != message.metadata.end() && it->is_boolean() && it->get<bool>();
}

bool isUndeliveredPatientMessage(const SentEmail& message) {
  // Comes first so that marking a message as seen settles failed and skipped ones alike.
  if (isMessageIgnored(message)) return false;
  const QString status = message.status.trimmed().toLower();
  // Decided before the address is looked at, so a failed message to a demo address still counts.
  if (status == QLatin1String("failed")) return true;
  if (status != QLatin1String("skipped")) return false;
  const QString reason = message.errorMessage ? message.errorMessage->trimmed() : QString();
  if (reason == QLatin1String("demo_invalid_email")) return false;
  if (isDemoPlaceholderAddress(message.recipientEmail)) return false;
  // Every reason not listed counts as undelivered, including none at all and
  // "missing_email_and_address". A new harmless reason has to be added here, or its messages keep
  // asking for attention.
  return !(reason == QLatin1String("postal_dispatch") || reason == QLatin1String("discarded_by_office") ||
           reason == QLatin1String("outdated_appointments") || reason == QLatin1String("unsubscribed_all") ||
           reason == QLatin1String("invoice_cancelled"));
}

}  // namespace tolvane
