#pragma once
// The one rule set, salted hash and check of the personal unlock PINs (and
// the practice's questionnaire PIN). Pure apart from the secure random
// source of the salt.
//
// The hash stays as the practices' existing data and the other devices use
// it: 12000 rounds of SHA-256 over a 4- or 6-digit PIN are cheap to try
// offline, and every device of the practice holds every hash. The lock is a
// barrier at the device, not a protection of the data.

#include "core/PinHash.h"
#include "model/StoredEnums.h"

#include <QString>

#include <optional>

namespace tolvane {
struct UserProfile;
}

namespace tolvane::access {

enum class PinVerificationResult { success, missingPin, invalidPin, unavailable, forbidden };

// The PIN length of a practice user: 6 for an administrator, else 4.
int unlockPinLength(const UserProfile& profile);
inline constexpr int kTherapistPinLength = 4;

// The reason a PIN is too easy, or none. Works on the trimmed text.
std::optional<QString> unlockPinWeakness(const QString& text);
// Exactly `length` ASCII digits (the whole text) that pass the weakness rules.
bool isValidUnlockPin(const QString& text, int length = 4);

// 16 bytes of the system's secure random source, URL-safe Base64 with its
// padding: 24 characters ending in "==".
QString newUnlockPinSalt();
// hashUnlockPin and constantTimeTextEquals: core/PinHash.h.

// The two PINs that open every person of the demo practice (settings
// `demo_pin_admin` and `demo_pin`). They follow everybody's rule: the
// administrators' one has the administrators' 6 digits, the other one the
// 4 digits of everybody else, and neither is a weak PIN.
struct DemoUnlockPins {
  QString admin = QStringLiteral("739462");
  QString others = QStringLiteral("9364");
};
// The settings' values; one that is unset, or that is no valid unlock PIN
// of its length, gives the default.
DemoUnlockPins demoUnlockPinsFromSettings();

// The check of an entered PIN against a stored hash and salt. `demoPins` is
// given only while the current practice is the demo practice.
PinVerificationResult verifyUnlockPin(const std::optional<QString>& hash, const QString& pin,
                                      const std::optional<QString>& salt, std::optional<UserRole> role = std::nullopt,
                                      const std::optional<DemoUnlockPins>& demoPins = std::nullopt);

// "Wähle einen <n>-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."
QString choosePinSubtitle(int digits);
// The dialog's refusal of a weak entry: "PIN zu einfach. " + the reason; none when it passes.
std::optional<QString> weakPinValidatorText(const QString& pin);

}  // namespace tolvane::access
