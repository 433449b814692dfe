#include "shell/info/Licences.h"

#include "core/Log.h"
#include "ui/theme/OwnArtwork.h"

#include <QFile>

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <map>
#include <stdexcept>

namespace tolvane::shell {

namespace {

// Throws when the resource cannot be opened or parsed; loadLicenceEntries() catches both. The
// artwork entry goes in last, but its place in the final list comes from the sort in
// groupLicenceEntries().
QList<LicenceEntry> readEmbeddedList() {
  QFile file(QStringLiteral(":/licences/licences.json"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Lizenzliste fehlt im Programm");
  QList<LicenceEntry> entries = parseLicenceList(file.readAll());
  entries << ownArtworkLicence();
  return entries;
}

// The source is written by setLicenceSource() and read by a load on a pool thread, so each access
// holds the mutex.
struct SourceSlot {
  QMutex mutex;
  LicenceSource source;
};
SourceSlot& sourceSlot() {
  static SourceSlot slot;
  return slot;
}

// The outer optional says whether a load is kept at all, the inner one whether that load
// succeeded. No lock guards it, so it must stay on one thread.
std::optional<QFuture<std::optional<PackageLicenceList>>>& memo() {
  static std::optional<QFuture<std::optional<PackageLicenceList>>> held;
  return held;
}

// One field of a machine-readable copyright file: its name, the value on
// its own line and the continuation lines (trimmed, "." for a blank line).
struct CopyrightField {
  QString name;
  QString value;
  QStringList more;
};
using CopyrightStanza = QList<CopyrightField>;

// The first non-blank line alone decides: it must start with "Format:" and mention one of the two
// format markers. A "Format:" line further down does not count, and a text of blank lines is
// plain.
bool isMachineReadable(const QStringList& lines) {
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    return line.startsWith(QLatin1String("Format:")) &&
           (line.contains(QLatin1String("copyright-format")) || line.contains(QLatin1String("dep5")));
  }
  return false;
}

// Blank lines end a stanza, and runs of them add no empty ones. "Files: *" becomes the name
// "Files" with the value "*", and an indented line below it goes to that field's continuation
// lines.
QList<CopyrightStanza> copyrightStanzas(const QStringList& lines) {
  QList<CopyrightStanza> stanzas;
  CopyrightStanza current;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) {
      if (!current.isEmpty()) stanzas << current;
      current.clear();
    } else if (line.startsWith(QLatin1Char('#'))) {
      // A comment line is skipped without closing the stanza, so the fields around it stay
      // together.
      continue;
    } else if (line.front().isSpace()) {
      if (!current.isEmpty()) current.last().more << line.trimmed();
    } else {
      const qsizetype colon = line.indexOf(QLatin1Char(':'));
      // An unindented line without a field name before a colon is kept as a continuation of the
      // field above rather than lost; with no field above, it is dropped.
      if (colon <= 0) {
        if (!current.isEmpty()) current.last().more << line.trimmed();
        continue;
      }
      current << CopyrightField{line.left(colon).trimmed(), line.mid(colon + 1).trimmed(), {}};
    }
  }
  // The last stanza usually has no blank line after it, so it is added here.
  if (!current.isEmpty()) stanzas << current;
  return stanzas;
}

// The result points into the stanza and is valid only as long as that stanza is. Of several fields
// with the same name the first one wins.
const CopyrightField* fieldOf(const CopyrightStanza& stanza, QLatin1String name) {
  for (const CopyrightField& field : stanza)
    if (field.name.compare(name, Qt::CaseInsensitive) == 0) return &field;
  return nullptr;
}

// Continuation lines as paragraphs: "." separates, lines are joined.
QStringList flowed(const QStringList& lines) {
  QStringList paragraphs;
  QStringList current;
  for (const QString& line : lines) {
    if (line == QLatin1String(".") || line.isEmpty()) {
      if (!current.isEmpty()) paragraphs << current.join(QLatin1Char(' '));
      current.clear();
    } else {
      current << line;
    }
  }
  // Text that does not end in a separator leaves its last paragraph open; without this line it
  // would be lost.
  if (!current.isEmpty()) paragraphs << current.join(QLatin1Char(' '));
  return paragraphs;
}

// The field's own value comes first, if it has one, then its continuation lines. The "." markers
// are left out, as they carry no text.
QStringList valueLines(const CopyrightField& field) {
  QStringList lines;
  if (!field.value.isEmpty()) lines << field.value;
  for (const QString& line : field.more)
    if (line != QLatin1String(".")) lines << line;
  return lines;
}

QString copyrightLine(const QString& holder) {
  static const QRegularExpression marked(QStringLiteral("^(©|\\(c\\)|copyright)"),
                                         QRegularExpression::CaseInsensitiveOption);
  return marked.match(holder).hasMatch() ? holder : QStringLiteral("© ") + holder;
}

ReadableLicence readableCopyrightFile(const QStringList& lines) {
  ReadableLicence out;
  QStringList standaloneNames;
  // The order of the tests matters, because header and file stanzas may carry a License field too.
  // Testing for License first would treat both as standalone licence texts.
  for (const CopyrightStanza& stanza : copyrightStanzas(lines)) {
    const CopyrightField* files = fieldOf(stanza, QLatin1String("Files"));
    const CopyrightField* licence = fieldOf(stanza, QLatin1String("License"));
    const CopyrightField* comment = fieldOf(stanza, QLatin1String("Comment"));
    if (fieldOf(stanza, QLatin1String("Format"))) {
      if (const CopyrightField* name = fieldOf(stanza, QLatin1String("Upstream-Name")))
        out.paragraphs << name->value;
      if (const CopyrightField* source = fieldOf(stanza, QLatin1String("Source")))
        out.paragraphs << QStringLiteral("Quelle: ") + valueLines(*source).join(QLatin1Char(' '));
      if (const CopyrightField* disclaimer = fieldOf(stanza, QLatin1String("Disclaimer")))
        out.paragraphs << flowed(valueLines(*disclaimer));
      if (comment) out.paragraphs << flowed(valueLines(*comment));
      if (licence) {
        out.paragraphs << licence->value;
        out.paragraphs << flowed(licence->more);
      }
      continue;
    }
    if (files) {
      QStringList block;
      block << QStringLiteral("Dateien: ") + valueLines(*files).join(QLatin1Char(' '));
      if (const CopyrightField* copyright = fieldOf(stanza, QLatin1String("Copyright")))
        for (const QString& holder : valueLines(*copyright)) block << copyrightLine(holder);
      if (licence && !licence->value.isEmpty()) {
        block << QStringLiteral("Lizenz: ") + licence->value;
        if (!out.licenceNames.contains(licence->value)) out.licenceNames << licence->value;
      }
      out.paragraphs << block.join(QLatin1Char('\n'));
      if (licence) out.paragraphs << flowed(licence->more);
      if (comment) out.paragraphs << flowed(valueLines(*comment));
      continue;
    }
    if (licence) {
      if (!licence->value.isEmpty()) {
        out.paragraphs << QStringLiteral("Lizenz ") + licence->value;
        if (!standaloneNames.contains(licence->value)) standaloneNames << licence->value;
      }
      out.paragraphs << flowed(licence->more);
      if (comment) out.paragraphs << flowed(valueLines(*comment));
      continue;
    }
    // A stanza of unknown fields: its text, without the names.
    for (const CopyrightField& field : stanza) out.paragraphs << flowed(valueLines(field));
  }
  // Names from standalone stanzas count only when no file group names a licence. With groups
  // naming "MIT" and "GPL-2+" and a standalone "GPL-2", the result is "MIT" and "GPL-2+".
  if (out.licenceNames.isEmpty()) out.licenceNames = standaloneNames;
  return out;
}

// The licence a plain text names, from the few the fonts and older
// copyright files carry.
QStringList namedLicences(const QString& text) {
  struct Known {
    const char* marker;
    const char* name;
  };
  static const Known known[] = {
      {"SIL Open Font License", "SIL Open Font License 1.1"},
      {"Apache License", "Apache-2.0"},
      {"GNU Lesser General Public License", "LGPL"},
      {"GNU General Public License", "GPL"},
      {"Redistribution and use in source and binary forms", "BSD"},
      {"Permission is hereby granted, free of charge", "MIT"},
  };
  // The one named first: a licence text often quotes the words of another
  // (the font licence grants "free of charge" like MIT does).
  qsizetype earliest = -1;
  QString name;
  for (const Known& k : known) {
    const qsizetype at = text.indexOf(QLatin1String(k.marker), 0, Qt::CaseInsensitive);
    // With one marker at position 0 and another at 900 the first wins, whatever their order in the
    // table. A marker broken across two lines is not found, and a text without markers gets no
    // name.
    if (at >= 0 && (earliest < 0 || at < earliest)) {
      earliest = at;
      name = QString::fromLatin1(k.name);
    }
  }
  return name.isEmpty() ? QStringList{} : QStringList{name};
}

}  // namespace

