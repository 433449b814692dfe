#pragma once
// The check behind "Fragebogen beendet": the practice's questionnaire PIN
// entered on a locked device. Wrong PINs count in the device's lock attempt
// records under their own key and cool down as the staff lock's do, so the
// four digits cannot be tried through at the counter.

#include "access/LockAttemptStore.h"
#include "access/pin/UnlockPin.h"
#include "core/DateTime.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvane::questionnaires {

inline constexpr const char* kQuestionnairePinAttemptKey = "questionnaire_pin";

class QuestionnairePinLockModel {
 public:
  using Verify = std::function<access::PinVerificationResult(const QString& pin)>;

  QuestionnairePinLockModel(Verify verify, access::LockAttemptStore& attempts, std::function<DateTime()> now = {});

  // None while the wrong PINs before still cool down (the PIN is not
  // tried); else the check's result. A right PIN clears the count, a wrong
  // one adds to it.
  std::optional<access::PinVerificationResult> submit(const QString& pin);
  const std::optional<QString>& errorText() const { return error_; }
  bool isCoolingDown() const;

 private:
  DateTime now() const { return now_ ? now_() : DateTime::now(); }

  Verify verify_;
  access::LockAttemptStore& attempts_;
  std::function<DateTime()> now_;
  std::optional<QString> error_;
};

// "Zu viele falsche Versuche. Bitte <n> s warten."
QString questionnairePinCooldownText(qint64 seconds);

}  // namespace tolvane::questionnaires
