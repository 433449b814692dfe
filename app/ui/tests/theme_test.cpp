/*
 * Holds the theme to written-out values: colours, text styles, fonts, icons, motion, drawn
 * pictures and the style sheet are compared with tables and numbers in the tests, so a deliberate
 * change of the theme has to be repeated here. No test applies the theme itself; they expect a
 * running QApplication that already has it. Much of the state is shared by the whole process,
 * namely the font database, environment variables and the reduce-motion override, so the tests
 * that unpack fonts into a temporary cache put the cache variable and the font list back. Where
 * TOLVANE_SCREENSHOTS names a directory, some tests also save pictures there.
 */
#include "ui/scopes/Scopes.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Colours.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/OwnArtwork.h"
#include "ui/layout/Layout.h"
#include "ui/components/Components.h"
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tolvane::ui;

TEST(ThemeTest, ColourRolesAreTheFramesTable) {
  const ColorScheme& c = appTheme().colors;
  struct Row {
    const char* role;
    // QColor built from a plain RGB number is opaque, and comparing two colours includes alpha, so
    // a translucent role fails even with the right RGB.
    QColor actual, expected;
  };
  // The two container roles are optionals: value() throws on an unset one, so the table also
  // demands that the application's theme sets both.
  const Row rows[] = {
      {"primary", c.primary, QColor(0x06675F)},
      {"on-primary", c.onPrimary, QColor(0xFFFFFF)},
      {"primary container", c.primaryContainer.value(), QColor(0xFFFFFF)},
      {"on-primary container", c.onPrimaryContainer.value(), QColor(0x055D55)},
      {"secondary", c.secondary, QColor(0x088177)},
      {"on-secondary", c.onSecondary, QColor(0xFFFFFF)},
      {"error", c.error, QColor(0xC34A36)},
      {"on-error", c.onError, QColor(0xFFFFFF)},
      {"surface", c.surface, QColor(0x06675F)},
      {"on-surface", c.onSurface, QColor(0xFFFFFF)},
  };
  // EXPECT lets the loop go on after a wrong row, and the streamed role name tells which rows
  // failed.
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.role;
}

TEST(ThemeTest, TextStylesAreMaterialDefaultsInTheirFamilies) {
  const TextTheme& t = appTheme().text;
  struct Row {
    const char* name;
    TextStyle style;
    int size, weight;
    const char* family;
  };
  const Row rows[] = {
      {"display-medium", t.displayMedium, 45, 400, "Montserrat"},
      {"headline-small", t.headlineSmall, 24, 400, "Montserrat"},
      {"title-large", t.titleLarge, 22, 400, "Montserrat"},
      {"title-medium", t.titleMedium, 16, 500, "Montserrat"},
      {"title-small", t.titleSmall, 14, 500, "Montserrat"},
      {"body-large", t.bodyLarge, 16, 400, "Roboto"},
      {"body-medium", t.bodyMedium, 14, 400, "Roboto"},
      {"body-small", t.bodySmall, 12, 400, "Roboto"},
      {"label-large", t.labelLarge, 14, 500, "Roboto"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.style.pixelSize, r.size) << r.name;
    EXPECT_EQ(r.style.weight, r.weight) << r.name;
    EXPECT_EQ(r.style.family, QString::fromLatin1(r.family)) << r.name;
    EXPECT_EQ(r.style.color, QColor(Qt::white)) << r.name;
    // The QFont made from the style must carry the size in pixels too; a font set in points would
    // answer -1 here.
    EXPECT_EQ(r.style.font().pixelSize(), r.size) << r.name;
  }
}

