/*
 * Hashes a typed PIN with a fresh salt, has the caller's writer store both and then puts the same
 * pair into the session's current access. The checks come before the first side effect and the
 * write before the publish, so a refused or failed write leaves the session as it was. The text
 * function turns a check result into the German line the lock shows.
 */
#include "questionnaires/flow/QuestionnairePin.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"

namespace tolvane::questionnaires {

QCoro::Task<bool> storeQuestionnairePin(access::AccessSessionService& session, OfficeFieldsWriter writeOffice,
                                        QString pin) {
  const access::ActiveAccess& now = session.current();
  if (access::roleOfAccess(now) != UserRole::admin) co_return false;
  if (!access::isValidUnlockPin(pin, kQuestionnairePinLength)) co_return false;
  if (!now.profile || now.profile->officeId == 0) co_return false;
  // Copied out because the access behind now can be replaced while the write is awaited; nothing
  // reads now after that.
  const qint64 officeId = now.profile->officeId;
  const QString salt = access::newUnlockPinSalt();
  const QString hash = hashUnlockPin(pin, salt);
  Json fields{{"questionnaire_pin_hash", hash.toStdString()}, {"questionnaire_pin_salt", salt.toStdString()}};
  if (!writeOffice) co_return false;
  const bool stored = co_await writeOffice(officeId, std::move(fields));
  if (!stored) co_return false;
  // The access may have changed while the row was written; the PIN goes
  // onto the one current now.
  session.publish(session.current().copyWith(
      {.questionnairePinHash = access::Nullable<QString>(hash), .questionnairePinSalt = access::Nullable<QString>(salt)}));
  co_return true;
}

QString questionnairePinErrorText(access::PinVerificationResult result) {
  switch (result) {
    case access::PinVerificationResult::missingPin:
      return QStringLiteral("Für diese Praxis wurde kein Fragebogen-PIN vergeben.");
    case access::PinVerificationResult::forbidden:
      return QStringLiteral("Dafür fehlt die Berechtigung.");
    case access::PinVerificationResult::unavailable:
      return QStringLiteral("PIN konnte nicht geprüft werden.");
    // A wrong PIN lands here, as would success, so callers deal with success first.
    default:
      return QStringLiteral("PIN ist nicht korrekt.");
  }
}

}  // namespace tolvane::questionnaires
