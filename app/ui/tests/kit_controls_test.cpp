// Qt's own controls that a screen uses as they come (a line edit, a combo
// box, a date box with its calendar, a check box, a tab bar, a plain text
// edit) are drawn in the kit's look by the application's style and style
// sheet, on the pages' teal, without the screen dressing them.
#include "ui/theme/KitStyle.h"
#include "ui/theme/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tolvane::ui {
namespace {

const ColorScheme& scheme() { return appTheme().colors; }

// A page in the surface colour, as the screens are.
class KitControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.setAutoFillBackground(true);
    // The page takes the focus, so that the controls show their rest.
    page.setFocusPolicy(Qt::StrongFocus);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, scheme().surface);
    page.setPalette(palette);
    column = new QVBoxLayout(&page);
    page.resize(360, 240);
  }
  template <typename W>
  W* add(W* w) {
    column->addWidget(w);
    column->addStretch(1);
    page.show();
    page.setFocus();
    QApplication::processEvents();
    return w;
  }
  QImage shotOf(QWidget* w) { return w->grab().toImage(); }

  QWidget page;
  QVBoxLayout* column = nullptr;
};

int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        ++n;
    }
  return n;
}

// Every plain input control is the kit's filled field, its underline there
// while it has no focus (Fusion drew a white box whose frame hardly showed
// on teal until it was focused).
struct FieldCase {
  const char* kind;
  std::function<QWidget*()> make;
};

TEST_F(KitControlsTest, EveryPlainInputControlIsTheKitsFieldWithItsUnderlineAtRest) {
  const QList<FieldCase> cases = {
      {"line edit", [] { return new QLineEdit(QStringLiteral("14")); }},
      {"search field", [] {
         auto* e = new QLineEdit;
         e->setPlaceholderText(QStringLiteral("Suchen"));
         e->setClearButtonEnabled(true);
         return e;
       }},
      {"combo box", [] {
         auto* c = new QComboBox;
         c->addItems({QStringLiteral("Alle"), QStringLiteral("0-4")});
         return c;
       }},
      {"date box", [] {
         auto* d = new QDateEdit(QDate(2026, 11, 24));
         d->setCalendarPopup(true);
         return d;
       }},
      {"time box", [] { return new QTimeEdit(QTime(9, 30)); }},
      {"plain text", [] { return new QPlainTextEdit(QStringLiteral("Notiz")); }},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.kind);
    QWidget* field = add(c.make());
    field->setMinimumWidth(200);
    QApplication::processEvents();
    EXPECT_TRUE(field->property(kKitFieldProperty).toBool());
    ASSERT_FALSE(field->hasFocus());
    const QImage image = shotOf(field);
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/kit_field_%1.png").arg(QString::fromUtf8(c.kind)));
    const int bottom = image.height() - 1;
    EXPECT_EQ(image.pixelColor(image.width() / 2, bottom).rgb(), scheme().secondary.rgb()) << "the resting underline";
    // Inside: the container colour (not Fusion's base frame, not teal).
    EXPECT_EQ(image.pixelColor(image.width() - 40, image.height() / 2).rgb(), QColor(Qt::white).rgb());
    delete field;
  }
}

TEST_F(KitControlsTest, AFocusedFieldShowsTheWiderPrimaryUnderline) {
  auto* field = add(new QLineEdit);
  field->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());
  const QImage image = shotOf(field);
  for (int row : {1, 2})
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - row).rgb(), scheme().primary.rgb()) << row;
}

// A field that a style sheet dresses (its own, or a form's rule for its
// class) keeps that look; the field inside a date box is part of the box.
TEST_F(KitControlsTest, AFieldDressedByAStyleSheetOrInsideABoxIsLeftAsItIs) {
  auto* own = add(new QLineEdit);
  own->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  auto* sheet = new QWidget;
  sheet->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #C9DDE2; }"));
  auto* inner = new QLineEdit(sheet);
  auto* date = add(new QDateEdit);
  add(sheet);
  QApplication::processEvents();
  EXPECT_FALSE(own->property(kKitFieldProperty).toBool());
  EXPECT_FALSE(inner->property(kKitFieldProperty).toBool());
  EXPECT_TRUE(date->property(kKitFieldProperty).toBool());
  ASSERT_NE(date->findChild<QLineEdit*>(), nullptr);
  EXPECT_FALSE(date->findChild<QLineEdit*>()->property(kKitFieldProperty).toBool());
  // A field made on its own and then put into a dressed form takes the
  // form's look.
  auto* moved = new QLineEdit;
  moved->ensurePolished();
  EXPECT_TRUE(moved->property(kKitFieldProperty).toBool());
  moved->setParent(sheet);
  moved->show();
  QApplication::processEvents();
  EXPECT_FALSE(moved->property(kKitFieldProperty).toBool());
  // A style sheet given later takes the field back out.
  auto* later = add(new QLineEdit);
  EXPECT_TRUE(later->property(kKitFieldProperty).toBool());
  later->setStyleSheet(QStringLiteral("color: red;"));
  EXPECT_FALSE(later->property(kKitFieldProperty).toBool());
}