TEST(ThemeTest, AccessorsReadTheThemeAndFallBackForUnsetContainers) {
  // A widget outside any ThemeScope reads the application's theme.
  QWidget w;
  EXPECT_EQ(primaryColor(&w), QColor(0x06675F));
  // White at alpha 46 of 255, about 18 percent.
  EXPECT_EQ(onPrimaryTint(&w), QColor(255, 255, 255, 46));
  EXPECT_EQ(themeSecondaryBodyStyle(&w).color, QColor(0x055D55));
  EXPECT_EQ(secondarySmallTextStyle(&w).pixelSize, 12);
  EXPECT_EQ(smallTitleTextStyle(&w).weight, 500);
  // A null widget is allowed and reads the application's theme as well.
  EXPECT_EQ(titleMediumStyleOf(nullptr).pixelSize, 16);

  // A copy is changed, so the shared theme keeps its containers for the tests that follow.
  Theme bare = appTheme();
  bare.colors.primaryContainer.reset();
  bare.colors.onPrimaryContainer.reset();
  bare.colors.primary = QColor(0x112233);
  QWidget form;
  // The scope is tied to the form; lookups from a widget inside the form find it, as the next
  // checks show.
  new ThemeScope(&form, bare);
  QWidget* inside = new QWidget(&form);
  // With the containers unset, the container colour falls back to the scope's primary, 0x112233,
  // and the colour on it to the scope's on-primary, still white from the copied theme.
  EXPECT_EQ(primaryContainerOf(inside), QColor(0x112233));
  EXPECT_EQ(onPrimaryContainerOf(inside), QColor(Qt::white));
  // The widget outside the form still gets the application's own white container: a scope reaches
  // no further than its subtree.
  EXPECT_EQ(primaryContainerOf(&w), QColor(Qt::white));
}

TEST(ThemeTest, AFontScalesInTheUnitItWasSetIn) {
  QFont pixels;
  pixels.setPixelSize(20);  // as the theme's text styles set it: pointSizeF() is -1
  ASSERT_LT(pixels.pointSizeF(), 0);
  // 20 px times 2.6 gives 52 px. In the next check 20 times 0.1 would be 2, so the minimum of 10
  // wins.
  EXPECT_EQ(scaledFont(pixels, 2.6).pixelSize(), 52);
  EXPECT_EQ(scaledFont(pixels, 0.1, 10).pixelSize(), 10);  // never below the minimum

  // QFont holds its size in one unit and answers -1 for the other. 10 pt times 1.15 must come out
  // as 11.5 pt, with the pixel size still unset; a conversion on the way would tie the result to
  // the screen's resolution.
  QFont points;
  points.setPointSizeF(10);
  EXPECT_DOUBLE_EQ(scaledFont(points, 1.15).pointSizeF(), 11.5);
  EXPECT_EQ(scaledFont(points, 1.15).pixelSize(), -1);
}

TEST(ThemeTest, ApplyThemeInstallsFusionAndThePalette) {
  // The style sheet, palette and font are read from the application object, so this depends on the
  // theme having been applied before the tests started.
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x06675F));
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("Roboto"));
}

TEST(ThemeTest, LayoutShortcuts) {
  // At or below 40 the inset counts as nothing; above it the whole inset is returned and not just
  // the excess, so 41 gives 41 and not 1.
  EXPECT_EQ(bottomInsetAbove40(40), 0);
  EXPECT_EQ(bottomInsetAbove40(41), 41);
  // A square counts as portrait; one pixel more width makes it landscape.
  EXPECT_EQ(screenOrientationOf(QSize(500, 500)), ScreenOrientation::portrait);
  EXPECT_EQ(screenOrientationOf(QSize(501, 500)), ScreenOrientation::landscape);
  QWidget window;
  window.resize(599, 800);
  // The child keeps Qt's initial 100 by 30, so the answers below can only come from its window:
  // 599 is not narrower than 599, and 599 by 800 is portrait although the child itself is wider
  // than high.
  QWidget* child = new QWidget(&window);
  EXPECT_TRUE(isNarrowerThan(child, 600));
  EXPECT_FALSE(isNarrowerThan(child, 599));
  EXPECT_TRUE(isPortrait(child));
  window.resize(1000, 800);  // read again after a resize
  EXPECT_FALSE(isNarrowerThan(child, 600));
  EXPECT_TRUE(isWiderThan(child, 900));
  EXPECT_FALSE(isPortrait(child));
}

