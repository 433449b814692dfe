#pragma once
// The open-source licences the program carries: read from the licence list
// embedded at build time (":/licences/licences.json", the Debian copyright
// files of the linked packages and the fonts' licence files), grouped per
// package and loaded once per run.
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::shell {

// One licence file: the packages it covers (with their versions, parallel
// to the names, empty where unknown), the names of its licences and its
// paragraphs as readable text.
struct LicenceEntry {
  QStringList packages;
  QStringList paragraphs;
  QStringList licenceNames = {};
  QStringList versions = {};
};

// One package with the paragraph lists of every entry that names it, in
// the list's order, its version and the names of its licences.
struct PackageLicences {
  QString name;
  QList<QStringList> licences;
  QString version = {};
  QStringList licenceNames = {};
};

// A licence file made readable: a Debian machine-readable copyright file
// becomes paragraphs of text (copyright lines per group of files, then each
// licence's name and text, its lines joined into paragraphs) without its
// field names; any other text is split at blank lines. The licence names
// are those the file gives, or that its text names.
struct ReadableLicence {
  QStringList licenceNames;
  QStringList paragraphs;
};
ReadableLicence readableLicence(const QString& text);
using PackageLicenceList = QList<PackageLicences>;

// The entry for the project's own drawn pictures (logo, backgrounds),
// appended to the embedded list.
LicenceEntry ownArtworkLicence();

// Splits a licence text at blank lines; paragraphs keep their inner line
// breaks, blank ones are dropped.
QStringList licenceParagraphs(const QString& text);

// The entries of a licence list in its JSON form
// ([{"packages": [...], "versions": [...], "text": "..."}], versions
// optional), their texts made readable; throws on a malformed list.
QList<LicenceEntry> parseLicenceList(const QByteArray& json);

// Every package named by an entry, with the entries' paragraphs appended in
// order, sorted by name ignoring case.
PackageLicenceList groupLicenceEntries(const QList<LicenceEntry>& entries);

// Where the entries come from: the embedded list unless a test replaces it
// (an empty source restores it). The source throws on failure.
using LicenceSource = std::function<QList<LicenceEntry>()>;
void setLicenceSource(LicenceSource source);

// Reads and groups the entries; a failure logs "⚠️ Lizenzen nicht geladen: …"
// and gives none. Runs on any thread.
std::optional<PackageLicenceList> loadLicenceEntries();

// The run's load, started on first use and kept; a load that failed is
// dropped, so the next call loads again. UI thread only.
QFuture<std::optional<PackageLicenceList>> loadPackageLicences();
// Drops the kept load (tests, or a source that changed).
void forgetPackageLicences();

}  // namespace tolvane::shell
