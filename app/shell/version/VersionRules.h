#pragma once
// The version rules of the update notices: the comparison that decides
// "update required" and "update available" (three dotted parts), the
// release-note comparison (every part, a "+" build suffix dropped), the
// day text of the once-a-day dialog, and the release notes between two
// versions. Pure functions; the release-note table is read once from
// assets/data/release_notes.json.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane::shell {

// True when `current` is below `other`: the first three parts at ".",
// each trimmed and read as a whole number (0 when it is none or missing).
bool isVersionOlder(const QString& current, const QString& other);

// Negative, zero or positive as `a` is older, equal or newer: cut at the
// first "+", every part compared, a missing part counting 0.
int compareVersions(const QString& a, const QString& b);

// "yyyy-MM-dd" of the local date.
QString dayKey(const QDate& date);

// "update_news_" + version.
QString whatsNewHintId(const QString& version);

struct ReleaseNoteArea {
  QString title;
  QStringList items;
  QStringList moreItems;
  bool operator==(const ReleaseNoteArea&) const = default;
};

struct ReleaseNote {
  QString version;
  QList<ReleaseNoteArea> areas;
};

// The table, newest release first (empty when the file cannot be read;
// one log line then).
const QList<ReleaseNote>& releaseNotes();
// Reads a table file of the form [{"version", "areas": [{"title", "items",
// "moreItems"}]}]; throws std::runtime_error when it is not one.
QList<ReleaseNote> loadReleaseNotes(const QString& file);

// The notes of every version newer than `from` and not newer than `to`,
// merged by area title in the order of first appearance, newest version
// first; areas without texts are left out. The full form (itemsOnly
// false) lists an area's moreItems before its items.
QList<ReleaseNoteArea> releaseNotesSince(const QList<ReleaseNote>& table, bool itemsOnly, const QString& from,
                                         const QString& to);
QList<ReleaseNoteArea> releaseNotesSince(bool itemsOnly, const QString& from, const QString& to);

// What the what's-new dialog lists: nothing when `lastSeen` is missing,
// blank or not older than `running`; else the full notes since it.
QList<ReleaseNoteArea> releaseNotesForDialog(const QList<ReleaseNote>& table, const QString& running,
                                             const QString& lastSeen);

}  // namespace tolvane::shell