TEST(ThemeTest, LuminanceAndBrightness) {
  struct Case {
    QColor c;
    double luminance;
    bool light;
  };
  const Case cases[] = {
      {QColor(Qt::white), 1.0, true},
      {QColor(Qt::black), 0.0, false},
      {QColor(0x06675F), 0.1057, false},
      {QColor(0xFFC75F), 0.6293, true},
      {QColor(0x808080), 0.2159, false},
  };
  // The expected luminances are rounded to four decimals, hence the tolerance. For 0x808080 each
  // channel is 128 / 255 = 0.502, which is 0.2159 in linear light, far below the half its number
  // suggests.
  for (const Case& c : cases) {
    EXPECT_NEAR(relativeLuminance(c.c), c.luminance, 0.001) << c.c.name().toStdString();
  }
  EXPECT_TRUE(isLightColor(QColor(Qt::white)));
  EXPECT_FALSE(isLightColor(QColor(Qt::black)));
  EXPECT_FALSE(isLightColor(QColor(0x06675F)));
  EXPECT_TRUE(isLightColor(QColor(0xFFC75F)));
  // The threshold: (L + 0.05)^2 > 0.15 means L > 0.3373.
  EXPECT_FALSE(isLightColor(QColor(0x808080)));
  // A grey just on the light side: its luminance is about 0.352, and 0.402 squared is 0.161, above
  // 0.15. For 0x808080 the same sum gives 0.266 squared, about 0.071.
  EXPECT_TRUE(isLightColor(QColor(0xA0A0A0)));
  // Each channel goes 35 percent of its way to 255 and is rounded: red 49 + 0.35 * 206 = 121.1
  // gives 0x79, green 136 + 0.35 * 119 = 177.65 gives 0xB2, blue 67 + 0.35 * 188 = 132.8 gives
  // 0x85.
  EXPECT_EQ(mixWithWhite(QColor(0x318843), 0.35), QColor(0x79B285));
}

