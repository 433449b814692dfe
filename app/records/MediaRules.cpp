/*
 * Decides what kind a patient medium is, builds and recognises storage paths, interprets the
 * answer to a media e-mail and picks the rows to view or prune. The functions keep no changing
 * state between calls. isVideo and isDocument are the base for labels, keys, download names and
 * the viewer's filter, and video wins where both hold. The path builders share patientMediaFolder,
 * and avatarPathOf accepts just the form that avatarPath writes.
 */
#include "records/MediaRules.h"

#include "data/client/StorageUrls.h"

#include "model/FileCipher.h"

namespace tolvane::records {

namespace {

QString lowerPath(const PatientImage& medium) { return medium.imagePath.toLower(); }

// The text after the path's last "." when that dot lies after its last "/".
QString pathExtension(const QString& lowered) {
  const qsizetype slash = lowered.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = lowered.lastIndexOf(QLatin1Char('.'));
  // A dot in a folder name is no extension: "a.b/file" has its dot at 1 and its slash at 3 and
  // gives nothing, while "a/b.pdf" gives "pdf". Without a slash the index is -1, so any dot will
  // do.
  if (dot < 0 || dot < slash) return {};
  return lowered.mid(dot + 1);
}

}  // namespace

const QStringList& videoExtensions() { return FileCipher::videoExtensions(); }

bool isVideoContainer(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArray::fromHex("1A45DFA3"))) return true;  // WebM, Matroska
  // RIFF is shared with other formats such as WAV, so the form type at bytes 8 to 11 has to be
  // checked too. Its trailing space is part of the type.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "AVI ") return true;
  if (bytes.size() < 12) return false;
  // ISO media and QuickTime: a box of 32-bit big-endian size and a type.
  static const QList<QByteArray> firstBoxes{"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
  // Bytes 0 to 3 hold the box size and are ignored; the type at 4 to 7 decides.
  return firstBoxes.contains(bytes.mid(4, 4));
}

bool isVideo(const PatientImage& medium) {
  // The stored type is enough by itself; the path's ending is the fallback. The dot is part of the
  // comparison, so a name that merely ends in an extension's letters does not match.
  if (medium.mediaType == QLatin1String("video")) return true;
  const QString path = lowerPath(medium);
  for (const QString& extension : videoExtensions())
    if (path.endsWith(QLatin1Char('.') + extension)) return true;
  return false;
}

bool isDocument(const PatientImage& medium) {
  return medium.mediaType == QLatin1String("document") || lowerPath(medium).endsWith(QLatin1String(".pdf"));
}

// Video is asked first, because a medium typed "document" with a video ending satisfies both
// tests. kindKey has to keep the same order, or label and key would disagree.
QString kindLabel(const PatientImage& medium) {
  if (isVideo(medium)) return QStringLiteral("Video");
  if (isDocument(medium)) return QStringLiteral("Dokument");
  return QStringLiteral("Bild");
}

QString kindKey(const PatientImage& medium) {
  if (isVideo(medium)) return QStringLiteral("video");
  if (isDocument(medium)) return QStringLiteral("document");
  return QStringLiteral("image");
}

bool isPendingPatientUpload(const PatientImage& medium) {
  // An upload stops being pending once officeSeenAt is set or the row is deleted.
  return isPatientUpload(medium) && !medium.officeSeenAt && !medium.deleted;
}

// Office 3 and patient 17 give "patients/3/17", without a slash at the end. A change here also
// changes which avatar paths avatarPathOf accepts.
QString patientMediaFolder(qint64 officeId, qint64 patientId) {
  return QStringLiteral("patients/%1/%2").arg(officeId).arg(patientId);
}

QString documentPath(qint64 officeId, qint64 patientId, const QString& uuid) {
  return patientMediaFolder(officeId, patientId) + QLatin1Char('/') + uuid + QStringLiteral(".pdf");
}

// Both ".MOV" and "mov" become "mov", so videoPath can put in exactly one dot itself.
QString normalizedVideoExtension(const QString& extension) {
  QString out = extension.toLower();
  out.remove(QLatin1Char('.'));
  return out;
}

QString videoPath(qint64 officeId, qint64 patientId, const QString& uuid, const QString& extension) {
  return patientMediaFolder(officeId, patientId) + QLatin1Char('/') + uuid + QLatin1Char('.') +
         normalizedVideoExtension(extension);
}

QString avatarPath(qint64 officeId, qint64 patientId, qint64 epochMs) {
  return patientMediaFolder(officeId, patientId) + QStringLiteral("/avatar_%1.jpg").arg(epochMs);
}

// Yields a path only for an avatar in this patient's own folder of the media bucket. Every other
// address gives nullopt.
std::optional<QString> avatarPathOf(const QString& url, qint64 officeId, qint64 patientId) {
  const std::optional<StorageObjectRef> ref = storageObjectOf(url);
  if (!ref || ref->bucket != QLatin1String(kMediaBucket)) return std::nullopt;
  const QString folder = patientMediaFolder(officeId, patientId) + QStringLiteral("/avatar_");
  if (!ref->path.startsWith(folder) || !ref->path.endsWith(QStringLiteral(".jpg")) || ref->path.contains(QStringLiteral("..")))
    return std::nullopt;
  // The prefix ends inside the file name, so a slash after it means a deeper folder:
  // "patients/3/17/avatar_x/y.jpg" passes the tests above and is refused here.
  if (ref->path.indexOf(QLatin1Char('/'), folder.size()) >= 0) return std::nullopt;
  return ref->path;
}

QString videoContentType(const QString& extension) {
  return normalizedVideoExtension(extension) == QLatin1String("mov") ? QStringLiteral("video/quicktime")
                                                                      : QStringLiteral("video/mp4");
}

