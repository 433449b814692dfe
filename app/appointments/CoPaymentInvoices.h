#pragma once
// The small co-payment rules the hints panel, the prescription and the
// invoice screens share: when a prescription's first treatment took place
// and how the answer of the payment request call is read. The rules that
// pick a prescription's current co-payment invoice live beside
// `invoiceForPrescription` (model/DomainRules.h).

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The earliest start among the completed appointments; without one, the
// earliest among the planned ones; none without either. Cancelled, missed
// and requested appointments never count.
std::optional<DateTime> firstTreatmentDate(const QList<Appointment>& appointments);

// The outcome of a payment request from its answer (an object, or its JSON
// text): `suppressed` wins, then a missing `ok` fails; "held" and "letter"
// are taken, "skipped" for "missing_address" is missingAddress; anything
// else failed.
CoPaymentRequestOutcome coPaymentRequestOutcome(const Json& answer);
CoPaymentRequestOutcome coPaymentRequestOutcome(const QString& answerText);

// The held message of the answer: `sent_email_id` as an integer or a text
// holding one, only when above 0.
std::optional<qint64> coPaymentRequestSentEmailId(const Json& answer);
std::optional<qint64> coPaymentRequestSentEmailId(const QString& answerText);

}  // namespace tolvane