TEST(ThemeTest, AFontFileIsAddedFromItsUnpackedCopyAndABrokenCopyIsMadeAgain) {
  const QString font = QDir(assetPath(QStringLiteral("fonts"))).filePath(QStringLiteral("lexend-latin-400-normal.woff2"));
  ASSERT_TRUE(QFile::exists(font)) << "assets/fonts is empty: run scripts/install-deps";
  // The unpacked copies go below XDG_CACHE_HOME. Pointing it at an empty temporary directory makes
  // the first call find no copy and keeps the user's own cache out of the test.
  QTemporaryDir cache;
  const QByteArray before = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  // Searches the subdirectories too, so the test does not depend on where below the cache the
  // copies lie.
  auto copies = [&] {
    QStringList found;
    for (QDirIterator it(cache.path(), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
      found << it.next();
    return found;
  };
  // The faces this test adds go again at its end, so that the font matching of
  // the tests after it sees only the application's own faces.
  QList<int> added;
  // Notes the id for the removal at the end and turns a failed call, a negative id, into an empty
  // list, so that the check for the family fails instead of asking the database for an unknown id.
  auto families = [&added](int id) {
    if (id >= 0) added.append(id);
    return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  };

  // The first time the copy is made, and added.
  EXPECT_TRUE(families(addFontFile(font)).contains(QStringLiteral("Lexend")));
  // The copy may still be in the making on another thread when addFontFile returns; looking for it
  // before the pool is done would be a race.
  fontUnpacking().waitForDone();
  QStringList made = copies();
  ASSERT_EQ(made.size(), 1);
  // This time a finished copy is in place, and the family must come from it just the same.
  EXPECT_TRUE(families(addFontFile(font)).contains(QStringLiteral("Lexend")));
  QFile copy(made.first());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // The length has to be given because the signature contains zero bytes; as a plain C string it
  // would end at the first one and compare as empty.
  EXPECT_EQ(copy.read(4), QByteArray("\x00\x01\x00\x00", 4));  // a plain TrueType file
  copy.close();

  // A copy that is not a font is made again.
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The file keeps its name and place, so the next call finds a copy and has to notice by its
  // contents that it is of no use. The family must still be there at once.
  copy.write("not a font");
  copy.close();
  EXPECT_TRUE(families(addFontFile(font)).contains(QStringLiteral("Lexend")));
  fontUnpacking().waitForDone();
  made = copies();
  // One file again, and it is opened below under the old path: the new copy has replaced the
  // broken one instead of lying beside it.
  ASSERT_EQ(made.size(), 1);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.read(4), QByteArray("\x00\x01\x00\x00", 4));

  for (int id : added) QFontDatabase::removeApplicationFont(id);
  // qgetenv gives a null array for an unset variable and an empty one for a variable set to
  // nothing. Testing isNull() keeps the two apart, so an unset variable is unset again.
  if (before.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", before);
}

// The copy is written in pieces: every table of a font longer than one
// piece comes out as the packed file holds it.
TEST(ThemeTest, AnUnpackedCopyLongerThanOnePieceHoldsEveryTableOfItsFont) {
  const QString font =
      QDir(assetPath(QStringLiteral("fonts"))).filePath(QStringLiteral("montserrat-latin-ext-700-normal.woff2"));
  QFile packed(font);
  ASSERT_TRUE(packed.open(QIODevice::ReadOnly)) << "assets/fonts is empty: run scripts/install-deps";
  QTemporaryDir cache;
  const QByteArray before = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  const int id = addFontFile(font);
  EXPECT_GE(id, 0);
  // The file must be complete before its bytes are read, or the table comparison would work on
  // half a copy.
  fontUnpacking().waitForDone();
  QDirIterator it(cache.path(), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
  ASSERT_TRUE(it.hasNext());
  QFile copy(it.next());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  const QByteArray bytes = copy.readAll();
  // A font of 64 KiB or less would pass without ever crossing from one piece to the next, so the
  // size is demanded rather than assumed.
  ASSERT_GT(bytes.size(), 64 * 1024) << "the font fits one piece: the test needs a longer one";
  const QRawFont fromCopy(bytes, 20);
  // Qt opens the packed file by itself here, which gives the tables to compare with, independent
  // of the copy. The size of 20 has no bearing on the tables.
  const QRawFont reference(packed.readAll(), 20);
  ASSERT_TRUE(fromCopy.isValid());
  ASSERT_TRUE(reference.isValid());
  // The table directory: their count at byte 4, then 16 bytes a table.
  const int tables = (uchar(bytes[4]) << 8) | uchar(bytes[5]);
  // The count is stored high byte first: bytes 0x00 0x0F mean 15 tables. The lower bound keeps a
  // misread header from leaving the loop with next to nothing to compare.
  ASSERT_GT(tables, 5);
  for (int i = 0; i < tables; ++i) {
    // The directory starts after a 12-byte header and each entry begins with its four-letter tag,
    // so the tag of table 2 is at 12 + 32 = 44.
    const QByteArray tag = bytes.mid(12 + 16 * i, 4);
    // fontTable gives an empty array for a table it cannot find; without this check a table
    // missing on both sides would count as equal.
    EXPECT_FALSE(fromCopy.fontTable(tag.constData()).isEmpty()) << tag.constData();
    EXPECT_EQ(fromCopy.fontTable(tag.constData()), reference.fontTable(tag.constData())) << tag.constData();
  }
  if (id >= 0) QFontDatabase::removeApplicationFont(id);
  if (before.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", before);
}

TEST(ThemeTest, OfAFamilysPartsOnlyTheBasicLatinOneIsAddedWhereItExists) {
  // Lexend 400 exists in both parts and loses the extended one, while Lexend 500 has the extended
  // part alone and keeps it. The symbols font has no parts and stays. For Montserrat 700 the
  // extended file comes first in the list, so a choice that looked only at earlier names would get
  // it wrong.
  const QStringList names{QStringLiteral("lexend-latin-400-normal.woff2"), QStringLiteral("lexend-latin-ext-400-normal.woff2"),
                          QStringLiteral("lexend-latin-ext-500-normal.woff2"), QStringLiteral("material-symbols-rounded.woff2"),
                          QStringLiteral("montserrat-latin-ext-700-normal.woff2"), QStringLiteral("montserrat-latin-700-normal.woff2")};
  // The files that remain keep the order of the input.
  EXPECT_EQ(applicationFontFiles(names),
            (QStringList{"lexend-latin-400-normal.woff2", "lexend-latin-ext-500-normal.woff2",
                         "material-symbols-rounded.woff2", "montserrat-latin-700-normal.woff2"}));
}

// Each weight of the packaged text families is drawn from its basic Latin
// file: the face the database gives has that file's tables (the extended
// part's face has other character maps and ranges, and drew headings with
// letters of another font).
TEST(ThemeTest, ThePackagedTextFamiliesDrawEachWeightFromItsBasicLatinFile) {
  ASSERT_FALSE(loadApplicationFonts().isEmpty()) << "assets/fonts is empty: run scripts/install-deps";
  const QDir dir(assetPath(QStringLiteral("fonts")));
  int checked = 0;
  for (const char* family : {"Montserrat", "Lexend", "Newsreader"}) {
    for (const int weight : {400, 500, 600, 700}) {
      const QString file =
          dir.filePath(QStringLiteral("%1-latin-%2-normal.woff2").arg(QString::fromLatin1(family).toLower()).arg(weight));
      QFile bytes(file);
      // A weight without a file is passed over here, but the count after the loops needs 12, which
      // is three families times four weights, so a missing file still fails the test.
      if (!bytes.open(QIODevice::ReadOnly)) continue;
      ++checked;
      const QRawFont reference(bytes.readAll(), 20);
      ASSERT_TRUE(reference.isValid()) << file.toStdString();
      QFont font(QString::fromLatin1(family));
      font.setPixelSize(20);
      font.setWeight(QFont::Weight(weight));
      // fromFont goes through the font database's matching, as drawn text does, so this is the
      // face that was really chosen for the family and weight.
      const QRawFont shown = QRawFont::fromFont(font);
      // The OS/2 table holds the weight class and the covered ranges, the cmap table the
      // characters; with both equal to the file's, the face is the basic Latin one of this weight.
      EXPECT_EQ(shown.fontTable("OS/2"), reference.fontTable("OS/2")) << family << " " << weight;
      EXPECT_EQ(shown.fontTable("cmap"), reference.fontTable("cmap")) << family << " " << weight;
      for (const QChar c : QStringLiteral("Tolvane Überweisung äöß"))
        EXPECT_TRUE(shown.supportsCharacter(c)) << family << " " << weight << " " << int(c.unicode());
    }
  }
  EXPECT_GE(checked, 12);
}

TEST(ThemeTest, EveryIconOfTheTableExistsInItsFont) {
  ASSERT_FALSE(loadApplicationFonts().isEmpty()) << "assets/fonts is empty: run scripts/install-deps";
  for (const IconGlyph& g : allIconGlyphs()) {
    const QRawFont raw = QRawFont::fromFont(iconFont(g.style, 24));
    ASSERT_TRUE(raw.isValid());
    // Font matching silently puts another font in place of a missing one, so the family is checked
    // along with the glyph.
    EXPECT_EQ(raw.familyName(), iconFontFamily(g.style));
    EXPECT_TRUE(raw.supportsCharacter(uint(g.codePoint))) << std::hex << uint(g.codePoint);
  }
}

TEST(ThemeTest, TextFamiliesAreInstalled) {
  // Each family the theme names resolves to an installed font of that name.
  for (const char* f : {"Montserrat", "Roboto", "Courier Prime", "Lexend", "Newsreader",
                        "Material Symbols Outlined", "Material Symbols Rounded"}) {
    const QString family = QString::fromLatin1(f);
    // QFontInfo describes the font that was found, not the one asked for, so a substitute shows up
    // by its name. Comparing the beginning lets the found name carry an addition after the family.
    EXPECT_TRUE(QFontInfo(QFont(family)).family().startsWith(family)) << f;
  }
  QFont bold(QStringLiteral("Montserrat"));
  bold.setWeight(QFont::Bold);
  // The same for the weight: a bold request has to end at a face of weight 700.
  EXPECT_EQ(QFontInfo(bold).weight(), int(QFont::Bold));
}

TEST(ThemeTest, MotionDurationsAndCurves) {
  // The override holds for the whole process and stays at false after this test; the desktop
  // setting's test clears it in its child process.
  setReduceMotionOverride(true);
  EXPECT_TRUE(reduceMotion());
  EXPECT_EQ(motionDuration(600), 0);
  setReduceMotionOverride(false);
  EXPECT_EQ(motionDuration(600), 600);
  // The second control point lies at 1.275, above the end value, which pulls the curve beyond 1
  // before it settles there.
  const QEasingCurve c = cubicCurve(0.175, 0.885, 0.32, 1.275);
  EXPECT_NEAR(c.valueForProgress(0.0), 0.0, 1e-6);
  EXPECT_NEAR(c.valueForProgress(1.0), 1.0, 1e-6);
  double peak = 0;
  // Samples the curve at 101 points, as the peak lies somewhere inside and not at an end.
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, c.valueForProgress(i / 100.0));
  EXPECT_GT(peak, 1.0);  // overshoots
  EXPECT_GT(curves::easeOutCubic().valueForProgress(0.5), 0.5);
}

// The desktop's animations setting, read once per process: each case runs in
// a child process of its own, with a settings schema of the desktop's name
// whose default is the case's and the settings kept in memory. The read
// begun beside the start (on its own thread) gives the same answer as the
// read by the first caller.
TEST(ThemeTest, TheDesktopsAnimationsSettingIsReadBesideOrByTheFirstCaller) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
  if (compiler.isEmpty()) GTEST_SKIP() << "glib-compile-schemas is not installed";
  struct Case {
    bool animations;
    bool beside;
  };
  const Case cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
  // In this style the child is the test program started afresh, running this test alone up to the
  // statement concerned. A plain fork would inherit a setting that this process has already read,
  // and its locks without the threads that hold them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QByteArray oldDir = qgetenv("GSETTINGS_SCHEMA_DIR");
  const QByteArray oldBackend = qgetenv("GSETTINGS_BACKEND");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enable-animations " << c.animations << ", read beside " << c.beside);
    // Each case has a directory of its own, such as "0-1" for animations off and read beside, so
    // no case sees another's compiled schema.
    const QString schemas = dir.filePath(QStringLiteral("%1-%2").arg(c.animations).arg(c.beside));
    ASSERT_TRUE(QDir().mkpath(schemas));
    QFile xml(QDir(schemas).filePath(QStringLiteral("org.gnome.desktop.interface.gschema.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(QStringLiteral("<schemalist><schema id=\"org.gnome.desktop.interface\" "
                             "path=\"/org/gnome/desktop/interface/\"><key name=\"enable-animations\" "
                             "type=\"b\"><default>%1</default></key></schema></schemalist>\n")
                  .arg(c.animations ? QStringLiteral("true") : QStringLiteral("false"))
                  .toUtf8());
    // Closing writes out the buffered text before the compiler opens the file.
    xml.close();
    // GSettings reads the compiled file that this leaves in the directory, not the XML.
    ASSERT_EQ(QProcess::execute(compiler, {schemas}), 0);
    // This directory is searched before the system's, so the schema made here hides an installed
    // one of the same name; the memory backend keeps the user's stored value from overriding its
    // default.
    qputenv("GSETTINGS_SCHEMA_DIR", schemas.toLocal8Bit());
    qputenv("GSETTINGS_BACKEND", "memory");
    // In the child the override and TOLVANE_REDUCE_MOTION are cleared first, so that the desktop's
    // setting alone decides. Exit code 2 means that reduceMotion() and desktopAnimationsDisabled()
    // disagree, which matches neither expected code.
    const bool beside = c.beside;
    // Exit code 1: animations off (motion reduced), 0: on.
    EXPECT_EXIT(
        {
          if (beside) startReadingDesktopAnimations();
          setReduceMotionOverride(std::nullopt);
          qunsetenv("TOLVANE_REDUCE_MOTION");
          const bool disabled = desktopAnimationsDisabled();
          std::_Exit(disabled == reduceMotion() ? int(disabled) : 2);
        },
        testing::ExitedWithCode(c.animations ? 0 : 1), "");
  }
  oldDir.isNull() ? qunsetenv("GSETTINGS_SCHEMA_DIR") : qputenv("GSETTINGS_SCHEMA_DIR", oldDir);
  oldBackend.isNull() ? qunsetenv("GSETTINGS_BACKEND") : qputenv("GSETTINGS_BACKEND", oldBackend);
}

namespace tolvane::ui {
namespace {

// Every picture the pages name is there: the project draws its own when no
// file is shipped, with some paint and some transparency (so a tint shows).
TEST(OwnArtworkTest, EveryNamedPictureLoadsWithoutAFile) {
  for (const QString& name : ownArtworkNames()) {
    const QImage image = loadAssetImage(QStringLiteral("assets/") + name);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GE(image.width(), 200) << name.toStdString();
    EXPECT_TRUE(image.hasAlphaChannel()) << name.toStdString();
    int painted = 0, clear = 0;
    // Every eighth pixel in both directions is enough to find paint and gaps: a picture 200 wide
    // still gives 25 samples a row.
    for (int y = 0; y < image.height(); y += 8)
      for (int x = 0; x < image.width(); x += 8) (qAlpha(image.pixel(x, y)) > 0 ? painted : clear)++;
    EXPECT_GT(painted, 0) << name.toStdString();
    EXPECT_GT(clear, 0) << name.toStdString();
  }
  EXPECT_TRUE(ownArtwork(QStringLiteral("images/nothing.webp")).isNull());
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    PageBackground background(nullptr, std::nullopt, true);
    background.resize(900, 600);
    background.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/page_background.png"));
  }
}

TEST(OwnArtworkTest, TheLogoHeaderShowsTheMarkBesideTheName) {
  LogoHeader header(true);
  header.resize(400, 60);
  // Showing the header runs its layout; the search below goes by the label's size, which is not
  // settled before that.
  header.show();
  QLabel* mark = nullptr;
  for (QLabel* label : header.findChildren<QLabel*>())
    if (label->size() == QSize(40, 40)) mark = label;
  ASSERT_NE(mark, nullptr);
  ASSERT_FALSE(mark->pixmap().isNull());
  // The mark at named points of its 40 × 40: the tile beside the letter in
  // the brand colour, the letter's stem in the colour on it, the corner clear.
  const QImage image = mark->pixmap().toImage();
  // The pixmap may hold more pixels than its 40 by 40 logical size: at a ratio of 2 the point (8,
  // 20) is pixel (16, 40).
  const qreal ratio = image.devicePixelRatio();
  const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
  EXPECT_EQ(at(8, 20).rgb(), primaryColor(nullptr).rgb());
  EXPECT_EQ(at(20, 26).rgb(), onPrimaryColor(nullptr).rgb());
  EXPECT_EQ(at(0, 0).alpha(), 0);
  // On a primary ground the colours change places.
  LogoHeader onPrimary(false);
  // This header is not shown, so its label is looked up by object name and not by a size from the
  // layout.
  QLabel* inverse = onPrimary.findChild<QLabel*>(QStringLiteral("tolvane_mark"));
  ASSERT_NE(inverse, nullptr);
  const QImage other = inverse->pixmap().toImage();
  EXPECT_EQ(other.pixelColor(int(8 * ratio), int(20 * ratio)).rgb(), onPrimaryColor(nullptr).rgb());
  EXPECT_EQ(other.pixelColor(int(20 * ratio), int(26 * ratio)).rgb(), primaryColor(nullptr).rgb());
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    header.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/logo_header.png"));
}

}  // namespace
}  // namespace tolvane::ui

namespace tolvane::ui {
namespace {

// A plain menu or tooltip stands out without a compositor's shadow: the
// theme's surface, a border and a small radius come from the style sheet.
TEST(ThemeStyleSheetTest, MenusAndTooltipsHaveASurfaceABorderAndCorners) {
  const QString sheet = appTheme().styleSheet();
  for (const char* rule : {"QMenu {", "QToolTip {"}) {
    const qsizetype at = sheet.indexOf(QLatin1String(rule));
    ASSERT_GE(at, 0) << rule;
    // The text is cut at the rule's first closing brace, so a border or radius of some later rule
    // cannot satisfy the checks.
    const QString body = sheet.mid(at, sheet.indexOf(u'}', at) - at);
    EXPECT_TRUE(body.contains(QStringLiteral("background-color: #"))) << rule;
    EXPECT_TRUE(body.contains(QStringLiteral("border: 1px solid"))) << rule;
    EXPECT_TRUE(body.contains(QStringLiteral("border-radius: 6px"))) << rule;
  }
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    QMenu menu;
    menu.addAction(QStringLiteral("Tag"));
    menu.addAction(QStringLiteral("Woche"));
    menu.addAction(QStringLiteral("Monat"));
    menu.adjustSize();
    menu.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/plain_menu.png"));
  }
}

// A plain push button (the billing and message pages have some) is drawn
// as the kit's filled pill, on the page's teal and on a white card alike:
// rounded corners showing the surface beneath, the primary colour inside,
// its text readable on it.
TEST(ThemeStyleSheetTest, APlainPushButtonIsTheKitsFilledPill) {
  const ColorScheme& colors = appTheme().colors;
  // Primary and the theme's surface are both 0x06675F, so on the first ground the corner and the
  // inside have the same colour; the white ground is where the pill's shape shows.
  for (const QColor& surface : {colors.surface, QColor(Qt::white)}) {
    SCOPED_TRACE(surface.name().toStdString());
    QWidget page;
    // Makes the page paint the Window colour of its palette, the colour the corner pixel is
    // compared with.
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, surface);
    page.setPalette(palette);
    auto* button = new QPushButton(QStringLiteral("Manuelle Rechnung"), &page);
    // There is no layout here, so the button takes its own size first and the page is then made 10
    // px larger on every side.
    button->adjustSize();
    page.resize(button->width() + 20, button->height() + 20);
    button->move(10, 10);
    const QImage image = page.grab().toImage();
    const QRect box = button->geometry();
    // One pixel in from the corner of the box lies outside the arc of a rounded corner, so the
    // page must show through.
    EXPECT_EQ(image.pixelColor(box.topLeft() + QPoint(1, 1)).rgb(), surface.rgb()) << "a square corner";
    // Ten pixels from the left edge at half height is inside the pill but before its text, so a
    // letter cannot be hit.
    const QColor inside = image.pixelColor(box.left() + 10, box.center().y());
    EXPECT_EQ(inside.rgb(), colors.primary.rgb());
    // 4.5 is the WCAG minimum for normal text. White on 0x06675F has 1.05 / (0.1057 + 0.05), about
    // 6.7.
    EXPECT_GE(contrastRatio(colors.onPrimary, inside), 4.5);
  }
}

}  // namespace
}  // namespace tolvane::ui
