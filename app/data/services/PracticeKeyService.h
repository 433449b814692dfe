#pragma once
// The practice key: the one key under which the practice's devices and its
// backend encrypt the sensitive columns and stored files of the practice.
//
// The backend makes it with the practice and hands it, over the signed-in
// connection, only to the practice's members. At sign-in the device fetches
// it, keeps it in its secure storage (entry "practice_key") and installs it
// into the field and file ciphers before anything of the practice is loaded
// or written. The local database keeps its own per-device key.
//
// A practice from before there was a practice key has none on the backend:
// the first device whose own key reads the practice's stored rows offers
// that key, so the data stay readable (a practice without encrypted rows is
// given a new random key). A device that can read neither says so, and may
// ask again once the device holding the data has signed in.
//
// Nothing here ever logs or shows a key.
//
// UI thread only.

#include "core/StateHolder.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;
class SecureKeyStore;

enum class PracticeKeyStatus {
  // Not asked yet in this session.
  Unknown,
  // The practice's key is installed and reads the practice's data.
  Ready,
  // Neither the practice's key (there is none yet) nor this device's own
  // key reads the practice's data.
  Unreadable,
  // The backend offers no practice key (an older server): the device's own
  // key stays in use.
  NotOffered,
  // The backend was not reachable: the key kept from the last sign-in (or
  // the device's own) stays in use.
  Offline,
};

struct PracticeKeyState {
  PracticeKeyStatus status = PracticeKeyStatus::Unknown;
  // How often the backend was asked: a second try with the same outcome is
  // a change of its own (the window tells the user that it was tried).
  int attempts = 0;
  // Encrypted values of the practice that neither the practice key nor this
  // device's own key opens, found when the device's own rows were brought
  // under the practice key (the window tells the user).
  int unreadableValues = 0;
  bool operator==(const PracticeKeyState&) const = default;
};

// What an encrypted sample of the practice's rows says of a key.
enum class SampleVerdict { NoEncryptedValues, Reads, DoesNotRead };

// Reads the verdict of one key over the sampled values: "Reads" when at
// least one of the encrypted values opens under the key (values of rows
// written before encryption are plain and say nothing).
SampleVerdict sampleVerdict(const QString& hexKey, const QStringList& values);

// What became of the values this device wrote under its own key before the
// practice had a key (another device's key was adopted).
struct OwnKeyRewrite {
  int rewritten = 0;   // values written again under the practice key
  int unreadable = 0;  // values no key of this device opens
  int refused = 0;     // rows the backend did not let this device write
  bool complete = false;  // every table read to its end
};

// The window's text when values stay unreadable after the rewrite.
QString ownKeyUnreadableText(int values);

// The window's texts of an unreadable practice.
inline const QString kPracticeKeyUnreadableTitle = QStringLiteral("Praxisdaten auf diesem Gerät nicht lesbar");
inline const QString kPracticeKeyUnreadableText = QStringLiteral(
    "Die Daten dieser Praxis sind mit einem Schlüssel verschlüsselt, den dieses Gerät nicht hat, und die Praxis hat "
    "noch keinen gemeinsamen Praxisschlüssel. Melde dich auf dem Gerät an, auf dem die Praxisdaten angelegt wurden: "
    "Es gibt seinen Schlüssel dann an die Praxis weiter. Danach hier „Praxisschlüssel laden“ wählen.");
inline const QString kPracticeKeyLoadButton = QStringLiteral("Praxisschlüssel laden");
inline const QString kPracticeKeyStillUnreadable =
    QStringLiteral("Der Praxisschlüssel ist noch nicht da. Bitte zuerst auf dem Gerät mit den Praxisdaten anmelden.");

class PracticeKeyService : public std::enable_shared_from_this<PracticeKeyService> {
 public:
  static constexpr const char* kEntry = "practice_key";
  // The practice key (as its fingerprint) under which this device's own
  // rows were last written again: the rewrite runs once per practice key.
  static constexpr const char* kOwnRowsEntry = "practice_key_own_rows";

  PracticeKeyService(std::shared_ptr<BackendClient> client, SecureKeyStore& store);

  // The key kept from the last sign-in, or the device's own key: what the
  // ciphers use before the backend has been asked (an offline start).
  // Installs it; never throws for a missing entry.
  static void installStartKey(SecureKeyStore& store);

  // Asks the backend for the practice's key (adopting this device's key or
  // a new one for a practice without one), keeps and installs it. Never
  // throws: the outcome is the state. The service must be held by a
  // shared pointer (the running task holds it too).
  // Within one sign-in (`session`: the session generation) a key once
  // settled is not asked for again; an offline or unreadable outcome is.
  QCoro::Task<PracticeKeyStatus> ensure(qint64 session);

  // Whether this device may hold rows it wrote under its own key before the
  // practice had a key: only then are the practice's rows read to find
  // them (a new device has none, and reading a large practice costs its
  // first start). Without a probe they are always looked for.
  void setOwnRowsProbe(std::function<bool()> probe) { ownRowsProbe_ = std::move(probe); }

  // Forgets the kept key (sign-out): the next sign-in asks again.
  void forget();

  const StateHolder<PracticeKeyState>& holder() const { return state_; }
  PracticeKeyStatus status() const { return state_.state().status; }
  // Ready, or offline with the key kept from an earlier sign-in.
  bool holdsPracticeKey() const;

 private:
  QCoro::Task<QStringList> sampleEncryptedValues();
  // Reads every encrypted value of the practice's tables and writes the
  // ones only `ownKey` opens again under `practiceKey`.
  QCoro::Task<OwnKeyRewrite> rewriteOwnKeyRows(QString ownKey, QString practiceKey);
  QCoro::Task<void> bringOwnRowsUnder(const QString& practiceKey);
  void keep(const QString& hexKey);
  void settle(PracticeKeyStatus status);
  int unreadableValues_ = 0;
  std::function<bool()> ownRowsProbe_;
  int attempts_ = 0;

  std::shared_ptr<BackendClient> client_;
  SecureKeyStore& store_;
  StateHolder<PracticeKeyState> state_{PracticeKeyState{}};
  std::optional<qint64> settledSession_;
};

}  // namespace tolvane
