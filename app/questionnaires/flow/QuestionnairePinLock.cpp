/*
 * Decides whether an entered PIN is tried, and keeps the count of wrong ones. Each submit loads
 * the attempt records afresh, stops during a cooldown, otherwise runs the check and writes the
 * records back if they changed; the text for the view is left in error_.
 */
#include "questionnaires/flow/QuestionnairePinLock.h"

#include "questionnaires/flow/QuestionnairePin.h"

namespace tolvane::questionnaires {

QuestionnairePinLockModel::QuestionnairePinLockModel(Verify verify, access::LockAttemptStore& attempts,
                                                     std::function<DateTime()> now)
    : verify_(std::move(verify)), attempts_(attempts), now_(std::move(now)) {}

bool QuestionnairePinLockModel::isCoolingDown() const {
  const access::LockAttemptInfos infos = attempts_.load();
  const QString key = QString::fromLatin1(kQuestionnairePinAttemptKey);
  return infos.contains(key) && infos.value(key).isCoolingDown(now());
}

std::optional<access::PinVerificationResult> QuestionnairePinLockModel::submit(const QString& pin) {
  const QString key = QString::fromLatin1(kQuestionnairePinAttemptKey);
  access::LockAttemptInfos infos = attempts_.load();
  const DateTime at = now();
  if (infos.contains(key) && infos.value(key).isCoolingDown(at)) {
    // Rounded up to whole seconds, so the text never says 0 while time is left: 1,500,000 µs plus
    // 999,999 gives 2,499,999, divided to 2.
    const qint64 left =
        (infos.value(key).cooldownUntil->microsecondsSinceEpoch() - at.microsecondsSinceEpoch() + 999'999) / 1'000'000;
    error_ = questionnairePinCooldownText(left);
    return std::nullopt;
  }
  const access::PinVerificationResult result =
      verify_ ? verify_(pin) : access::PinVerificationResult::unavailable;
  if (result == access::PinVerificationResult::success) {
    error_.reset();
    // remove answers how many entries went, so a success without earlier wrong PINs saves nothing.
    if (infos.remove(key) > 0) attempts_.save(infos);
    return result;
  }
  // Only invalidPin counts; missingPin, forbidden and unavailable leave the records alone.
  if (result == access::PinVerificationResult::invalidPin) {
    const std::optional<access::LockAttemptInfo> previous =
        infos.contains(key) ? std::optional<access::LockAttemptInfo>(infos.value(key)) : std::nullopt;
    infos.insert(key, access::nextLockAttemptInfo(previous, at));
    attempts_.save(infos);
  }
  error_ = questionnairePinErrorText(result);
  return result;
}

QString questionnairePinCooldownText(qint64 seconds) {
  return QStringLiteral("Zu viele falsche Versuche. Bitte %1 s warten.").arg(seconds);
}

}  // namespace tolvane::questionnaires
