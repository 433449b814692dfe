#pragma once
// What the practice's own e-mails to patients send and show: the request
// bodies of `send_selection_email` for one patient and for a statistics
// selection, the toasts of their answers and refusals, and the texts of
// the send dialog. Pure rules.
//
// The backend cannot read names or addresses (they are stored encrypted),
// so every request names each recipient with the plain values a delivery
// needs: `recipients` [{patient_id, email, first_name, last_name}] beside
// `patient_ids`.

#include "core/Json.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/Patient.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::communication {

// One recipient's plain values; no entry for a patient without an id.
Json mailRecipientOf(const Patient& patient);

// A body holding markup (the template catalogue's tag pattern) goes out as
// HTML: a template the practice wrote in HTML would otherwise reach the
// patient with its tags as text.
bool messageBodyIsHtml(const QString& body);

// The one patient's message: the filled, trimmed texts; `ignore_unsubscribe`
// because a person writes it to this one patient.
Json singlePatientMessageRequest(const Patient& patient, const QString& subject, const QString& message);

struct SelectionLabels {
  int count = 0;
  QString ageGroup;
  QString gender;
  QString period;
};
// The selection's mail: the trimmed texts with their placeholders unfilled
// (the server fills them per recipient), never `ignore_unsubscribe`.
Json selectionMailRequest(const QList<qint64>& patientIds, const QList<Patient>& patients, const QString& subject,
                          const QString& body, EmailBodyFormat format, const SelectionLabels& labels);

struct ComposeToast {
  enum class Kind { info, error, denied };
  Kind kind = Kind::info;
  QString text;
  bool operator==(const ComposeToast&) const = default;
};

// Why a selection mail is not sent yet, or nothing.
std::optional<ComposeToast> selectionSendRefusal(const QList<qint64>& patientIds, const QString& subject,
                                                 const QString& body);
// The toast of an answer ("E-Mails: 40 gesendet, 2 übersprungen (1
// abbestellt, 1 Briefversand)."); an answer that is no object is a failure.
ComposeToast selectionAnswerToast(const Json& answer);
// The toast of a refusal whose decoded answer is `error` (null when the
// failure carried none).
ComposeToast selectionFailureToast(const Json& error);

// "Nachricht an <first name>", "Nachricht senden" without one.
QString sendMessageTitle(const Patient& patient);
// The practice's trimmed name, "deiner Praxis" while there is none.
QString messagePracticeName(const std::optional<Office>& office);
// The selection's avatar: the count, "99+" from 100 on.
QString selectionBadgeText(int count);

inline constexpr const char* kMessageSent = "Nachricht wurde gesendet.";
inline constexpr const char* kMessageNotSent = "Nachricht konnte nicht gesendet werden.";
inline constexpr const char* kMessageIncomplete = "Bitte Betreff und Nachricht ausfüllen.";

}  // namespace tolvane::communication
