/*
 * Checks the digit matcher and the layout widgets by giving them fixed sizes and reading back
 * geometry or pixels. Each test builds its own widgets, so none depends on another having run. The
 * form page is tested first through the function that picks an arrangement from width and present
 * parts, then through real widgets at the same breakpoint. The QR code test hands its picture to
 * an external reader and is skipped where that program is not installed.
 */
#include "UiTestSupport.h"
#include "ui/layout/Layout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

// Only ASCII digits count, and exactly n of them. QChar::isDigit() would accept the Arabic-Indic
// and full-width rows, and a regular expression ending in $ would accept the trailing newline.
TEST(LayoutTest, MatchesDigitCount) {
  struct Case {
    const char* text;
    int n;
    bool match;
  };
  const Case cases[] = {
      {"12345", 5, true}, {"1234 ", 5, false}, {"1234", 5, false}, {"123456", 5, false},
      {"", 0, true},      {"12a45", 5, false}, {"\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5", 5, false},  // Arabic-Indic
      {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95", 5, false},                      // full-width
      {"12345\n", 5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesDigitCount(QString::fromUtf8(c.text), c.n), c.match) << c.text;
}

TEST(LayoutTest, PanelsAndGapsTakeTheirSizes) {
  // Nothing here is shown or laid out, so the gaps must have their sizes from construction on.
  EXPECT_EQ(PanelCard(nullptr).padding(), QMargins(16, 16, 16, 16));
  EXPECT_EQ(SmallGap().size(), QSize(0, 8));
  EXPECT_EQ(LargeHorizontalGap().size(), QSize(16, 0));
}

TEST(FormPageLayoutTest, SideBySideFromTheBreakpoint) {
  EXPECT_EQ(formPageArrangement(899, true, true), FormPageArrangement::stacked);
  EXPECT_EQ(formPageArrangement(900, true, true), FormPageArrangement::sideBySide);
  EXPECT_EQ(formPageArrangement(900, false, false), FormPageArrangement::empty);
  EXPECT_EQ(formPageArrangement(500, true, false), FormPageArrangement::firstOnly);
  auto* nav = new QWidget();
  auto* form = new QWidget();
  nav->setMinimumHeight(100);
  form->setMinimumHeight(200);
  FormPageLayout layout(nav, form);
  layout.show();
  layout.resize(900, 400);
  EXPECT_EQ(nav->geometry().top(), form->geometry().top());
  // QRect::right() is the last pixel inside, hence the + 1 before the gap of 16: a nav 400 wide at
  // left 0 has right 399, so the form starts at 416. bottom() works the same way below.
  EXPECT_EQ(form->geometry().left(), nav->geometry().right() + 1 + 16);
  layout.resize(899, 400);
  EXPECT_EQ(nav->width(), 899);
  EXPECT_EQ(form->geometry().top(), nav->geometry().bottom() + 1 + 16);
  FormPageLayout none(nullptr, nullptr);
  EXPECT_EQ(none.sizeHint(), QSize(0, 0));
}

// A part filled while its page is hidden (a card whose data arrives on
// another tab) takes its new height when the page is shown.
TEST(FormPageLayoutTest, APartThatGrowsIsLaidOutAgain) {
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(0, 0, 0, 0);
  // Without margins and spacing, the label below starts exactly where the form page ends, so any
  // stale height shows up in its y.
  column->setSpacing(0);
  auto* form = new QWidget();
  auto* formColumn = new QVBoxLayout(form);
  formColumn->setContentsMargins(0, 0, 0, 0);
  auto* first = new QLabel(QStringLiteral("Anamnese"));
  formColumn->addWidget(first);
  auto* layout = new FormPageLayout(nullptr, form);
  column->addWidget(layout);
  auto* below = new QLabel(QStringLiteral("darunter"));
  column->addWidget(below);
  column->addStretch(1);
  page.resize(600, 800);
  page.show();
  QCoreApplication::processEvents();
  const int before = form->height();
  EXPECT_EQ(below->y(), layout->geometry().bottom() + 1);
  page.hide();
  // Five lines of at least 40 each give the 200 that the form must grow by; spacing between them
  // can only add to it.
  for (int i = 0; i < 5; ++i) {
    auto* line = new QLabel(QStringLiteral("Antwort"));
    line->setMinimumHeight(40);
    formColumn->addWidget(line);
  }
  // Layout requests posted while the page is hidden are delivered here, before show(), so the new
  // height must still be right afterwards.
  QCoreApplication::processEvents();
  page.show();
  QCoreApplication::processEvents();
  EXPECT_GE(form->height(), before + 200);
  EXPECT_EQ(layout->height(), form->height());
  EXPECT_EQ(below->y(), layout->geometry().bottom() + 1);
}

TEST(QrCodeBoxTest, DecodesBackToItsText) {
  const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg missing: scripts/install-deps installs zbar-tools";
  const QString text = QStringLiteral("https://praxis.example/check-in?t=Ab12");
  const QImage qr = renderQrCode(text, 200);
  ASSERT_EQ(qr.size(), QSize(200, 200));
  EXPECT_EQ(qr.pixelColor(0, 0).alpha(), 0);  // transparent quiet zone
  // White on transparent: composed over black, then inverted for the reader.
  QImage composed(qr.size(), QImage::Format_RGB32);
  composed.fill(Qt::black);
  {
    // The inner scope ends the painter before invertPixels() changes the picture it draws on.
    QPainter p(&composed);
    p.drawImage(0, 0, qr);
  }
  composed.invertPixels();
  maybeSaveImage(composed, QStringLiteral("qr_code"));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("qr.png"));
  ASSERT_TRUE(composed.save(file));
  QProcess proc;
  // With --raw the reader prints the bare text without the code type in front; trimmed() removes
  // the line end.
  proc.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
  ASSERT_TRUE(proc.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(proc.readAllStandardOutput()).trimmed(), text);
}

TEST(PageBackgroundTest, FillsWithTheSecondaryColourAndSkipsAMissingWatermark) {
  PageBackground page(nullptr, std::nullopt, true, QStringLiteral("assets/images/none/missing.webp"));
  page.resize(100, 100);
  EXPECT_FALSE(page.hasWatermarkImage());
  // Rendering over black makes an unpainted background show up as black instead of the expected
  // colour.
  const QImage image = renderWidget(page, Qt::black);
  EXPECT_EQ(image.pixelColor(50, 50), QColor(0x088177));
}
