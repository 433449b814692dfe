/*
 * Rebuilds the preview of a held e-mail from its row's metadata and the texts in the editor, and
 * answers smaller questions about such rows. Tolerant JSON readers turn the metadata into callouts
 * and appointment rows, the rows are matched against the edited text, and the resulting blocks go
 * to the shared mail composer. The other functions pick the next mail, look for a newer
 * appointment mail and word what the staff are asked. Results follow from the arguments, and no
 * row is changed here.
 */
#include "communication/held/HeldMailContent.h"

#include "communication/preview/PreviewComposition.h"
#include "model/Salutations.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tolvane::communication {

namespace {

// The order of the checks matters: `at` throws on a non-object or a missing key. A number or null
// under the key counts as absent, so callers need no error handling.
std::optional<QString> textOf(const Json& map, const char* key) {
  if (!map.is_object() || !map.contains(key) || !map.at(key).is_string()) return std::nullopt;
  return fromStd(map.at(key).get<std::string>());
}
std::optional<QString> nonEmptyText(const Json& map, const char* key) {
  auto t = textOf(map, key);
  if (t && t->isEmpty()) return std::nullopt;
  return t;
}

}  // namespace

// The three required texts may be empty; a missing or mistyped one rejects the callout. An empty
// title becomes no title.
std::optional<PreviewCallout> calloutFromMetadata(const Json& value) {
  const auto message = textOf(value, "message");
  const auto label = textOf(value, "linkLabel");
  const auto url = textOf(value, "url");
  if (!message || !label || !url) return std::nullopt;
  return PreviewCallout{nonEmptyText(value, "title"), *message, *label, *url};
}

// An unknown or missing status gives `none` and does not reject the row. Weekday and time fall
// back to empty texts, while detail and previous stay absent.
std::optional<PreviewAppointmentRow> appointmentRowFromMetadata(const Json& value) {
  const auto date = nonEmptyText(value, "date");
  if (!date) return std::nullopt;
  PreviewAppointmentRow row;
  row.date = *date;
  row.weekday = nonEmptyText(value, "weekday").value_or(QString());
  row.time = nonEmptyText(value, "time").value_or(QString());
  row.detail = nonEmptyText(value, "detail");
  row.previous = nonEmptyText(value, "previous");
  const QString status = textOf(value, "status").value_or(QString());
  row.status = status == QLatin1String("new")        ? EmailAppointmentStatus::newAppointment
               : status == QLatin1String("moved")    ? EmailAppointmentStatus::moved
               : status == QLatin1String("canceled") ? EmailAppointmentStatus::canceled
                                                     : EmailAppointmentStatus::none;
  return row;
}

// Pairs lines and rows by position: the nth dated line of the list belongs to the nth row. With
// three dated lines of which the staff deleted the second, rows 0 and 2 remain, and so do the
// lines belonging to them.
ReconciledRows reconcileAppointmentRows(const QString& text, const std::optional<QString>& listText,
                                        const QList<PreviewAppointmentRow>& rows) {
  const QString list = listText.value_or(QString()).trimmed();
  // Without a list or rows there is nothing to match, and a list still standing in the text as one
  // block was not edited. These cases return the input unchanged, before the counts are compared.
  if (list.isEmpty() || rows.isEmpty() || text.contains(list)) return {listText, rows};
  static const QRegularExpression dated(QStringLiteral("\\d{2}\\.\\d{2}\\.\\d{4}"));
  const QStringList listLines = listText->split(QLatin1Char('\n'));
  // Counts lines, not dates: a line naming two dates counts once.
  const auto datedCount = std::count_if(listLines.begin(), listLines.end(),
                                        [](const QString& line) { return dated.match(line).hasMatch(); });
  // With unequal counts the position no longer tells which row a line means. Equal counts also
  // keep `rows[counter]` below within range.
  if (datedCount != rows.size()) return {std::nullopt, {}};
  const QStringList textLines = text.split(QLatin1Char('\n'));
  // Lines are compared whole and exactly, so a dated line with one changed character or an added
  // blank counts as removed.
  const QSet<QString> present(textLines.begin(), textLines.end());
  QStringList keptLines;
  QList<PreviewAppointmentRow> keptRows;
  int counter = 0;
  for (const QString& line : listLines) {
    // Undated lines, such as a heading, are kept without looking for them in the text; they have
    // no row and do not move the counter.
    if (!dated.match(line).hasMatch()) {
      keptLines << line;
      continue;
    }
    if (present.contains(line)) {
      keptLines << line;
      keptRows << rows[counter];
    }
    // Advances for removed lines too. Otherwise the next surviving line would receive the row of
    // the deleted one.
    ++counter;
  }
  // Undated lines alone make no table, so they go as well.
  if (keptRows.isEmpty()) return {std::nullopt, {}};
  return {keptLines.join(QLatin1Char('\n')), keptRows};
}

