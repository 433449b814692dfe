/*
 * Decides which unlock PINs are acceptable and whether an entered one is right.
 * unlockPinWeakness() is the common base: the dialog's validator, the full validity check and,
 * through that, the demo settings all rely on it, so a changed rule takes effect in each of them.
 * Verification does not apply the rules again; it compares the entry with the demo PIN, if one is
 * given, and then with the salted hash.
 */
#include "access/pin/UnlockPin.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "model/Accounts.h"
#include "shell/StartupSettings.h"

#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tolvane::access {

int unlockPinLength(const UserProfile& profile) { return profile.userRole() == UserRole::admin ? 6 : 4; }

namespace {

bool allDigits(const QString& text) {
  // Compares with '0' to '9' directly, so digits of other scripts are refused. An empty text
  // passes; callers check the size themselves.
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Every digit the previous one plus `step` (modulo 10): 9 → 0 upwards, 0 → 9 downwards.
bool isRun(const QString& digits, int step) {
  for (qsizetype i = 1; i < digits.size(); ++i) {
    const int before = digits[i - 1].digitValue();
    // The added 10 keeps the sum from going negative: downwards from 0 it is (0 - 1 + 10) % 10 =
    // 9. Upwards 8901 is a run, as 9 gives (9 + 1 + 10) % 10 = 0.
    if (digits[i].digitValue() != (before + step + 10) % 10) return false;
  }
  return true;
}

}  // namespace

std::optional<QString> unlockPinWeakness(const QString& text) {
  const QString t = text.trimmed();
  // One captured digit followed by itself twice: 1222 matches, 1212 does not.
  static const QRegularExpression threeEqual(QStringLiteral("(\\d)\\1\\1"));
  if (threeEqual.match(t).hasMatch()) return QStringLiteral("Keine drei gleichen Ziffern hintereinander.");
  // The size test is needed because isRun() is true for fewer than two digits. Only a run over the
  // whole text counts: 123479 passes this rule, as 7 is followed by 9.
  if (t.size() >= 2 && allDigits(t) && (isRun(t, 1) || isRun(t, -1)))
    return QStringLiteral("Keine fortlaufende Zahlenfolge.");
  // Slides a window of four over the text, so a year is found at any position: in 719856 the
  // second window is 1985. A 4-digit PIN has just one window.
  for (qsizetype i = 0; i + 4 <= t.size(); ++i) {
    const QString window = t.mid(i, 4);
    if (!allDigits(window)) continue;
    const int year = window.toInt();
    if (year >= 1900 && year <= 2099) return QStringLiteral("Keine Jahreszahlen.");
  }
  return std::nullopt;
}

bool isValidUnlockPin(const QString& text, int length) {
  // Size and digits are tested on the untrimmed text, so a PIN with a blank around it fails
  // although the weakness rules would ignore the blank.
  return text.size() == length && allDigits(text) && !unlockPinWeakness(text);
}

QString newUnlockPinSalt() {
  QByteArray bytes(16, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

DemoUnlockPins demoUnlockPinsFromSettings() {
  const auto env = QProcessEnvironment::systemEnvironment();
  const QString file = SecureKeyStore::defaultConfigFile();
  DemoUnlockPins pins;
  // Writes to the target only for a valid value; otherwise the default already in `pins` remains.
  // An unset value is skipped silently, an invalid one leaves a warning.
  const auto take = [&](const char* key, int length, QString& pin) {
    const QString value = shell::settingValue(env, file, QString::fromLatin1(key));
    if (value.isEmpty()) return;
    if (isValidUnlockPin(value, length)) {
      pin = value;
      return;
    }
    // The value itself stays out of the log.
    log(QStringLiteral("⚠️ Einstellung %1 ist kein gültiger %2-stelliger PIN: der Standard gilt.")
            .arg(QString::fromLatin1(key))
            .arg(length));
  };
  take("demo_pin_admin", 6, pins.admin);
  take("demo_pin", kTherapistPinLength, pins.others);
  return pins;
}

PinVerificationResult verifyUnlockPin(const std::optional<QString>& hash, const QString& pin,
                                      const std::optional<QString>& salt, std::optional<UserRole> role,
                                      const std::optional<DemoUnlockPins>& demoPins) {
  // Comes before the test for a stored hash, so the demo PIN also opens a person who has none.
  // Another entry is not refused yet: the person's own PIN still counts if hash and salt are
  // there.
  if (demoPins) {
    // Without a role the comparison is false and the PIN of the others applies.
    const QString& demo = role == UserRole::admin ? demoPins->admin : demoPins->others;
    if (constantTimeTextEquals(pin, demo)) return PinVerificationResult::success;
  }
  // In the demo practice everybody has a PIN, the demo's own: an entry that
  // is not it is a wrong PIN, not a missing one.
  if (!hash || hash->isEmpty() || !salt || salt->isEmpty())
    return demoPins ? PinVerificationResult::invalidPin : PinVerificationResult::missingPin;
  return constantTimeTextEquals(hashUnlockPin(pin, *salt), *hash) ? PinVerificationResult::success
                                                                   : PinVerificationResult::invalidPin;
}

QString choosePinSubtitle(int digits) {
  return QStringLiteral("Wähle einen %1-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl.")
      .arg(digits);
}

std::optional<QString> weakPinValidatorText(const QString& pin) {
  // Reports weakness only. A wrong length is not noticed here, so the caller has to enforce it.
  if (auto reason = unlockPinWeakness(pin)) return QStringLiteral("PIN zu einfach. ") + *reason;
  return std::nullopt;
}

}  // namespace tolvane::access
