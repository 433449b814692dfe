/*
 * Turns a device record into what its row shows and offers, and words the dialogs around signing
 * out and removing. The functions keep no state: the current time, this device's key and the
 * caller's right to manage come in as arguments. The second line is built on the title, so that
 * the platform is not repeated, and the row actions follow the same two sign-out fields that
 * decide the status.
 */
#include "practice/DeviceRules.h"

#include "access/profile/ProfileRules.h"

#include <algorithm>

namespace tolvane::practice {

namespace {
// 30 × 24 × 3600 × 1,000,000 = 2,592,000,000,000 microseconds. The first factor is a qint64
// because the product does not fit into 32 bits.
constexpr qint64 kInactiveAfterUs = qint64(30) * 24 * 3600 * 1000000;

QString quoted(const QString& title) { return QStringLiteral("„") + title + QLatin1Char('"'); }
}  // namespace

// The order of the tests decides: a device with both sign-out fields set reads as signed out, and
// a pending request wins over long inactivity.
DeviceStatus deviceStatus(const access::OfficeDevice& device, const DateTime& now) {
  if (device.signOutAt)
    return {QStringLiteral("Abgemeldet"), QColor(0, 142, 168),
            QStringLiteral("Das Gerät ist abgemeldet — beim nächsten Login meldet es sich wieder an.")};
  if (device.signOutRequestedAt)
    return {QStringLiteral("Abmeldung läuft"), QColor(195, 74, 54),
            QStringLiteral("Die Fernabmeldung ist angefordert. Das Gerät führt sie aus, sobald es online ist.")};
  // The comparison is strict, so a device seen exactly 30 days ago is still active. A last
  // activity later than `now` gives a negative difference and counts as active too.
  if (now.microsecondsSinceEpoch() - device.lastSeenAt.microsecondsSinceEpoch() > kInactiveAfterUs)
    return {QStringLiteral("Inaktiv"), QColor(0, 142, 168), QStringLiteral("Seit über 30 Tagen nicht mehr gesehen.")};
  return {QStringLiteral("Aktiv"), QColor(49, 136, 67), QStringLiteral("Das Gerät ist eingeloggt und meldet sich regelmäßig.")};
}

QString deviceTitle(const access::OfficeDevice& device) {
  const QString name = device.deviceName.trimmed();
  if (name.isEmpty()) return device.platform;
  // "Empfang" on "Windows" becomes "Empfang · Windows", while "windows-empfang" stays as it is.
  if (!device.platform.isEmpty() && !name.toLower().contains(device.platform.toLower()))
    return name + QStringLiteral(" · ") + device.platform;
  return name;
}

QString deviceSecondLine(const access::OfficeDevice& device, const QString& thisDeviceKey) {
  const QString title = deviceTitle(device);
  // A part is added only when it has content, so the join leaves no stray separators.
  // `holdsPracticeKey` has three cases, and an unset one adds nothing.
  QStringList parts;
  // This test minds the case where deviceTitle does not: the name "ipad 3" on "iPad" stays "ipad
  // 3" as title, so "iPad" appears here.
  if (!device.platform.isEmpty() && !title.contains(device.platform)) parts << device.platform;
  const QString version = device.appVersion.trimmed();
  if (!version.isEmpty()) parts << QStringLiteral("Version ") + version;
  // The empty check keeps an unknown own key from matching a device whose key is empty as well.
  if (!thisDeviceKey.isEmpty() && device.deviceKey == thisDeviceKey) parts << QStringLiteral("dieses Gerät");
  // The device's own word in its heartbeat, which the server cannot check:
  // shown as what the device says, not as a fact.
  if (device.holdsPracticeKey)
    parts << (*device.holdsPracticeKey ? QStringLiteral("laut Gerät mit Praxisschlüssel")
                                       : QStringLiteral("laut Gerät ohne Praxisschlüssel"));
  return parts.join(QStringLiteral(" · "));
}

QString deviceAccountLabel(const access::OfficeDevice& device, const QList<UserProfile>& users) {
  // The first profile with the device's uuid ends the search, even when its e-mail is blank and
  // the display name has to serve.
  for (const UserProfile& u : users) {
    if (u.uuid != device.userUuid) continue;
    const QString email = u.email.trimmed();
    return email.isEmpty() ? access::userDisplayName(u) : email;
  }
  return QStringLiteral("Unbekanntes Konto");
}

QString deviceLastSeenText(const access::OfficeDevice& device) {
  // Converted first, so that day and hour are those of the viewer's time zone.
  const DateTime t = device.lastSeenAt.toLocal();
  return QStringLiteral("%1.%2.%3 %4:%5")
      .arg(t.day(), 2, 10, QLatin1Char('0'))
      .arg(t.month(), 2, 10, QLatin1Char('0'))
      .arg(t.year(), 4, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

DeviceRowActions deviceRowActions(const access::OfficeDevice& device, const QString& thisDeviceKey, bool mayManage) {
  DeviceRowActions a;
  const bool other = device.deviceKey != thisDeviceKey;
  a.remove = mayManage && other;
  // Built on `remove`, so it needs the same right and another device. A device with a pending
  // request can thus still be removed, but not signed out a second time.
  a.signOut = a.remove && !device.signOutAt && !device.signOutRequestedAt;
  return a;
}

QList<access::OfficeDevice> devicesNewestFirst(QList<access::OfficeDevice> devices) {
  // The stable sort keeps devices with equal times in their incoming order, so their rows do not
  // swap places. It works on the by-value parameter and not on the caller's list.
  std::stable_sort(devices.begin(), devices.end(), [](const access::OfficeDevice& a, const access::OfficeDevice& b) {
    return a.lastSeenAt.isAfter(b.lastSeenAt);
  });
  return devices;
}

QString signOutDialogText(const QString& title) {
  return quoted(title) +
         QStringLiteral(" wird abgemeldet, sobald es online ist — auch ein verlorenes oder gestohlenes Gerät. Alle dort "
                        "gespeicherten Praxisdaten (Patienten, Termine, Rezepte) werden vom Gerät gelöscht, es landet "
                        "auf dem Login. Mit dem Praxis-Login lässt es sich wieder anmelden.");
}

QString removeDialogText(const QString& title) {
  return quoted(title) +
         QStringLiteral(" verschwindet aus der Liste. Läuft die App dort noch, meldet sie sich beim nächsten Start "
                        "wieder an — zuerst abmelden, wenn das Gerät nicht mehr genutzt werden soll.");
}

QString signOutRequestedText(const QString& title, bool sessionsRevoked) {
  // With revoked sessions the sign-out is told as done and only the deletion of the data waits for
  // the device; otherwise the sign-out itself is still to come.
  return quoted(title) + (sessionsRevoked ? QStringLiteral(" ist abgemeldet. Die Praxisdaten werden dort gelöscht, sobald "
                                                           "das Gerät online ist.")
                                          : QStringLiteral(" wird abgemeldet, sobald es online ist."));
}

}  // namespace tolvane::practice