BrandedEmailPreview heldMailPreview(const SentEmail& message, const QString& subject, const QString& text,
                                    const std::optional<Office>& practice,
                                    const std::optional<QString>& patientSalutation) {
  const Json& meta = message.metadata;
  QList<PreviewAppointmentRow> rows;
  // Elements without a usable date are skipped. That lowers the row count, so for an edited text
  // the reconciling may find the pairs uneven and drop the table.
  if (meta.is_object() && meta.contains("appointment_rows") && meta.at("appointment_rows").is_array())
    for (const Json& element : meta.at("appointment_rows"))
      if (auto row = appointmentRowFromMetadata(element)) rows << *row;
  const std::optional<QString> listText = textOf(meta, "appointment_list_text");
  std::optional<PreviewCallout> callout =
      meta.is_object() && meta.contains("cta_box") ? calloutFromMetadata(meta.at("cta_box")) : std::nullopt;
  // `cta` is also consulted when `cta_box` exists but lacks one of its required texts.
  if (!callout && meta.is_object() && meta.contains("cta")) callout = calloutFromMetadata(meta.at("cta"));
  const ReconciledRows reconciled = reconcileAppointmentRows(text, listText, rows);
  QList<PreviewBlock> blocks = buildBodyBlocks(text, callout, reconciled.listText, reconciled.rows);
  // The stored HTML stands in for a callout and goes behind the other blocks; with a callout it is
  // ignored.
  if (!callout) {
    if (const auto html = nonEmptyText(meta, "cta_html"))
      blocks << PreviewHtmlBlock{*html, textOf(meta, "cta_text").value_or(QString())};
  }
  bool formal = false;
  // A stored boolean wins over today's settings. Any other type is treated as missing, and the
  // form of address is resolved from practice and patient.
  if (meta.is_object() && meta.contains("formal") && meta.at("formal").is_boolean()) {
    formal = meta.at("formal").get<bool>();
  } else {
    formal = resolveSalutation(practice ? practice->patientSalutation : std::nullopt, patientSalutation) ==
             Salutation::formal;
  }
  bool appointmentMail = meta.is_object() && meta.contains("appointment_mail") && meta.at("appointment_mail").is_boolean() &&
                         meta.at("appointment_mail").get<bool>();
  // A stored `false` is handled like a missing flag: the hold kind can still make this an
  // appointment mail.
  if (!appointmentMail) {
    const QString kind = textOf(meta, "hold_kind").value_or(QString());
    appointmentMail = isAppointmentMessageKind(kind);
  }
  return composeBrandedEmail(formal, practice, blocks, subject, message.templateIdentifier, appointmentMail);
}

std::optional<QString> heldMailAttachmentLine(const SentEmail& message) {
  const QString kind = message.heldKind();
  if (kind == QLatin1String("prescription_scan")) return QStringLiteral("Anhang: Rezeptscan");
  if (kind == QLatin1String("patient_media")) {
    // A missing or blank title gives "Anhang: Dokument aus der Akte".
    const QString title = message.templateTitle.value_or(QString()).trimmed();
    return QStringLiteral("Anhang: ") + (title.isEmpty() ? QStringLiteral("Dokument") : title) +
           QStringLiteral(" aus der Akte");
  }
  return std::nullopt;
}

