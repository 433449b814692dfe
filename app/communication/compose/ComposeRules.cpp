/*
 * Turns patients, texts and server answers into request bodies and German toast texts, without
 * keeping any state. Both request builders describe recipients through mailRecipientOf() and trim
 * the texts, but they decide differently about HTML: the single message looks at its text, the
 * selection mail follows the chosen format. For a selection, selectionSendRefusal() judges the
 * input, and the answer or the error then becomes a toast through selectionAnswerToast() or
 * selectionFailureToast().
 */
#include "communication/compose/ComposeRules.h"

#include "data/services/DefaultEmailTemplates.h"

#include <QSet>

namespace tolvane::communication {

namespace {

// A missing key, a value that is no number and an answer that is no object all count as 0. Reading
// as double accepts whole and fractional JSON numbers alike; a fraction is cut off, so 2.9 gives
// 2.
int countOf(const Json& answer, const char* key) {
  if (!answer.is_object() || !answer.contains(key) || !answer[key].is_number()) return 0;
  return int(answer[key].get<double>());
}

}  // namespace

// Optional values fall back to 0 and to empty text here, so the callers check the id before they
// add an entry.
Json mailRecipientOf(const Patient& patient) {
  return Json{{"patient_id", patient.id.value_or(0)},
              {"email", toStd(patient.email.value_or(QString()).trimmed())},
              {"first_name", toStd(patient.firstName.trimmed())},
              {"last_name", toStd(patient.lastName.trimmed())}};
}

bool messageBodyIsHtml(const QString& body) { return isHtmlTemplateText(body); }

Json singlePatientMessageRequest(const Patient& patient, const QString& subject, const QString& message) {
  // Trimmed once up front, so the HTML decision and the sent body rest on the same text.
  const QString body = message.trimmed();
  Json recipients = Json::array();
  if (patient.id) recipients.push_back(mailRecipientOf(patient));
  return Json{{"patient_ids", Json::array({patient.id.value_or(0)})},
              {"recipients", recipients},
              {"subject", toStd(subject.trimmed())},
              {"body", toStd(body)},
              {"is_html", messageBodyIsHtml(body)},
              {"ignore_unsubscribe", true}};
}

// `patient_ids` repeats the selection as given, while `recipients` follows the order of `patients`
// and holds only those selected. With ids 3, 5, 5 and patients 5 and 9, the ids go out as [3, 5,
// 5] and the recipients hold patient 5 alone.
Json selectionMailRequest(const QList<qint64>& patientIds, const QList<Patient>& patients, const QString& subject,
                          const QString& body, EmailBodyFormat format, const SelectionLabels& labels) {
  Json ids = Json::array();
  QSet<qint64> named;
  for (const qint64 id : patientIds) {
    ids.push_back(id);
    named.insert(id);
  }
  Json recipients = Json::array();
  for (const Patient& p : patients)
    if (p.id && named.contains(*p.id)) recipients.push_back(mailRecipientOf(p));
  return Json{{"patient_ids", ids},
              {"recipients", recipients},
              {"subject", toStd(subject.trimmed())},
              {"body", toStd(body.trimmed())},
              {"is_html", format == EmailBodyFormat::html},
              {"selection_context",
               {{"selection_count", labels.count},
                {"age_group_label", toStd(labels.ageGroup)},
                {"gender_label", toStd(labels.gender)},
                {"time_range_label", toStd(labels.period)}}}};
}

// The first unmet condition wins: recipients, then subject, then text. Texts of nothing but spaces
// count as empty, because the request would trim them to nothing.
std::optional<ComposeToast> selectionSendRefusal(const QList<qint64>& patientIds, const QString& subject,
                                                 const QString& body) {
  using K = ComposeToast::Kind;
  if (patientIds.isEmpty()) return ComposeToast{K::error, QStringLiteral("Es sind keine Patienten mit E-Mail ausgewählt.")};
  if (subject.trimmed().isEmpty()) return ComposeToast{K::denied, QStringLiteral("Bitte einen Betreff eingeben.")};
  if (body.trimmed().isEmpty()) return ComposeToast{K::denied, QStringLiteral("Bitte einen E-Mail-Text eingeben.")};
  return std::nullopt;
}

ComposeToast selectionAnswerToast(const Json& answer) {
  using K = ComposeToast::Kind;
  if (!answer.is_object()) return {K::error, QStringLiteral("E-Mails konnten nicht gesendet werden.")};
  const int sent = countOf(answer, "sent");
  const int skipped = countOf(answer, "skipped");
  const int failed = countOf(answer, "failed");
  const int unsubscribed = countOf(answer, "skipped_unsubscribed");
  const int postal = countOf(answer, "skipped_postal");
  // The reasons only explain the skipped count: with `skipped` at 0 they are left out, even if one
  // of them is above 0.
  QStringList details;
  if (unsubscribed > 0) details << QString::number(unsubscribed) + QStringLiteral(" abbestellt");
  if (postal > 0) details << QString::number(postal) + QStringLiteral(" Briefversand");
  QString skippedPart;
  if (skipped >= 1) {
    skippedPart = QStringLiteral(", ") + QString::number(skipped) + QStringLiteral(" übersprungen");
    if (!details.isEmpty()) skippedPart += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  const QString text = QStringLiteral("E-Mails: ") + QString::number(sent) + QStringLiteral(" gesendet") + skippedPart;
  // One failed mail is enough to make the toast an error, however many were sent. 40 sent, 2
  // skipped and 1 failed without reasons read "E-Mails: 40 gesendet, 2 übersprungen, 1
  // fehlgeschlagen."
  if (failed < 1) return {K::info, text + QLatin1Char('.')};
  return {K::error, text + QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" fehlgeschlagen.")};
}

ComposeToast selectionFailureToast(const Json& error) {
  using K = ComposeToast::Kind;
  // A null error, or one without a text under `error`, leaves the code empty and ends in the
  // general message at the bottom.
  const QString code = error.is_object() && error.contains("error") && error["error"].is_string()
                           ? fromStd(error["error"].get<std::string>())
                           : QString();
  if (code == QLatin1String("rate_limited"))
    return {K::denied, QStringLiteral("Zu viele Serienmails in kurzer Zeit. Bitte später erneut versuchen.")};
  if (code == QLatin1String("too_many_recipients")) {
    QString text = QStringLiteral("Zu viele Empfänger auf einmal");
    // The limit is named only when the answer carries a number; 200.0 is shown as 200.
    if (error.contains("limit") && error["limit"].is_number())
      text += QStringLiteral(" (maximal ") + QString::number(qint64(error["limit"].get<double>())) + QLatin1Char(')');
    return {K::denied, text + QStringLiteral(" — bitte die Auswahl verkleinern.")};
  }
  return {K::error, QStringLiteral("E-Mails konnten nicht gesendet werden.")};
}

QString sendMessageTitle(const Patient& patient) {
  const QString first = patient.firstName.trimmed();
  return first.isEmpty() ? QStringLiteral("Nachricht senden") : QStringLiteral("Nachricht an ") + first;
}

// A name of only spaces counts as none.
QString messagePracticeName(const std::optional<Office>& office) {
  const QString name = office ? office->name.value_or(QString()).trimmed() : QString();
  return name.isEmpty() ? QStringLiteral("deiner Praxis") : name;
}

QString selectionBadgeText(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

}  // namespace tolvane::communication