QString downloadBaseName(const PatientImage& medium) {
  // A title of blanks counts as none. The name is then the kind and the local creation day with
  // padded numbers, such as "Bild 2024-03-05".
  const QString title = medium.title.value_or(QString()).trimmed();
  if (!title.isEmpty()) return title;
  const DateTime at = medium.createdAt.toLocal();
  return kindLabel(medium) + QStringLiteral(" %1-%2-%3")
                                 .arg(at.year(), 4, 10, QLatin1Char('0'))
                                 .arg(at.month(), 2, 10, QLatin1Char('0'))
                                 .arg(at.day(), 2, 10, QLatin1Char('0'));
}

QString downloadExtension(const PatientImage& medium, const QByteArray& bytes) {
  // The path's extension takes precedence over the content, the content's leading bytes over the
  // kind. The last line is reached only when neither gave an answer.
  const QString fromPath = pathExtension(lowerPath(medium));
  if (!fromPath.isEmpty()) return fromPath;
  if (containsPdfHeader(bytes)) return QStringLiteral("pdf");
  if (bytes.startsWith(QByteArray("\x89\x50\x4E\x47", 4))) return QStringLiteral("png");
  if (bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3))) return QStringLiteral("jpg");
  return isVideo(medium) ? QStringLiteral("mp4") : QStringLiteral("jpg");
}

namespace {

// The integer of a value or of its text form; none otherwise.
std::optional<qint64> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_unsigned()) return qint64(value.get<quint64>());
  if (value.is_string()) {
    bool ok = false;
    // Text such as " 12 " gives 12; "12a" leaves ok false and falls through to none.
    const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

bool isTrue(const Json& data, const char* key) {
  // The key has to be checked before the const lookup, which is undefined for a missing key. Only
  // a real boolean counts, not 1 or "true".
  return data.contains(key) && data[key].is_boolean() && data[key].get<bool>();
}

}  // namespace

MediaEmailOutcome parseMediaEmailOutcome(const Json& data) {
  if (!data.is_object()) return MediaEmailOutcome::failed;
  // A reason to skip the message names what happened, whatever else the
  // answer says.
  if (data.contains("skipped") && data["skipped"].is_string()) {
    const std::string skipped = data["skipped"].get<std::string>();
    // An unknown reason matches none of these and falls through to the checks of sent and held.
    if (skipped == "no_email") return MediaEmailOutcome::noEmail;
    if (skipped == "too_large") return MediaEmailOutcome::tooLarge;
    if (skipped == "messaging_disabled") return MediaEmailOutcome::messagingDisabled;
  }
  const qint64 sent = data.contains("sent") ? integerOf(data["sent"]).value_or(0) : 0;
  const bool ok = isTrue(data, "ok");
  // A sent count above zero outranks held. With ok true, sent 0 and held true the outcome is held;
  // with ok missing or false it is failed, whatever sent says.
  if (ok && sent > 0) return MediaEmailOutcome::sent;
  if (ok && isTrue(data, "held")) return MediaEmailOutcome::held;
  return MediaEmailOutcome::failed;
}

std::optional<qint64> parseSentEmailId(const Json& data) {
  if (!data.is_object() || !data.contains("sent_email_id")) return std::nullopt;
  // A null or non-numeric id also ends as nullopt, through integerOf.
  return integerOf(data["sent_email_id"]);
}

QString mediaEmailOutcomeText(MediaEmailOutcome outcome, const QString& word) {
  switch (outcome) {
    case MediaEmailOutcome::sent:
      return word + QStringLiteral(" versendet.");
    case MediaEmailOutcome::held:
      return QStringLiteral("Die E-Mail liegt unter Nachrichten › Freigabe bereit.");
    case MediaEmailOutcome::noEmail:
      return QStringLiteral("Patient hat keine E-Mail-Adresse.");
    case MediaEmailOutcome::tooLarge:
      return word + QStringLiteral(" ist zu groß für eine E-Mail — bitte herunterladen.");
    case MediaEmailOutcome::messagingDisabled:
      return QStringLiteral("Nachrichten sind für die Praxis abgeschaltet.");
    case MediaEmailOutcome::failed:
      // Leaves the switch for the closing text, which thereby also covers a value outside the
      // listed cases.
      break;
  }
  return word + QStringLiteral(" konnte nicht versendet werden.");
}

QList<PatientImage> viewableMedia(const QList<PatientImage>& media) {
  QList<PatientImage> out;
  for (const PatientImage& medium : media)
    if (isVideo(medium) || !isDocument(medium)) out << medium;
  return out;
}

int viewerStartIndex(const QList<PatientImage>& viewable, std::optional<qint64> id) {
  // No id, an unknown id and an empty list all give 0, so the caller has to check that the list
  // has entries before using the index.
  if (!id) return 0;
  for (int i = 0; i < viewable.size(); ++i)
    if (viewable[i].id == id) return i;
  return 0;
}

QSet<qint64> prunedMediaIds(const QList<PatientImage>& answer, const QList<PatientImage>& localRows) {
  // An answer that reaches the limit may be cut short, and a row missing from it may still exist,
  // so nothing is pruned.
  if (answer.size() >= kMediaFetchLimit) return {};
  QSet<qint64> kept;
  for (const PatientImage& row : answer)
    if (row.id) kept.insert(*row.id);
  QSet<qint64> pruned;
  // With ids 1 and 3 in the answer and 1, 2 and 3 held locally, only 2 is pruned. Local rows
  // without an id are passed over.
  for (const PatientImage& row : localRows)
    if (row.id && !kept.contains(*row.id)) pruned.insert(*row.id);
  return pruned;
}

}  // namespace tolvane::records
