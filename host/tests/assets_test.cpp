// Every asset the program's sources name is there: a file of the assets
// folder (or a folder of it), a picture the program draws itself in place
// of a file it does not ship, or a resource compiled into the program. The
// names are read from the sources as the program names them: texts that
// begin with "assets/" or "asset://", names handed to the assets lookup
// (assetPath, loadAssetImage) and resource paths (":/…").

#include "ui/theme/Assets.h"
#include "ui/theme/OwnArtwork.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

// The checkout's root: the tests' data folder is host/tests/data.
QString sourceRoot() { return QDir::cleanPath(QStringLiteral(TOLVANE_TEST_DATA) + QStringLiteral("/../../..")); }

struct NamedAsset {
  QString name;  // relative to the assets folder, or ":/…"
  QString where;
};

// The asset names of one source text.
QList<NamedAsset> assetNamesIn(const QString& text, const QString& file) {
  static const QRegularExpression prefixed(QStringLiteral(R"re("(?:asset://)?assets/([^"]*)")re"));
  static const QRegularExpression lookedUp(
      QStringLiteral(R"re((?:assetPath|loadAssetImage)\(\s*QStringLiteral\("([^"]+)"\))re"));
  static const QRegularExpression resource(QStringLiteral(R"re(":(/[^"]+)")re"));
  QList<NamedAsset> out;
  const auto collect = [&](const QRegularExpression& pattern, const QString& prefix) {
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const int line = int(text.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
      out << NamedAsset{prefix + m.captured(1), file + QStringLiteral(":%1").arg(line)};
    }
  };
  collect(prefixed, QString());
  collect(lookedUp, QString());
  collect(resource, QStringLiteral(":"));
  return out;
}

// A name the sources spell as a pattern ("appointment_%1_%2.webp") is
// checked with a sample filled in; a spelled-out placeholder in a comment
// ("<therapist>", "*", "…") and the bare prefix are no names.
std::optional<QString> checkedName(const QString& name) {
  static const QRegularExpression argument(QStringLiteral("%\\d"));
  if (name.isEmpty() || name.endsWith(QLatin1Char('/'))) return std::nullopt;
  if (name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('*')) || name.contains(QChar(0x2026)))
    return std::nullopt;
  QString sample = name;
  sample.replace(argument, QStringLiteral("1"));
  return sample;
}

// Data sets the program reads when they are there and runs without (the
// offline map stays empty): no kept package holds them yet, so none ships.
// The trust centre's key list is the practice's to put there (statutory
// billing says it is missing until then).
const QSet<QString>& notShippedYet() {
  static const QSet<QString> names{QStringLiteral("data/de_states.json"), QStringLiteral("data/de_cities.json"),
                                   QStringLiteral("data/annahme-rsa4096.key")};
  return names;
}

bool present(const QString& name) {
  if (notShippedYet().contains(name)) return true;
  if (name.startsWith(QLatin1Char(':'))) return QFile::exists(name);
  return QFileInfo::exists(ui::assetPath(name)) || !ui::ownArtwork(name).isNull();
}

TEST(NamedAssets, EveryAssetTheSourcesNameExists) {
  const QString root = sourceRoot();
  ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/app/ui/theme/Assets.cpp"))) << root.toStdString();
  QList<NamedAsset> named;
  for (const char* folder : {"app", "host"}) {
    QDirIterator files(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      const QString relative = QDir(root).relativeFilePath(path);
      if (relative.contains(QStringLiteral("/tests/"))) continue;
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      named << assetNamesIn(QString::fromUtf8(file.readAll()), relative);
    }
  }
  QSet<QString> checked;
  QStringList missing;
  for (const NamedAsset& asset : named) {
    const std::optional<QString> name = checkedName(asset.name);
    if (!name) continue;
    checked.insert(*name);
    if (!present(*name)) missing << asset.where + QStringLiteral(": ") + *name;
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
  // The reading finds what the program is known to name, of every kind.
  for (const char* known : {"legal/terms.json", "data/release_notes.json", "fonts", "images/demo/therapeutin.webp",
                            "images/background/office.webp", ":/licences/licences.json"})
    EXPECT_TRUE(checked.contains(QString::fromUtf8(known))) << known;
}

// The reading itself, over a text that names each kind once.
TEST(NamedAssets, TheSourcesNamesAreReadInEachSpelling) {
  const QString text = QStringLiteral(
      "load(QStringLiteral(\"assets/images/a.webp\"));\n"
      "url = \"asset://assets/images/demo/b.webp\";\n"
      "ui::assetPath(QStringLiteral(\"data/c.json\"));\n"
      "loadAssetImage(QStringLiteral(\"images/d.webp\"));\n"
      "QFile f(\":/area/e.json\");\n"
      "pattern = \"assets/images/background/f_%1.webp\"; // \"assets/images/<name>.webp\"\n");
  QStringList names;
  for (const NamedAsset& asset : assetNamesIn(text, QStringLiteral("x.cpp")))
    if (const auto name = checkedName(asset.name)) names << *name;
  EXPECT_EQ(names, (QStringList{"images/a.webp", "images/demo/b.webp", "images/background/f_1.webp", "data/c.json",
                                "images/d.webp", ":/area/e.json"}));
  EXPECT_FALSE(present(QStringLiteral("images/nowhere.webp")));
  EXPECT_FALSE(present(QStringLiteral(":/nowhere/x.json")));
}

}  // namespace
}  // namespace tolvane::host
