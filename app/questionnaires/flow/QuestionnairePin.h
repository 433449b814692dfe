#pragma once
// The practice's questionnaire PIN: four digits under the unlock PIN rules,
// kept on the office row only as salt and hash, set by administrators.

#include "access/pin/UnlockPin.h"
#include "core/Json.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>

namespace tolvane::access {
class AccessSessionService;
}

namespace tolvane::questionnaires {

inline constexpr int kQuestionnairePinLength = 4;

// Writes columns of the practice's office row; true when it was updated.
using OfficeFieldsWriter = std::function<QCoro::Task<bool>(qint64 officeId, Json fields)>;

// For an administrator with a practice and a valid PIN: a new salt, the
// hash, both written to the office row and, once stored, published in the
// device's access so the PIN counts here at once. False at the first
// failing step, with nothing written or published.
QCoro::Task<bool> storeQuestionnairePin(access::AccessSessionService& session, OfficeFieldsWriter writeOffice,
                                        QString pin);

// The lock view's text for a failed check.
QString questionnairePinErrorText(access::PinVerificationResult result);

}  // namespace tolvane::questionnaires