// A combo box's arrow reads on its white field, and the list it opens is one
// of the kit's menus, its rows drawn by a styled delegate.
TEST_F(KitControlsTest, AComboBoxShowsItsArrowAndOpensTheKitsMenu) {
  auto* combo = add(new QComboBox);
  combo->addItems({QStringLiteral("Alle"), QStringLiteral("0-4"), QStringLiteral("5-14")});
  combo->setMinimumWidth(200);
  QApplication::processEvents();
  const QImage image = shotOf(combo);
  const QColor ink = *scheme().onPrimaryContainer;
  EXPECT_GT(countNear(image, QRect(image.width() - 24, 0, 24, image.height()), ink, 40), 4) << "no arrow";
  EXPECT_NE(qobject_cast<QStyledItemDelegate*>(combo->itemDelegate()), nullptr);
  combo->showPopup();
  QApplication::processEvents();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  const QImage popup = list->window()->grab().toImage();
  EXPECT_GT(countNear(popup, popup.rect(), scheme().surface, 2), popup.width() * popup.height() / 2);
  combo->hidePopup();
}

// The arrows' pictures are drawn into the cache folder, where a later start
// finds them and takes them as they are.
TEST_F(KitControlsTest, TheFieldArrowsAreDrawnOnceIntoTheCache) {
  const QString rule = kitFieldArrowRule(scheme());
  const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
  QStringList files;
  for (auto it = url.globalMatch(rule); it.hasNext();) files << it.next().captured(1);
  ASSERT_EQ(files.size(), 2) << rule.toStdString();
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  for (const QString& file : files) {
    EXPECT_TRUE(file.startsWith(cache)) << file.toStdString();
    const QImage picture(file);
    EXPECT_EQ(picture.size(), QSize(32, 32)) << file.toStdString();
  }
  // A picture already there is taken as it is, not drawn again.
  const QDateTime written = QFileInfo(files.first()).lastModified();
  EXPECT_EQ(kitFieldArrowRule(scheme()), rule);
  EXPECT_EQ(QFileInfo(files.first()).lastModified(), written);
}

// The date box's calendar is the frame's date picker: light days on the
// primary colour, no red weekend, the kit's chevrons.
TEST_F(KitControlsTest, TheDateBoxesCalendarIsTheKitsDatePicker) {
  auto* date = add(new QDateEdit(QDate(2026, 11, 24)));
  date->setCalendarPopup(true);
  QCalendarWidget* calendar = date->calendarWidget();
  calendar->ensurePolished();
  for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
    EXPECT_EQ(calendar->weekdayTextFormat(day).foreground().color(), scheme().onPrimary) << day;
  calendar->resize(280, 220);
  const QImage image = calendar->grab().toImage();
  EXPECT_GT(countNear(image, image.rect(), scheme().primary, 2), image.width() * image.height() / 2);
  EXPECT_EQ(countNear(image, image.rect(), QColor(Qt::red), 60), 0);
  auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
  ASSERT_NE(next, nullptr);
  const QImage arrow = next->icon().pixmap(24, 24).toImage();
  EXPECT_GT(countNear(arrow, arrow.rect(), scheme().onPrimary, 30), 4);
}

// The check box is the kit's: an 18 square with a 2 wide border in its text
// colour (white on teal), empty at rest, filled with that colour when ticked
// (Fusion drew a white box with a grey frame).
TEST_F(KitControlsTest, ACheckBoxIsTheKitsSquareInItsTextColour) {
  auto* box = add(new QCheckBox(QStringLiteral("Beihilfe")));
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  EXPECT_EQ(indicator.size(), QSize(18, 18));
  const QColor ink = box->palette().color(QPalette::WindowText);
  QImage image = shotOf(box);
  const QPoint centre = indicator.center();
  EXPECT_EQ(image.pixelColor(centre).rgb(), scheme().surface.rgb()) << "empty at rest";
  EXPECT_EQ(image.pixelColor(indicator.left() + 1, centre.y()).rgb(), ink.rgb()) << "the border";
  box->setChecked(true);
  image = shotOf(box);
  EXPECT_EQ(image.pixelColor(indicator.left() + 4, indicator.top() + 4).rgb(), ink.rgb()) << "filled";
  EXPECT_GT(countNear(image, indicator, scheme().primary, 30), 6) << "the tick";
}

