/*
 * Compares dotted version texts and turns a JSON table of release notes into the list of changes
 * between two versions. Both comparisons split the text with partsOf, but isVersionOlder looks at
 * three parts and compareVersions at all of them. releaseNotesForDialog decides whether there is a
 * range to tell about, and releaseNotesSince filters and merges the table for it. Loading throws
 * on a bad file, and releaseNotes turns that into an empty table.
 */
#include "shell/version/VersionRules.h"

#include "core/Log.h"
#include "ui/theme/Assets.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tolvane::shell {

namespace {

// The whole part must be a number that fits an int: "3" gives 3, while "3b", an empty part or an
// overflow gives 0.
int partValue(const QString& part) {
  bool ok = false;
  const int value = part.trimmed().toInt(&ok);
  return ok ? value : 0;
}

QList<int> partsOf(const QString& version) {
  QList<int> parts;
  for (const QString& part : version.split(QLatin1Char('.'))) parts << partValue(part);
  return parts;
}

QStringList textsOf(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& v : value.toArray())
    if (v.isString()) out << v.toString();
  return out;
}

}  // namespace

bool isVersionOlder(const QString& current, const QString& other) {
  const QList<int> a = partsOf(current);
  const QList<int> b = partsOf(other);
  for (int i = 0; i < 3; ++i) {
    // value(i) answers 0 past the end, so "1.2" reads as 1.2.0. Parts compare as numbers: 2.9.5 is
    // older than 2.10.0, because 9 is below 10.
    const int x = a.value(i), y = b.value(i);
    if (x < y) return true;
    if (x > y) return false;
  }
  return false;
}

int compareVersions(const QString& a, const QString& b) {
  // "1.4.0+12" is cut to 1, 4, 0 and equals "1.4", whose missing third part counts 0.
  const auto cut = [](const QString& v) { return partsOf(v.section(QLatin1Char('+'), 0, 0).trimmed()); };
  const QList<int> x = cut(a), y = cut(b);
  const qsizetype n = std::max(x.size(), y.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int p = x.value(i), q = y.value(i);
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

// Padding gives each field a fixed width, so month 3 and day 7 become "03-07".
QString dayKey(const QDate& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString whatsNewHintId(const QString& version) { return QStringLiteral("update_news_") + version; }

QList<ReleaseNote> loadReleaseNotes(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("release notes not readable: " + file.toStdString());
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray())
    throw std::runtime_error("release notes not a list: " + file.toStdString());
  QList<ReleaseNote> table;
  for (const QJsonValue& row : doc.array()) {
    const QJsonObject o = row.toObject();
    ReleaseNote note{o.value(QStringLiteral("version")).toString(), {}};
    // A row that is no object reads as an empty one and ends here too, so one bad row rejects the
    // whole table. Missing areas or texts just give empty lists.
    if (note.version.isEmpty()) throw std::runtime_error("release note without version");
    for (const QJsonValue& a : o.value(QStringLiteral("areas")).toArray()) {
      const QJsonObject area = a.toObject();
      note.areas << ReleaseNoteArea{area.value(QStringLiteral("title")).toString(),
                                    textsOf(area.value(QStringLiteral("items"))),
                                    textsOf(area.value(QStringLiteral("moreItems")))};
    }
    table << note;
  }
  return table;
}

const QList<ReleaseNote>& releaseNotes() {
  // Runs once, on first use. A failure is kept as well: the table stays empty until the
  // application restarts.
  static const QList<ReleaseNote> table = [] {
    try {
      return loadReleaseNotes(ui::assetPath(QStringLiteral("data/release_notes.json")));
    } catch (const std::exception& e) {
      log(QStringLiteral("Versionshinweise nicht ladbar: ") + QString::fromUtf8(e.what()));
      return QList<ReleaseNote>{};
    }
  }();
  return table;
}

QList<ReleaseNoteArea> releaseNotesSince(const QList<ReleaseNote>& table, bool itemsOnly, const QString& from,
                                         const QString& to) {
  QList<ReleaseNoteArea> merged;
  // Maps a title to its position in merged; positions stay valid when the list grows and moves its
  // elements.
  QHash<QString, qsizetype> indexOf;
  for (const ReleaseNote& note : table) {
    // The lower end is excluded and the upper included: from 1.2.0 to 1.4.0 takes 1.3.0 and 1.4.0,
    // but neither 1.2.0 nor 1.5.0.
    if (!(compareVersions(from, note.version) < 0 && compareVersions(note.version, to) <= 0)) continue;
    for (const ReleaseNoteArea& area : note.areas) {
      const QStringList texts = itemsOnly ? area.items : area.moreItems + area.items;
      if (texts.isEmpty()) continue;
      auto it = indexOf.constFind(area.title);
      if (it == indexOf.cend()) {
        it = indexOf.insert(area.title, merged.size());
        merged << ReleaseNoteArea{area.title, {}, {}};
      }
      // All texts land in items, also those from moreItems, so a reader of the result needs only
      // that list.
      merged[*it].items << texts;
    }
  }
  return merged;
}

QList<ReleaseNoteArea> releaseNotesSince(bool itemsOnly, const QString& from, const QString& to) {
  return releaseNotesSince(releaseNotes(), itemsOnly, from, to);
}

QList<ReleaseNoteArea> releaseNotesForDialog(const QList<ReleaseNote>& table, const QString& running,
                                             const QString& lastSeen) {
  // The blank test is needed because a blank version compares as 0 and would bring up the whole
  // table.
  if (lastSeen.trimmed().isEmpty() || compareVersions(lastSeen, running) >= 0) return {};
  return releaseNotesSince(table, false, lastSeen, running);
}

}  // namespace tolvane::shell
