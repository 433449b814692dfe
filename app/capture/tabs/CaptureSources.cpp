/*
 * Holds the stateless rules for capture sources: their stored names, their labels, the offered
 * list, the starting tab and the preference key for the last used source. captureSourceFromName
 * reads back what captureSourceName wrote. initialCaptureTab returns a position in the list it is
 * given, so that must be the list the tabs are built from.
 */
#include "capture/tabs/CaptureSources.h"

namespace tolvane::capture {

QString captureSourceName(CaptureSource source) {
  switch (source) {
    case CaptureSource::camera:
      return QStringLiteral("camera");
    case CaptureSource::scanner:
      return QStringLiteral("scanner");
    case CaptureSource::card:
      return QStringLiteral("card");
    case CaptureSource::upload:
      return QStringLiteral("upload");
  }
  return {};
}

// Compares against captureSourceName, so the spelling lives in one place; the match is
// case-sensitive. A new source must join this list too, or its stored name reads back as nothing.
std::optional<CaptureSource> captureSourceFromName(const QString& name) {
  for (CaptureSource s : {CaptureSource::camera, CaptureSource::scanner, CaptureSource::card, CaptureSource::upload})
    if (captureSourceName(s) == name) return s;
  return std::nullopt;
}

QString captureSourceLabel(CaptureSource source) {
  switch (source) {
    case CaptureSource::camera:
      return QStringLiteral("Fotografieren");
    case CaptureSource::scanner:
      return QStringLiteral("Scannen");
    case CaptureSource::card:
      return QStringLiteral("Karte");
    case CaptureSource::upload:
      return QStringLiteral("Hochladen");
  }
  return {};
}

QList<CaptureSource> captureSourcesFor(bool hasCardCallback, bool hasPickFile, bool allowUpload) {
  QList<CaptureSource> sources{CaptureSource::camera, CaptureSource::scanner};
  if (hasCardCallback) sources.append(CaptureSource::card);
  if (hasPickFile || allowUpload) sources.append(CaptureSource::upload);
  return sources;
}

int initialCaptureTab(const QList<CaptureSource>& sources, bool hasCamera, std::optional<CaptureSource> preferred,
                      const std::optional<QString>& lastSource) {
  if (preferred && sources.contains(*preferred)) return int(sources.indexOf(*preferred));
  // A missing camera outranks the remembered source: for camera, scanner, upload with "upload"
  // remembered, the result is 1 without a camera and 2 with one.
  if (!hasCamera && sources.contains(CaptureSource::scanner)) return int(sources.indexOf(CaptureSource::scanner));
  if (lastSource)
    if (const auto last = captureSourceFromName(*lastSource); last && sources.contains(*last))
      return int(sources.indexOf(*last));
  return 0;
}

// The first id present wins: therapist 7 with local user 3 gives the suffix "_t7".
QString captureTabsLastSourceKey(const std::optional<CaptureAccessIds>& access) {
  const QString plain = QString::fromLatin1(kCaptureTabsLastSourceKey);
  if (!access) return plain;
  if (access->therapistId) return plain + QStringLiteral("_t") + QString::number(*access->therapistId);
  if (access->localUserId) return plain + QStringLiteral("_u") + QString::number(*access->localUserId);
  if (access->profileId) return plain + QStringLiteral("_u") + QString::number(*access->profileId);
  return plain;
}

}  // namespace tolvane::capture