ReadableLicence readableLicence(const QString& text) {
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList lines = normalised.split(QLatin1Char('\n'));
  if (isMachineReadable(lines)) {
    ReadableLicence readable = readableCopyrightFile(lines);
    // Fields with an empty value, such as a header License without a name, leave empty paragraphs
    // behind; they are removed here in one go.
    readable.paragraphs.removeAll(QString());
    return readable;
  }
  return ReadableLicence{namedLicences(text), licenceParagraphs(text)};
}

// Has no versions, unlike parsed entries, so readers of an entry must check the length of that
// list before indexing it.
LicenceEntry ownArtworkLicence() {
  LicenceEntry entry;
  entry.packages << QStringLiteral("Tolvane – eigene Grafiken");
  entry.paragraphs << QStringLiteral(
      "Das Logo und die Hintergrundbilder sind eigene Grafiken des Projekts Tolvane. Sie werden vom Programm "
      "selbst gezeichnet und stehen unter derselben Lizenz wie das Programm.");
  entry.paragraphs << QStringLiteral("Grafiken: Tolvane-Zeichen, ") + ui::ownArtworkNames().join(QStringLiteral(", "));
  entry.licenceNames << QStringLiteral("Lizenz des Programms");
  return entry;
}

QStringList licenceParagraphs(const QString& text) {
  // One match takes just two line breaks, so "a\n\n\nb" splits into "a" and "\nb"; the trimming
  // below removes the leftover break. Leading spaces stay, which keeps the indentation of a
  // paragraph's first line.
  static const QRegularExpression blankLine(QStringLiteral("\\n[ \\t]*\\n"));
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList paragraphs;
  for (const QString& part : normalised.split(blankLine)) {
    QString trimmed = part;
    while (trimmed.endsWith(QLatin1Char('\n')) || trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
    while (trimmed.startsWith(QLatin1Char('\n'))) trimmed.remove(0, 1);
    if (!trimmed.trimmed().isEmpty()) paragraphs << trimmed;
  }
  return paragraphs;
}

QList<LicenceEntry> parseLicenceList(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
  if (!document.isArray()) throw std::runtime_error("Lizenzliste ist keine Liste");
  QList<LicenceEntry> entries;
  for (const QJsonValue& value : document.array()) {
    const QJsonObject object = value.toObject();
    // A value that is not an object reads as an empty one and fails here as well. One bad entry
    // rejects the whole list.
    if (!object.value(QLatin1String("packages")).isArray() || !object.value(QLatin1String("text")).isString())
      throw std::runtime_error("Lizenzeintrag ohne Pakete oder Text");
    LicenceEntry entry;
    for (const QJsonValue& name : object.value(QLatin1String("packages")).toArray())
      if (!name.toString().trimmed().isEmpty()) entry.packages << name.toString().trimmed();
    const QJsonArray versions = object.value(QLatin1String("versions")).toArray();
    // Pads with empty strings, so a parsed entry has as many versions as packages: two packages
    // with the versions ["1.2"] give "1.2" and "".
    for (qsizetype i = 0; i < entry.packages.size(); ++i)
      entry.versions << (i < versions.size() ? versions.at(i).toString().trimmed() : QString());
    ReadableLicence readable = readableLicence(object.value(QLatin1String("text")).toString());
    entry.paragraphs = std::move(readable.paragraphs);
    entry.licenceNames = std::move(readable.licenceNames);
    entries << entry;
  }
  return entries;
}

PackageLicenceList groupLicenceEntries(const QList<LicenceEntry>& entries) {
  PackageLicenceList grouped;
  // Holds positions rather than pointers, since appending to the list may move its elements. Keys
  // are case-sensitive, so "Zlib" and "zlib" remain two packages. The positions no longer hold
  // after the sort.
  std::map<QString, qsizetype> index;
  for (const LicenceEntry& entry : entries) {
    for (qsizetype i = 0; i < entry.packages.size(); ++i) {
      const QString& package = entry.packages.at(i);
      auto found = index.find(package);
      if (found == index.end()) {
        found = index.emplace(package, grouped.size()).first;
        grouped << PackageLicences{package, {}};
      }
      PackageLicences& target = grouped[found->second];
      target.licences << entry.paragraphs;
      // The first version that is not empty wins; later entries for the same package add
      // paragraphs and new licence names but do not replace it.
      if (target.version.isEmpty() && i < entry.versions.size()) target.version = entry.versions.at(i);
      for (const QString& name : entry.licenceNames)
        if (!target.licenceNames.contains(name)) target.licenceNames << name;
    }
  }
  // Names that differ only in case compare equal, and the stable sort leaves them in the order
  // they first appeared.
  std::stable_sort(grouped.begin(), grouped.end(), [](const PackageLicences& a, const PackageLicences& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return grouped;
}

// Affects later loads only. A load already kept stays in use until forgetPackageLicences() drops
// it.
void setLicenceSource(LicenceSource source) {
  QMutexLocker lock(&sourceSlot().mutex);
  sourceSlot().source = std::move(source);
}

std::optional<PackageLicenceList> loadLicenceEntries() {
  LicenceSource source;
  {
    // Copies the source and releases the lock before calling it, so a slow load does not block
    // setLicenceSource().
    QMutexLocker lock(&sourceSlot().mutex);
    source = sourceSlot().source;
  }
  try {
    return groupLicenceEntries(source ? source() : readEmbeddedList());
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Lizenzen nicht geladen: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log(QStringLiteral("⚠️ Lizenzen nicht geladen: unbekannter Fehler"));
  }
  return std::nullopt;
}

QFuture<std::optional<PackageLicenceList>> loadPackageLicences() {
  // isFinished() is tested before result(), which would otherwise block the UI thread on a running
  // load. A load still running is shared by its callers rather than started twice.
  auto& held = memo();
  // A finished load that failed counts as no load: the next opening tries again.
  if (held && held->isFinished() && !held->result().has_value()) held.reset();
  if (!held) held = QtConcurrent::run(&loadLicenceEntries);
  return *held;
}

// Does not stop a running load: callers that already hold the future still get its result.
void forgetPackageLicences() { memo().reset(); }

}  // namespace tolvane::shell
