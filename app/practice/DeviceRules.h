#pragma once
// The decisions of the devices tab as pure functions: a device's status,
// title, second line and account, which actions its row offers, the
// columns a width shows, and the texts of the two dialogs and the toast.

#include "access/device/DeviceSessionService.h"
#include "core/DateTime.h"
#include "model/Accounts.h"

#include <QColor>
#include <QList>
#include <QString>

namespace tolvane::practice {

struct DeviceStatus {
  QString label;
  QColor colour;
  QString explanation;
};
// Signed out, sign-out requested, unseen for more than 30 days, else active.
DeviceStatus deviceStatus(const access::OfficeDevice& device, const DateTime& now);

// The trimmed name, with " · " and the platform when the name does not
// contain it (ignoring case); the platform for an empty name.
QString deviceTitle(const access::OfficeDevice& device);
// The platform when the title does not contain it (with case), "Version …",
// "dieses Gerät", joined with " · ".
QString deviceSecondLine(const access::OfficeDevice& device, const QString& thisDeviceKey);
// The account's e-mail, else its display name; "Unbekanntes Konto" when no profile matches.
QString deviceAccountLabel(const access::OfficeDevice& device, const QList<UserProfile>& users);
// "dd.MM.yyyy HH:mm" of the last activity.
QString deviceLastSeenText(const access::OfficeDevice& device);

struct DeviceRowActions {
  bool signOut = false;
  bool remove = false;
};
// Only administrators, never for this device; sign-out only while neither
// sign-out field is set.
DeviceRowActions deviceRowActions(const access::OfficeDevice& device, const QString& thisDeviceKey, bool mayManage);

// Newest `lastSeenAt` first.
QList<access::OfficeDevice> devicesNewestFirst(QList<access::OfficeDevice> devices);

QString signOutDialogText(const QString& title);
QString removeDialogText(const QString& title);
QString signOutRequestedText(const QString& title, bool sessionsRevoked);

}  // namespace tolvane::practice