// Without a `currentId` no mail is excluded. The count includes the returned mail: three
// candidates give the newest one and 3.
std::optional<std::pair<SentEmail, int>> nextReleasableMail(const QList<SentEmail>& pending,
                                                           std::optional<qint64> currentId, const DateTime& now) {
  QList<SentEmail> kept;
  for (const SentEmail& m : pending)
    if (!m.deleted && !(currentId && m.id == currentId) && m.isReleasable(now)) kept << m;
  if (kept.isEmpty()) return std::nullopt;
  // Mails created at the same moment keep their order from `pending`.
  std::stable_sort(kept.begin(), kept.end(), [](const SentEmail& a, const SentEmail& b) { return a.createdAt.isAfter(b.createdAt); });
  return std::pair{kept.first(), int(kept.size())};
}

QString pendingApprovalCountText(int count) {
  if (count == 1) return QStringLiteral("Es wartet noch eine Nachricht auf die Freigabe.");
  return QStringLiteral("Es warten noch %1 Nachrichten auf die Freigabe.").arg(count);
}

// A message that names no appointment ids cannot be superseded, so the answer is false.
bool newerAppointmentMailExists(const SentEmail& message, const QList<SentEmail>& all) {
  const QList<qint64> ids = message.appointmentIds();
  if (ids.isEmpty()) return false;
  const QSet<qint64> named(ids.begin(), ids.end());
  for (const SentEmail& other : all) {
    if (other.id == message.id || other.deleted || other.patientId != message.patientId) continue;
    // Strictly later: a mail created at the same moment does not count as newer.
    if (!other.createdAt.isAfter(message.createdAt)) continue;
    // Rows without a hold kind are judged by their template identifier instead.
    QString kind = other.heldKind();
    if (kind.isEmpty()) kind = other.templateIdentifier;
    if (!isAppointmentMessageKind(kind)) continue;
    const QString state = other.status.trimmed().toLower();
    if (state != QLatin1String("sent") && state != QLatin1String("pending") && state != QLatin1String("queued")) continue;
    for (qint64 id : other.appointmentIds())
      if (named.contains(id)) return true;
  }
  return false;
}

QString discardConfirmationText() {
  return QStringLiteral("Der Patient bekommt diese E-Mail dann nicht. Die Nachricht bleibt als „verworfen\" unter "
                        "„Gesendet\" sichtbar.");
}

QString sendAfterAllQuestion(const SentEmail& message, const QString& patientName, int pastLines, bool newerExists) {
  // The day shown is the local one, padded to two digits: 3 March 2025 reads "03.03.2025".
  const DateTime created = message.createdAt.toLocal();
  QString text = QStringLiteral("„") + message.subject + QStringLiteral("\" wurde verworfen und geht jetzt doch an ") +
                 patientName + QStringLiteral(" — mit dem Text vom ") +
                 QStringLiteral("%1.%2.%3")
                     .arg(created.day(), 2, 10, QLatin1Char('0'))
                     .arg(created.month(), 2, 10, QLatin1Char('0'))
                     .arg(created.year()) +
                 QStringLiteral(".");
  // Zero past lines add no sentence; one needs the singular wording.
  if (pastLines == 1) text += QStringLiteral(" Ein vergangener Termin fällt dabei heraus.");
  else if (pastLines > 1) text += QStringLiteral(" %1 vergangene Termine fallen dabei heraus.").arg(pastLines);
  if (newerExists)
    text += QStringLiteral("\n\nZu diesen Terminen gibt es inzwischen eine neuere Nachricht. Die verworfene kann "
                           "Zeiten nennen, die nicht mehr stimmen.");
  return text;
}

}  // namespace tolvane::communication