// A plain tab bar reads as the kit's page tabs: no tab shapes, white labels
// on the page, the current tab underlined in white.
TEST_F(KitControlsTest, ATabBarIsTheKitsPageTabs) {
  auto* tabs = add(new QTabBar);
  tabs->addTab(QStringLiteral("Abrechenbar"));
  tabs->addTab(QStringLiteral("Einstellungen"));
  QApplication::processEvents();
  const QImage image = shotOf(tabs);
  const QRect current = tabs->tabRect(0);
  const QRect other = tabs->tabRect(1);
  EXPECT_EQ(image.pixelColor(current.center().x(), current.bottom() - 1).rgb(), scheme().onSecondary.rgb());
  EXPECT_EQ(image.pixelColor(other.center().x(), other.bottom() - 1).rgb(), scheme().surface.rgb());
  EXPECT_EQ(image.pixelColor(other.left() + 3, other.top() + 3).rgb(), scheme().surface.rgb()) << "a tab shape";
  EXPECT_GT(countNear(image, other, scheme().onPrimary, 40), 10) << "the label";
}

// The libraries of Qt's image format plugins mapped into this process.
QStringList imageFormatLibraries() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("/proc/self/maps unreadable")};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype at = line.indexOf("/imageformats/");
    if (at >= 0 && !found.contains(QString::fromUtf8(line.mid(line.indexOf('/')))))
      found << QString::fromUtf8(line.mid(line.indexOf('/')));
  }
  return found;
}

// A picture written as PNG reads back pixel for pixel as it was drawn:
// premultiplied, straight and opaque pictures, see-through and half
// see-through pixels, sizes that are no power of two.
TEST(KitPictureFiles, APictureWrittenAsPngReadsBackAsDrawn) {
  struct Case {
    const char* name;
    QImage picture;
  };
  QImage soft(32, 32, QImage::Format_ARGB32_Premultiplied);
  soft.fill(Qt::transparent);
  {
    QPainter p(&soft);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 120, 110, 160));
    p.setPen(QPen(QColor(250, 240, 10), 3));
    p.drawEllipse(QRectF(3.5, 4.5, 24, 20));
  }
  QImage straight(7, 3, QImage::Format_ARGB32);
  for (int y = 0; y < straight.height(); ++y)
    for (int x = 0; x < straight.width(); ++x) straight.setPixel(x, y, qRgba(x * 36, 255 - y * 80, 7 * x * y, x * 40));
  QImage opaque(5, 9, QImage::Format_RGB32);
  opaque.fill(QColor(1, 2, 3));
  opaque.setPixel(4, 8, qRgb(255, 254, 0));
  QImage clear(3, 2, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  const std::vector<Case> cases = {{"soft", soft}, {"straight", straight}, {"opaque", opaque}, {"clear", clear}};
  for (const Case& c : cases) {
    const QImage read = QImage::fromData(pngFileBytes(c.picture), "PNG");
    ASSERT_FALSE(read.isNull()) << c.name;
    ASSERT_EQ(read.size(), c.picture.size()) << c.name;
    const QImage drawn = c.picture.convertToFormat(QImage::Format_ARGB32);
    const QImage back = read.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) differing += drawn.pixel(x, y) != back.pixel(x, y);
    EXPECT_EQ(differing, 0) << c.name;
  }
}

// Drawing the arrows of a colour not drawn before writes their files
// without loading Qt's image format plugins (which would stay mapped, with
// their libraries, for the rest of the run); the files read as PNG. Looked
// at in a process of its own, where no other test read a picture before.
TEST(KitPictureFiles, TheFieldArrowsAreWrittenWithoutTheImagePlugins) {
  if (qEnvironmentVariableIsEmpty("TOLVANE_TEST_ARROWS_ALONE")) {
    QProcess alone;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANE_TEST_ARROWS_ALONE"), QStringLiteral("1"));
    alone.setProcessEnvironment(env);
    alone.setProcessChannelMode(QProcess::MergedChannels);
    alone.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KitPictureFiles.TheFieldArrowsAreWrittenWithoutTheImagePlugins")});
    ASSERT_TRUE(alone.waitForFinished(120000));
    EXPECT_EQ(alone.exitCode(), 0) << alone.readAll().toStdString();
    return;
  }
  ColorScheme colors = scheme();
  colors.onPrimaryContainer = QColor::fromRgb(QRandomGenerator::global()->bounded(0x1000000u));
  const QString rule = kitFieldArrowRule(colors);
  const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
  QStringList files;
  for (auto it = url.globalMatch(rule); it.hasNext();) files << it.next().captured(1);
  ASSERT_EQ(files.size(), 2) << rule.toStdString();
  EXPECT_EQ(imageFormatLibraries(), QStringList());
  for (const QString& file : files) {
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(written.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) << file.toStdString();
    written.close();
    const QImage picture(file);
    EXPECT_EQ(picture.size(), QSize(32, 32)) << file.toStdString();
    EXPECT_GT(countNear(picture, picture.rect(), *colors.onPrimaryContainer, 8), 0) << file.toStdString();
    QFile::remove(file);
  }
}

}  // namespace
}  // namespace tolvane::ui
