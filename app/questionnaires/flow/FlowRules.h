#pragma once
// The plain rules of the patient's questionnaire run on the practice device
// and of the QR path to the patient's phone: page counters and titles, the
// salutation question, the once-per-device PIN offer, the QR link marking
// and the state of the practice's QR session.

#include "core/DateTime.h"
#include "data/services/PracticeQrSessionWatch.h"

#include <QString>

#include <optional>

namespace tolvane::access {
struct ActiveAccess;
}

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::questionnaires {

// A session counts as held while its last heartbeat is at most this old.
inline constexpr qint64 kQrSessionLiveMicroseconds = 90'000'000;

// The personal link as its QR code carries it: "src=qr" appended with "&"
// when the url has a query, else with "?"; unchanged when it already
// carries "src=qr".
QString qrMarkedLink(const QString& url);

// "N/M  <text>": N = pageOffset + 1, M = pageOffset + pagesAfter + 1.
QString flowStepTitle(int pageOffset, int pagesAfter, const QString& text);
// The overview's M: itself, personal data, and the documents and anamnesis
// steps when shown.
int overviewPageCount(bool needsDocuments, bool needsAnamnese);

// The practice asks and the patient has not chosen yet.
bool needsSalutationChoice(const std::optional<QString>& practicePolicy, const std::optional<QString>& patientSalutation);

// Offer the PIN set-up once per device, to an administrator of a practice
// without a questionnaire PIN.
bool shouldOfferQuestionnairePin(const access::ActiveAccess& access, bool alreadyAsked);
// The device preference that remembers the offer ("true" once made).
inline constexpr const char* kQuestionnairePinAskedKey = "questionnaire_pin_asked";
// Whether to offer the PIN now; when so, the offer is remembered first, so
// each device asks once however the question ends.
bool takeQuestionnairePinOffer(shell::PreferenceStore& preferences, const access::ActiveAccess& access);
// Whether the device, once the patient is done, locks behind a PIN: the
// practice's questionnaire PIN, or else the normal lock screen, which only
// locks for a signed-in person with an unlock PIN of their own. Without
// either the patient would be handed the staff's screens.
bool deviceLocksAfterQuestionnaire(const access::ActiveAccess& access);

// Heartbeat at most 90 s before now (a heartbeat ahead of now too).
bool isLive(const FormQrSession& session, const DateTime& now);
// A session that exists and was scanned after it was activated.
bool isScanned(const std::optional<FormQrSession>& session);

}  // namespace tolvane::questionnaires
