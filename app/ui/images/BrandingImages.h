#pragma once
// Pictures of people (users, therapists) in the public storage bucket
// "branding", in the practice's folder: the shared upload, and the removal
// of a replaced or removed picture (its public address would stay
// reachable otherwise). Nothing here throws to its caller. UI thread only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::ui {

inline const QString kBrandingBucket = QStringLiteral("branding");

// Where the pictures go: the backend and the practice (none: no practice known).
struct BrandingStore {
  QPointer<BackendClient> client;
  std::optional<qint64> officeId;
};

// The picture prepared (frame trimmed, large or unknown files scaled to a
// JPEG, the extension checked), stored under the practice's folder with a
// new name (after `namePrefix`, a fixed text of the caller such as
// "office/invoice_logo_"), and the address a row keeps for it (without the
// backend's host and port, which change: storedObjectAddress); none when it
// is no picture or the upload failed (both logged).
QCoro::Task<std::optional<QString>> uploadBrandingImage(BrandingStore store, QByteArray bytes, QString extension,
                                                        QString namePrefix = {});

// The object path ("<office>/<name>") of an address of the practice's
// branding folder on the backend at `backendBase`, matched by its storage
// path: kept without host, or with the host under any earlier port of the
// embedded backend (storageAddressOnBackend); none for any other address.
std::optional<QString> brandingObjectPath(const QString& url, const QUrl& backendBase, qint64 officeId);

// Deletes the picture behind the address when it lies in the practice's
// folder; a failure is only logged. True when an object was deleted.
QCoro::Task<bool> deleteBrandingImage(BrandingStore store, QString url);

}  // namespace tolvane::ui
