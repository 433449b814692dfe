#pragma once
// The decisions about a patient's media that need no backend: the kind of
// a medium, where its file lies and how it is stored, the name a download
// gets, the reading of the e-mail function's answer, which media the viewer
// pages through, and which local rows a complete fetch removes.

#include "core/Json.h"
#include "model/DomainRules.h"
#include "model/PatientRecords.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::records {

inline constexpr const char* kMediaBucket = "images";
// A fetch reads at most this many rows; only a shorter answer is complete.
inline constexpr int kMediaFetchLimit = 200;
// Signed links of media live one hour (the bucket is private).
inline constexpr int kMediaLinkSeconds = 3600;

// The one list of video extensions (lower case, no dot): the file picker,
// the kind rule and the storage envelope exemption all read it.
const QStringList& videoExtensions();

bool isVideo(const PatientImage& medium);
bool isDocument(const PatientImage& medium);
// "Video", "Dokument" or "Bild" (video tested first).
QString kindLabel(const PatientImage& medium);
// "video", "document" or "image" by the same order.
QString kindKey(const PatientImage& medium);
// The model's rules: the file's last path segment begins with
// "patient_upload_", and the mark's tooltip with the date and the note.
using ::tolvane::isPatientUpload;
using ::tolvane::patientUploadTooltip;
bool isPendingPatientUpload(const PatientImage& medium);

// "patients/<office>/<patient>".
QString patientMediaFolder(qint64 officeId, qint64 patientId);
// "<folder>/<uuid>.pdf".
QString documentPath(qint64 officeId, qint64 patientId, const QString& uuid);
// The extension lower-cased with every "." removed.
QString normalizedVideoExtension(const QString& extension);
// "<folder>/<uuid>.<extension>" with the extension normalised.
QString videoPath(qint64 officeId, qint64 patientId, const QString& uuid, const QString& extension);
// "<folder>/avatar_<milliseconds since the epoch>.jpg".
QString avatarPath(qint64 officeId, qint64 patientId, qint64 epochMs);
// The avatar file a stored address names, when it is one of this
// patient's avatars in the bucket "images"; none otherwise (another
// patient's file or a foreign address is never removed for this one).
std::optional<QString> avatarPathOf(const QString& url, qint64 officeId, qint64 patientId);
// Whether `bytes` begin as a video container a player can open: an MP4,
// MOV, M4V or 3GP file (its first box "ftyp", or one of QuickTime's first
// boxes), a WebM or Matroska file (the EBML mark), or an AVI file (RIFF
// "AVI "). A file with another beginning is no video, whatever its name.
bool isVideoContainer(const QByteArray& bytes);
// "video/quicktime" for mov, else "video/mp4".
QString videoContentType(const QString& extension);

// "%PDF-" within the first 1024 bytes of at least 8 bytes: the model's rule.
using ::tolvane::containsPdfHeader;
// The download's file name without extension: the trimmed title, else the
// kind label, a blank and the creation date as yyyy-MM-dd (local time).
QString downloadBaseName(const PatientImage& medium);
// The extension after the path's last "." (after its last "/"), else from
// the bytes: pdf, png, jpg; else mp4 for a video and jpg otherwise.
QString downloadExtension(const PatientImage& medium, const QByteArray& bytes);

enum class MediaEmailOutcome { sent, held, noEmail, tooLarge, messagingDisabled, failed };
struct MediaEmailResult {
  MediaEmailOutcome outcome = MediaEmailOutcome::failed;
  std::optional<qint64> sentEmailId;
  bool operator==(const MediaEmailResult&) const = default;
};
MediaEmailOutcome parseMediaEmailOutcome(const Json& data);
// The stored e-mail's id: an integer or its text form; none otherwise.
std::optional<qint64> parseSentEmailId(const Json& data);
// The user's message; `word` names the medium ("Dokument", "Bild", …).
QString mediaEmailOutcomeText(MediaEmailOutcome outcome, const QString& word);

// The media the viewer pages through: pictures and videos in their order
// (documents open in the PDF viewer instead).
QList<PatientImage> viewableMedia(const QList<PatientImage>& media);
// The position of the medium with `id` among them; 0 when it is not there.
int viewerStartIndex(const QList<PatientImage>& viewable, std::optional<qint64> id);

// The ids of local rows a fetch answer removes: none when the answer is
// not complete (kMediaFetchLimit rows or more), else every local row of the
// patient whose id the answer does not hold.
QSet<qint64> prunedMediaIds(const QList<PatientImage>& answer, const QList<PatientImage>& localRows);

}  // namespace tolvane::records
