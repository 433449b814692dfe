#pragma once
// Acting-person headers: every request names who acts on this device so
// that the backend's change history can show it. The values are what the
// device claims; the backend must never derive rights from them.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace tolvane {

class BackendClient;

// What the headers are made from, taken from the current access of the
// device by the access area (which subscribes to its access changes and
// calls apply() with every value).
struct AuditActor {
  struct Person {
    QString firstName;
    QString lastName;
  };
  // The access is a therapist access.
  bool therapistAccess = false;
  // The therapist's entry chosen for that access, when there is one.
  std::optional<Person> selectedProfile;
  // The signed-in user profile's e-mail; none without a profile (or without e-mail).
  std::optional<QString> profileEmail;
  // Position of the access's role in (admin, therapist, receptionist).
  int rolePosition = 0;
};

// The name the headers carry: "first last" (trimmed) for a therapist access
// with a chosen entry, else the profile's e-mail, else empty.
QString auditActorName(const AuditActor& actor);
// UTF-8 bytes in standard Base64 with padding; the empty text stays empty.
QString encodeAuditActorName(const QString& name);
// 0 "admin", 1 "therapist", 2 or more "receptionist".
QString auditActorRole(int rolePosition);

class AuditActorService {
 public:
  static constexpr const char* kNameHeader = "x-actor-name-b64";
  static constexpr const char* kRoleHeader = "x-actor-role";
  static constexpr const char* kSourceHeader = "x-actor-source";

  explicit AuditActorService(BackendClient& client);

  // The header that marks one request as the patient's questionnaire's
  // change. It goes on that request alone: put on the shared headers it
  // would mark every other write sent meanwhile too.
  static QList<QPair<QByteArray, QByteArray>> questionnaireSourceHeaders() {
    return {{QByteArray(kSourceHeader), QByteArrayLiteral("questionnaire")}};
  }

  // Puts both headers into a copy of the client's global headers and sets
  // the copy back; on failure the previous headers stay in force.
  void apply(const AuditActor& actor);

 private:
  BackendClient& client_;
};

}  // namespace tolvane
