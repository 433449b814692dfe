#pragma once
// The server knows who acts on a device only as far as it was shown: after
// a therapist unlocked by PIN, the device shows that PIN to the server once
// (`prove_therapist_unlock`) and sends the proof it gets in the header
// `x-therapist-unlock` of every request while that therapist acts; the
// server then leaves the therapist's own row to them (backend Tables.h
// `ownRowRights`). The proof is dropped when the therapist stops acting; a
// request still under way then sets nothing. UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

namespace tolvane {
class BackendClient;
}

namespace tolvane::access {

inline constexpr const char* kTherapistUnlockHeader = "x-therapist-unlock";

// Asks the server for the proof of the unlock; the proof, or none when the
// server refused or could not be reached (logged).
QCoro::Task<std::optional<QString>> requestTherapistUnlockProof(QPointer<BackendClient> client, qint64 therapistId,
                                                                QString pin);
// The client's global headers with the proof set, or without it for none.
void setTherapistUnlockHeader(BackendClient& client, const std::optional<QString>& proof);

class TherapistUnlockProof {
 public:
  explicit TherapistUnlockProof(QPointer<BackendClient> client);
  // Replaces an earlier proof; its answer arrives later.
  void request(qint64 therapistId, const QString& pin);
  void drop();

 private:
  QPointer<BackendClient> client_;
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace tolvane::access
