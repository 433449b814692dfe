#pragma once
// Which capture sources a capture screen offers, which tab opens first and
// under which preference key the last used source is kept. Pure rules; the
// tabs widget (CaptureSourceTabs.h) follows them.

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::capture {

enum class CaptureSource { camera, scanner, card, upload };

// The stored value name: "camera", "scanner", "card", "upload".
QString captureSourceName(CaptureSource source);
std::optional<CaptureSource> captureSourceFromName(const QString& name);
// "Fotografieren", "Scannen", "Karte", "Hochladen".
QString captureSourceLabel(CaptureSource source);

// Camera and scanner always; the card with a card callback; the upload with
// an own file pick or when uploads are allowed.
QList<CaptureSource> captureSourcesFor(bool hasCardCallback, bool hasPickFile, bool allowUpload);

// The index of the first tab: the preferred source when offered, the
// scanner without a camera, the last used one (by name) when offered, else
// the first.
int initialCaptureTab(const QList<CaptureSource>& sources, bool hasCamera,
                      std::optional<CaptureSource> preferred, const std::optional<QString>& lastSource);

inline constexpr const char* kCaptureTabsLastSourceKey = "capture_tabs_last_source";

// Who is at the device, as far as the key needs it.
struct CaptureAccessIds {
  std::optional<qint64> therapistId;
  std::optional<qint64> localUserId;
  std::optional<qint64> profileId;
};
// "capture_tabs_last_source_t<therapist>", else "_u<local user>", else
// "_u<profile>", else the plain key.
QString captureTabsLastSourceKey(const std::optional<CaptureAccessIds>& access);

inline constexpr const char* kCapturePrivacyNotice =
    "Es dürfen nur Rezepte oder Dokumente von Patienten gescannt werden, die den Datenschutzbestimmungen "
    "zugestimmt haben.";

}  // namespace tolvane::capture
