/*
 * Finds a prescription's first treatment date and reads the answer of a payment request. The text
 * overloads parse first and pass the result to the Json overloads, so both forms follow the same
 * rules. An answer that cannot be parsed becomes a null value, which ends as failed or as no id.
 */
#include "appointments/CoPaymentInvoices.h"

#include "model/DomainRules.h"
#include "model/StoredEnums.h"

#include <limits>

namespace tolvane {

std::optional<DateTime> firstTreatmentDate(const QList<Appointment>& appointments) {
  std::optional<DateTime> completed;
  std::optional<DateTime> planned;
  // Compares instants and replaces only on a strictly earlier one, so the first of two equal
  // starts stays.
  const auto earlier = [](std::optional<DateTime>& best, const DateTime& start) {
    if (!best || start.compareInstant(*best) < 0) best = start;
  };
  for (const auto& appointment : appointments) {
    const AppointmentStatus status = appointmentStatusFromStored(appointment.status);
    if (status == AppointmentStatus::completed) earlier(completed, appointment.start);
    else if (status == AppointmentStatus::planned) earlier(planned, appointment.start);
  }
  // One completed appointment is enough to ignore the planned ones, even if a planned one starts
  // earlier.
  return completed ? completed : planned;
}

namespace {

Json decodedAnswer(const QString& text) { return parseJsonText(text).value_or(Json()); }

// Only a JSON boolean true counts; the text "true" or the number 1 does not.
bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

QString stringAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

CoPaymentRequestOutcome coPaymentRequestOutcome(const Json& answer) {
  if (!answer.is_object()) return CoPaymentRequestOutcome::failed;
  // Checked before `ok`, so a suppressed request is not reported as failed when `ok` is missing.
  if (isTrue(answer, "suppressed")) return CoPaymentRequestOutcome::suppressed;
  if (!isTrue(answer, "ok")) return CoPaymentRequestOutcome::failed;
  const QString outcome = stringAt(answer, "outcome");
  if (outcome == QLatin1String("held")) return CoPaymentRequestOutcome::held;
  if (outcome == QLatin1String("letter")) return CoPaymentRequestOutcome::letter;
  if (outcome == QLatin1String("skipped") && stringAt(answer, "reason") == QLatin1String("missing_address"))
    return CoPaymentRequestOutcome::missingAddress;
  return CoPaymentRequestOutcome::failed;
}

CoPaymentRequestOutcome coPaymentRequestOutcome(const QString& answerText) {
  return coPaymentRequestOutcome(decodedAnswer(answerText));
}

std::optional<qint64> coPaymentRequestSentEmailId(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  std::optional<qint64> id;
  const auto it = answer.find("sent_email_id");
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // values. A number above the qint64 range leaves the id empty instead of wrapping to a negative
  // one.
  if (it != answer.end() && it->is_number_unsigned()) {
    const auto value = it->get<quint64>();
    if (value <= quint64(std::numeric_limits<qint64>::max())) id = qint64(value);
  } else if (it != answer.end() && it->is_number_integer()) {
    id = it->get<qint64>();
  } else {
    // Any other value is read through its text, as a whole decimal number.
    const QString text =
        it == answer.end() ? QString()
                           : (it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString::fromStdString(it->dump()));
    // "42" as text gives 42, while "42.5", an empty text or a dumped null fails to convert and
    // leaves the id empty.
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    if (ok) id = parsed;
  }
  if (id && *id > 0) return id;
  return std::nullopt;
}

std::optional<qint64> coPaymentRequestSentEmailId(const QString& answerText) {
  return coPaymentRequestSentEmailId(decodedAnswer(answerText));
}

}  // namespace tolvane
