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

QList<LicenceEntry> readEmbeddedList() {
  QFile file(QStringLiteral(":/licences/licences.json"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Lizenzliste fehlt im Programm");
  QList<LicenceEntry> entries = parseLicenceList(file.readAll());
  entries << ownArtworkLicence();
  return entries;
}

struct SourceSlot {
  QMutex mutex;
  LicenceSource source;
};
SourceSlot& sourceSlot() {
  static SourceSlot slot;
  return slot;
}

std::optional<QFuture<std::optional<PackageLicenceList>>>& memo() {
  static std::optional<QFuture<std::optional<PackageLicenceList>>> held;
  return held;
}

}  // namespace

LicenceEntry ownArtworkLicence() {
  LicenceEntry entry;
  entry.packages << QStringLiteral("Tolvane – eigene Grafiken");
  entry.paragraphs << QStringLiteral(
      "Das Logo und die Hintergrundbilder sind eigene Grafiken des Projekts Tolvane. Sie werden vom Programm "
      "selbst gezeichnet und stehen unter derselben Lizenz wie das Programm.");
  entry.paragraphs << QStringLiteral("Grafiken: ") + ui::ownArtworkNames().join(QStringLiteral(", "));
  return entry;
}

QStringList licenceParagraphs(const QString& text) {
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
    if (!object.value(QLatin1String("packages")).isArray() || !object.value(QLatin1String("text")).isString())
      throw std::runtime_error("Lizenzeintrag ohne Pakete oder Text");
    LicenceEntry entry;
    for (const QJsonValue& name : object.value(QLatin1String("packages")).toArray())
      if (!name.toString().trimmed().isEmpty()) entry.packages << name.toString().trimmed();
    entry.paragraphs = licenceParagraphs(object.value(QLatin1String("text")).toString());
    entries << entry;
  }
  return entries;
}

PackageLicenceList groupLicenceEntries(const QList<LicenceEntry>& entries) {
  PackageLicenceList grouped;
  std::map<QString, qsizetype> index;
  for (const LicenceEntry& entry : entries) {
    for (const QString& package : entry.packages) {
      auto found = index.find(package);
      if (found == index.end()) {
        found = index.emplace(package, grouped.size()).first;
        grouped << PackageLicences{package, {}};
      }
      grouped[found->second].licences << entry.paragraphs;
    }
  }
  std::stable_sort(grouped.begin(), grouped.end(), [](const PackageLicences& a, const PackageLicences& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return grouped;
}

void setLicenceSource(LicenceSource source) {
  QMutexLocker lock(&sourceSlot().mutex);
  sourceSlot().source = std::move(source);
}

std::optional<PackageLicenceList> loadLicenceEntries() {
  LicenceSource source;
  {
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
  auto& held = memo();
  // A finished load that failed counts as no load: the next opening tries again.
  if (held && held->isFinished() && !held->result().has_value()) held.reset();
  if (!held) held = QtConcurrent::run(&loadLicenceEntries);
  return *held;
}

void forgetPackageLicences() { memo().reset(); }

}  // namespace tolvane::shell
