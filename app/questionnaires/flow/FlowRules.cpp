/*
 * Answers the small questions of a questionnaire run from the values handed in: titles, page
 * counts, the PIN offer, the final lock and the QR session's state. The functions keep no state of
 * their own. takeQuestionnairePinOffer alone changes something: it reads the stored flag, lets
 * shouldOfferQuestionnairePin decide and writes the flag before it answers true.
 */
#include "questionnaires/flow/FlowRules.h"

#include "access/ActiveAccess.h"
#include "model/Salutations.h"
#include "shell/PreferenceStore.h"

namespace tolvane::questionnaires {

QString qrMarkedLink(const QString& url) {
  if (url.contains(QLatin1String("src=qr"))) return url;
  return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("src=qr");
}

QString flowStepTitle(int pageOffset, int pagesAfter, const QString& text) {
  // Offset 1 with 2 pages after gives "2/4". The text goes in last, so a "%1" inside it is not
  // replaced by a number.
  return QStringLiteral("%1/%2  %3").arg(pageOffset + 1).arg(pageOffset + pagesAfter + 1).arg(text);
}

int overviewPageCount(bool needsDocuments, bool needsAnamnese) {
  return 2 + (needsDocuments ? 1 : 0) + (needsAnamnese ? 1 : 0);
}

bool needsSalutationChoice(const std::optional<QString>& practicePolicy, const std::optional<QString>& patientSalutation) {
  return parseSalutationPolicy(practicePolicy) == SalutationPolicy::ask && !parsePatientSalutation(patientSalutation);
}

bool shouldOfferQuestionnairePin(const access::ActiveAccess& access, bool alreadyAsked) {
  return !access.hasPinAccess() && !alreadyAsked && access::roleOfAccess(access) == UserRole::admin;
}

bool takeQuestionnairePinOffer(shell::PreferenceStore& preferences, const access::ActiveAccess& access) {
  const QString key = QString::fromLatin1(kQuestionnairePinAskedKey);
  // An unset preference reads as not yet asked; blanks around "true" are ignored.
  const bool asked = preferences.text(key).value_or(QString()).trimmed() == QLatin1String("true");
  if (!shouldOfferQuestionnairePin(access, asked)) return false;
  preferences.setText(key, QStringLiteral("true"));
  return true;
}

bool deviceLocksAfterQuestionnaire(const access::ActiveAccess& access) {
  return access.hasPinAccess() || (access.profile && !access.needsPinSetup());
}

bool isLive(const FormQrSession& session, const DateTime& now) {
  return now.microsecondsSinceEpoch() - session.heartbeatAt.microsecondsSinceEpoch() <= kQrSessionLiveMicroseconds;
}

bool isScanned(const std::optional<FormQrSession>& session) { return session && session->wasScanned(); }

}  // namespace tolvane::questionnaires
