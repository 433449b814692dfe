#pragma once
// The one component that reads and writes a patient's media: rows of
// `patient_images` and their files in the private bucket "images". Rows
// are mirrored into the local table; files are reached through signed
// links only.
//
// Files go with their rows: deleting a medium removes its file, and a file
// whose row could not be stored is removed again. A removal that fails is
// kept and tried again at the next fetch of that patient's media, so a
// deleted picture does not stay in storage.

#include "records/MediaRules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {
class BackendClient;
class EntityRepository;
namespace db {
class PatientImageDao;
}
}  // namespace tolvane

namespace tolvane::records {

// A fetch of the patient's media: the rows, or failed (the screens show
// "Bilder konnten nicht geladen werden." instead of an empty list).
struct MediaFetch {
  QList<PatientImage> rows;
  bool failed = false;
};

class PatientMediaService {
 public:
  PatientMediaService(BackendClient& client, EntityRepository& entities, db::PatientImageDao& dao);

  // The backend's newest kMediaFetchLimit rows of the patient, mirrored
  // locally; a complete answer removes the local rows it no longer holds.
  // Removals that failed before are tried again first.
  QCoro::Task<MediaFetch> fetchMediaOfPatient(qint64 patientId);

  // PDF bytes as a document of the patient, flattened where the backend
  // can; none on any failure.
  QCoro::Task<std::optional<PatientImage>> createDocument(qint64 officeId, qint64 patientId, QByteArray pdf,
                                                          QString title, std::optional<QString> note = {});
  // A video (extension as picked, e.g. "MOV"); stored plain for streaming.
  QCoro::Task<std::optional<PatientImage>> createVideo(qint64 officeId, qint64 patientId, QByteArray video,
                                                       QString extension);
  // Already shrunk JPEG bytes as a picture of the patient.
  QCoro::Task<std::optional<PatientImage>> createImage(qint64 officeId, qint64 patientId, QByteArray jpeg);

  // True when the row was marked deleted; its file is removed (or kept for
  // another try when the removal fails).
  QCoro::Task<bool> deleteMedia(PatientImage medium);
  // A patient's upload taken into the record (`office_seen_at` now, the
  // local row as well); true when written.
  QCoro::Task<bool> acceptPatientUpload(PatientImage medium);
  // True when the title (none clears it) was stored.
  QCoro::Task<bool> renameMedia(PatientImage medium, std::optional<QString> title);
  // Asks the backend to mail the medium to the patient, held for release.
  QCoro::Task<MediaEmailResult> sendMediaByEmail(PatientImage medium);

  // The patient's profile picture: shrunk to 800 pixels as JPEG, stored in
  // the patient's folder, its private address written to `image_url`; the
  // address, or none when anything failed (a file whose row write failed is
  // removed again). The picture it replaces (`previousUrl`) is removed.
  QCoro::Task<std::optional<QString>> uploadAvatar(qint64 officeId, qint64 patientId, QByteArray picture,
                                                   QString previousUrl);
  // Clears `image_url`; true when written. The file goes as well.
  QCoro::Task<bool> removeAvatar(qint64 officeId, qint64 patientId, QString currentUrl);

  // A signed link (one hour) to the medium's file; empty on failure.
  QCoro::Task<QString> signedLink(PatientImage medium);
  // The medium's file, envelope removed.
  QCoro::Task<QByteArray> download(PatientImage medium);

  // Paths whose removal failed and waits for the next try.
  const QSet<QString>& pendingRemovals() const { return pendingRemovals_; }

 private:
  QCoro::Task<std::optional<PatientImage>> store(PatientImage row, QByteArray bytes, QString contentType,
                                                 QString what);
  QCoro::Task<bool> removeFile(QString path);
  QCoro::Task<void> retryRemovals();

  QPointer<BackendClient> client_;
  EntityRepository* entities_;
  db::PatientImageDao* dao_;
  QSet<QString> pendingRemovals_;
};

}  // namespace tolvane::records
