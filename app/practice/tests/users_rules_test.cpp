// The users table's rows, sort, initials, device counts and row actions,
// the devices tab's status, titles and accounts, and the refusal texts.
#include "practice/DeviceRules.h"
#include "practice/UsersRules.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::practice;

namespace {

// The name parts default to absent, not empty, so a test that passes only an email leaves the
// profile without a name. unlockPinHash is never set here; a test that needs an existing PIN sets
// it on the result.
UserProfile userProfile(qint64 id, QString uuid, QString email, std::optional<QString> first = {},
                    std::optional<QString> last = {}, QString role = QStringLiteral("admin")) {
  UserProfile p;
  p.id = id;
  p.uuid = std::move(uuid);
  p.email = std::move(email);
  p.firstName = std::move(first);
  p.lastName = std::move(last);
  p.role = std::move(role);
  return p;
}

// The deleted flag is the only state beyond the name, because the table leaves deleted therapists
// out.
Therapist userTherapist(qint64 id, QString first, QString last, bool deleted = false) {
  Therapist t;
  t.id = id;
  t.firstName = std::move(first);
  t.lastName = std::move(last);
  t.deleted = deleted;
  return t;
}

// Leaves both sign-out times and the practice key report unset and gives each device the same
// fixed last-seen time. Tests change these fields on the returned value, so what a case depends on
// stands next to it.
access::OfficeDevice officeDevice(QString key, QString user, QString name = {}, QString platform = {}) {
  access::OfficeDevice d;
  d.deviceKey = std::move(key);
  d.userUuid = std::move(user);
  d.deviceName = std::move(name);
  d.platform = std::move(platform);
  d.lastSeenAt = DateTime::utc(2026, 12, 1, 9);
  return d;
}

// Reduces the rows to their names, so one comparison checks both which rows are present and their
// order.
QStringList entryNames(const QList<UserListEntry>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.name();
  return out;
}

TEST(UsersRows, UsersComeFirstThenTherapistsThatAreNotDeletedAndSortByNameOrRoleLabel) {
  // Neither sorted by name nor by role, so a sort that did nothing would fail the sorted cases.
  // The empty emails leave the first name as the only source of the row's name.
  const QList<UserProfile> users = {userProfile(1, "u1", "", QStringLiteral("zora"), {}, "receptionist"),
                                    userProfile(2, "u2", "", QStringLiteral("Anna"), {}, "admin")};
  // The deleted therapist "Gone Away" appears in no expected list, whatever the sort.
  const QList<Therapist> therapists = {userTherapist(7, "Bert", "Bach"), userTherapist(8, "Gone", "Away", true)};
  struct Case {
    UsersSortColumn column;
    bool ascending;
    QStringList expected;
  };
  // Without a sort column the direction has no effect: ascending is false in the first case, yet
  // the rows keep their input order, users before therapists. Once a column is chosen, users and
  // therapists mix, as "Bert Bach" between "Anna" and "zora" shows.
  for (const Case& c : {Case{UsersSortColumn::none, false, {"zora", "Anna", "Bert Bach"}},
                        Case{UsersSortColumn::name, true, {"Anna", "Bert Bach", "zora"}},
                        Case{UsersSortColumn::name, false, {"zora", "Bert Bach", "Anna"}},
                        // "Admin" < "Empfang" < "Therapeut"
                        Case{UsersSortColumn::role, true, {"Anna", "zora", "Bert Bach"}},
                        Case{UsersSortColumn::role, false, {"Bert Bach", "zora", "Anna"}}}) {
    EXPECT_EQ(entryNames(usersTableRows(users, therapists, c.column, c.ascending)), c.expected)
        << int(c.column) << c.ascending;
  }
}

TEST(UsersRows, InitialsSplitAtSeparatorsAndTherapistsKeepTheirFirstCharacter) {
  struct Case {
    UserProfile p;
    const char* initials;
  };
  // An email counts only up to the "@": "anna.schulz" splits at the dot into two parts and gives
  // "AS". With neither name nor email the fallback word supplies the letter, while a name made of
  // separators alone leaves no part and gives "?". "jan-ole mei" has three parts, of which the
  // first two count, so the surname's letter is dropped.
  for (const Case& c : {Case{userProfile(1, "a", "anna.schulz@praxis.test"), "AS"},
                        Case{userProfile(2, "b", "", QStringLiteral("Empfang")), "E"},
                        Case{userProfile(3, "c", ""), "B"},  // "Benutzer"
                        Case{userProfile(4, "d", "", QStringLiteral("_.")), "?"},
                        Case{userProfile(5, "e", "", QStringLiteral("jan-ole"), QStringLiteral("mei")), "JO"}}) {
    EXPECT_EQ(userInitials(c.p), QString::fromUtf8(c.initials)) << c.p.email.toStdString();
  }
  // Unlike a user's initials, a therapist's are one character in its original case: "lea Lind"
  // gives "l", not "LL". An empty name still yields "?", so the result is not blank.
  EXPECT_EQ((UserListEntry{std::nullopt, userTherapist(1, "lea", "Lind")}).initials(), QStringLiteral("l"));
  EXPECT_EQ((UserListEntry{std::nullopt, userTherapist(1, "", "")}).initials(), QStringLiteral("?"));
}

TEST(UsersRows, AccessTextsAndTheDeviceCountOfSignedInDevices) {
  // The blanks around the address are deliberate input: the access text is expected without them.
  const UserListEntry account{userProfile(1, "u1", " anna@praxis.test "), std::nullopt};
  // An empty email marks an account that can be unlocked only by PIN, which gets its own text
  // instead of a blank line.
  const UserListEntry local{userProfile(2, "u2", ""), std::nullopt};
  const UserListEntry person{std::nullopt, userTherapist(3, "Bert", "Bach")};
  EXPECT_EQ(account.accessText(), QStringLiteral("anna@praxis.test"));
  EXPECT_EQ(local.accessText(), QStringLiteral("Kein Zugang — Anmeldung nur per PIN"));
  EXPECT_EQ(person.accessText(), QStringLiteral("Anmeldung am Sperrbildschirm"));

  // This device belongs to u1 but has a sign-out time, so it must not count. Of the three devices
  // only k1 remains for u1, since k3 belongs to u9.
  access::OfficeDevice gone = officeDevice("k2", "u1");
  gone.signOutAt = DateTime::utc(2026, 12, 2);
  const QList<access::OfficeDevice> devices = {officeDevice("k1", "u1"), gone, officeDevice("k3", "u9")};
  EXPECT_EQ(countUserDevices(devices, QStringLiteral("u1")), 1);
  // A row without an account has no uuid to match, so its count is 0.
  EXPECT_EQ(countUserDevices(devices, std::nullopt), 0);
  EXPECT_EQ(account.accessText() + deviceCountSuffix(countUserDevices(devices, QStringLiteral("u1"))),
            QStringLiteral("anna@praxis.test · 1 Gerät"));
  // One device takes the singular "Gerät" and two take the plural. Zero gives an empty string, so
  // the suffix can be appended without checking the count first.
  EXPECT_EQ(deviceCountSuffix(2), QStringLiteral(" · 2 Geräte"));
  EXPECT_EQ(deviceCountSuffix(0), QString());
}

TEST(UsersRows, TheRoleChipAndDeleteAreForOtherAccountsAndPinButtonsAreHiddenInTheDemoPractice) {
  // The stored hash is what turns the button from "PIN vergeben" into "PIN ändern" and allows
  // revealing; the other entries have none.
  UserProfile withPin = userProfile(2, "other", "b@praxis.test");
  withPin.unlockPinHash = QStringLiteral("hash");
  const UserListEntry own{userProfile(1, "me", "a@praxis.test"), std::nullopt};
  const UserListEntry other{withPin, std::nullopt};
  const UserListEntry person{std::nullopt, userTherapist(3, "Bert", "Bach")};
  const auto me = std::optional<QString>(QStringLiteral("me"));
  struct Case {
    // Points at the entries above, which outlive the loop.
    const UserListEntry* entry;
    bool admin, demo, canManage;
    std::optional<QString> pin;
    bool reveal;
  };
  // Admins manage other accounts but not their own, and a therapist row has no account to manage
  // although it can still be given a PIN. The demo practice removes the PIN button and the reveal
  // but leaves canManage true. Without admin rights all three are off, even though this entry has
  // a PIN.
  for (const Case& c : {Case{&own, true, false, false, QStringLiteral("PIN vergeben"), false},
                        Case{&other, true, false, true, QStringLiteral("PIN ändern"), true},
                        Case{&other, true, true, true, std::nullopt, false},
                        Case{&other, false, false, false, std::nullopt, false},
                        Case{&person, true, false, false, QStringLiteral("PIN vergeben"), false}}) {
    const UserRowActions a = userRowActions(*c.entry, c.admin, c.demo, me);
    EXPECT_EQ(a.canManage, c.canManage) << c.entry->name().toStdString() << c.admin << c.demo;
    EXPECT_EQ(a.pinButton, c.pin) << c.entry->name().toStdString() << c.admin << c.demo;
    EXPECT_EQ(a.revealPin, c.reveal) << c.entry->name().toStdString() << c.admin << c.demo;
  }
}

TEST(UsersTexts, RefusalsOfDeletingAndInvitingReadTheErrorCode) {
  EXPECT_EQ(deleteUserErrorText(Json{{"error", "self_delete_forbidden"}}),
            QStringLiteral("Du kannst deinen eigenen Benutzer nicht löschen."));
  EXPECT_EQ(deleteUserErrorText(Json{{"error", "admin_required"}}), QStringLiteral("Nur Admins können Benutzer löschen."));
  // The code is read from the "error" field of an object. A bare string gets the general text even
  // when it spells a known code.
  EXPECT_EQ(deleteUserErrorText(Json("admin_required")), QStringLiteral("Benutzer konnte nicht gelöscht werden."));
  EXPECT_EQ(inviteErrorText(Json{{"error", "already_member"}}),
            QStringLiteral("Diese E-Mail gehört bereits zu einem Benutzer dieser Praxis."));
  EXPECT_EQ(inviteErrorText(Json{{"error", "email_in_use"}}),
            QStringLiteral("Diese E-Mail wird bereits in einer anderen Praxis verwendet."));
  // An unknown code gives no text at all, so a caller has to handle the empty optional.
  EXPECT_EQ(inviteErrorText(Json{{"error", "other"}}), std::nullopt);
  // Blanks alone count as no input and get a different text from an address without "@". No value
  // means the address is accepted, and blanks around it are no reason to refuse it.
  EXPECT_EQ(invitationAddressRefusal(QStringLiteral("   ")), QStringLiteral("Bitte eine E-Mail eingeben."));
  EXPECT_EQ(invitationAddressRefusal(QStringLiteral("kein-at")), QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben."));
  EXPECT_EQ(invitationAddressRefusal(QStringLiteral(" neu@praxis.test ")), std::nullopt);
}

TEST(DeviceRows, StatusFollowsTheOrderSignedOutRequestedInactiveActive) {
  const DateTime now = DateTime::utc(2026, 12, 31, 9);
  access::OfficeDevice old = officeDevice("k", "u");
  // The limit is 30 days, or 2,592,000 seconds. One second more is inactive, while exactly 30
  // days, as in the next device, is still active.
  old.lastSeenAt = now.addSeconds(-(30 * 86400 + 1));
  access::OfficeDevice exact = officeDevice("k", "u");
  exact.lastSeenAt = now.addSeconds(-30 * 86400);
  // Copied from the inactive device, so both conditions hold and the expected label proves that a
  // pending request outranks inactivity.
  access::OfficeDevice requested = old;
  requested.signOutRequestedAt = now;
  // Seen just now, with a sign-out both requested and done: the finished sign-out must win over
  // the other states.
  access::OfficeDevice fresh = officeDevice("k", "u");
  fresh.lastSeenAt = now;
  fresh.signOutRequestedAt = now;
  fresh.signOutAt = now;
  struct Case {
    access::OfficeDevice d;
    const char* label;
    QColor colour;
  };
  // Signed out and inactive share one colour, so the label has to be checked too.
  for (const Case& c : {Case{old, "Inaktiv", QColor(0, 142, 168)}, Case{exact, "Aktiv", QColor(49, 136, 67)},
                        Case{requested, "Abmeldung läuft", QColor(195, 74, 54)},
                        Case{fresh, "Abgemeldet", QColor(0, 142, 168)}}) {
    const DeviceStatus s = deviceStatus(c.d, now);
    EXPECT_EQ(s.label, QString::fromUtf8(c.label));
    EXPECT_EQ(s.colour, c.colour) << c.label;
  }
}

TEST(DeviceRows, TitleIgnoresCaseButTheSecondLineDoesNot) {
  // The title adds the platform only if the name does not already contain it, ignoring case, so
  // "windows-pc" stays as it is. The second line looks for the platform with case respected, so it
  // repeats "Windows" under "windows-pc" but not under "Windows-PC".
  access::OfficeDevice upper = officeDevice("k1", "u", QStringLiteral(" Windows-PC "), QStringLiteral("Windows"));
  upper.appVersion = QStringLiteral(" 2.4.1 ");
  const access::OfficeDevice lower = officeDevice("k2", "u", QStringLiteral("windows-pc"), QStringLiteral("Windows"));
  const access::OfficeDevice laptop = officeDevice("k3", "u", QStringLiteral("Laptop"), QStringLiteral("Linux"));
  const access::OfficeDevice unnamed = officeDevice("k4", "u", QStringLiteral("  "), QStringLiteral("Linux"));
  struct Case {
    const access::OfficeDevice* d;
    const char* title;
    const char* second;
  };
  // Only k1 is passed as the current device, so only the first row says "dieses Gerät". The blank
  // name falls back to the platform, which then is not repeated below.
  for (const Case& c : {Case{&upper, "Windows-PC", "Version 2.4.1 · dieses Gerät"},
                        Case{&lower, "windows-pc", "Windows"},
                        Case{&laptop, "Laptop · Linux", ""},
                        Case{&unnamed, "Linux", ""}}) {
    EXPECT_EQ(deviceTitle(*c.d), QString::fromUtf8(c.title));
    EXPECT_EQ(deviceSecondLine(*c.d, QStringLiteral("k1")), QString::fromUtf8(c.second)) << c.title;
  }
}

TEST(DeviceRows, TheSecondLineSaysWhetherTheDeviceReportsHoldingThePracticeKey) {
  access::OfficeDevice holding = officeDevice("k1", "u", QStringLiteral("Empfang"), QStringLiteral("Linux"));
  holding.holdsPracticeKey = true;
  access::OfficeDevice lacking = officeDevice("k2", "u", QStringLiteral("Laptop"), QStringLiteral("Linux"));
  lacking.holdsPracticeKey = false;
  // Never reported differs from reported as false: the line stays empty here instead of claiming
  // that the key is lacking.
  const access::OfficeDevice silent = officeDevice("k3", "u", QStringLiteral("Tablet"), QStringLiteral("Linux"));
  EXPECT_EQ(deviceSecondLine(holding, QStringLiteral("k1")), QStringLiteral("dieses Gerät · laut Gerät mit Praxisschlüssel"));
  EXPECT_EQ(deviceSecondLine(lacking, QStringLiteral("k1")), QStringLiteral("laut Gerät ohne Praxisschlüssel"));
  EXPECT_EQ(deviceSecondLine(silent, QStringLiteral("k1")), QString());
  const Json row{{"device_key", "k9"}, {"holds_practice_key", true}};
  EXPECT_EQ(access::OfficeDevice::fromJson(row).holdsPracticeKey, std::optional<bool>(true));
  // A missing field must stay unset, or rows without a report would read as devices without the
  // key.
  EXPECT_EQ(access::OfficeDevice::fromJson(Json{{"device_key", "k9"}}).holdsPracticeKey, std::nullopt);
}

TEST(DeviceRows, AccountLabelsAndActionsForAdminsOnOtherDevicesOnly) {
  // The label is the trimmed email, then the full name if there is no email. A uuid that matches
  // no user gets the "unknown account" text.
  const QList<UserProfile> users = {userProfile(1, "u1", " anna@praxis.test "),
                                    userProfile(2, "u2", "", QStringLiteral("Lena"), QStringLiteral("Lokal"))};
  EXPECT_EQ(deviceAccountLabel(officeDevice("k", "u1"), users), QStringLiteral("anna@praxis.test"));
  EXPECT_EQ(deviceAccountLabel(officeDevice("k", "u2"), users), QStringLiteral("Lena Lokal"));
  EXPECT_EQ(deviceAccountLabel(officeDevice("k", "u9"), users), QStringLiteral("Unbekanntes Konto"));

  // A pending request blocks a second sign-out, but the device can still be removed.
  access::OfficeDevice requested = officeDevice("k2", "u1");
  requested.signOutRequestedAt = DateTime::utc(2026, 12, 2);
  struct Case {
    access::OfficeDevice d;
    bool admin, signOut, remove;
  };
  // The device with the key "mine" is the current one and offers neither action, even to an admin.
  for (const Case& c : {Case{officeDevice("mine", "u1"), true, false, false}, Case{officeDevice("k2", "u1"), true, true, true},
                        Case{requested, true, false, true}, Case{officeDevice("k2", "u1"), false, false, false}}) {
    const DeviceRowActions a = deviceRowActions(c.d, QStringLiteral("mine"), c.admin);
    EXPECT_EQ(a.signOut, c.signOut) << c.d.deviceKey.toStdString() << c.admin;
    EXPECT_EQ(a.remove, c.remove) << c.d.deviceKey.toStdString() << c.admin;
  }
  // A request takes effect only when the device is next online, which is why it has a status of
  // its own until then.
  EXPECT_EQ(signOutRequestedText(QStringLiteral("Laptop"), false), QStringLiteral("„Laptop\" wird abgemeldet, sobald es online ist."));
}

}  // namespace
