// The viewer page with the opener's bytes: a PDF shows its pages and
// prints under the title with slashes replaced, other bytes show "kein
// gültiges PDF" and a print only warns with that text.
#include "officedocuments/viewer/PdfViewerPage.h"
#include "RecordedKindToasts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/buttons/Buttons.h"
#include "shell/WindowCaptionBar.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"
#include "../../ui/tests/support/RecordingRoute.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

using ViewerToasts = RecordedKindToasts;

QByteArray twoPagePdf() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("Seite 1"));
    writer.newPage();
    p.drawText(100, 100, QStringLiteral("Seite 2"));
  }
  return buffer.data();
}

QCoro::Task<QByteArray> bytesLater(QByteArray bytes) { co_return bytes; }

struct Viewer {
  explicit Viewer(QByteArray bytes, const char* title = "Befund 1/2024") {
    shell::PdfViewerRouteArgs args;
    args.url = QStringLiteral("letter-1");
    args.title = QString::fromUtf8(title);
    args.loadBytes = [bytes] { return bytesLater(bytes); };
    PdfViewerDependencies deps;
    deps.toast = toasts;
    deps.reportFailure = [this](const QString& r) { reports << r; };
    deps.print = [this](QPointer<QWidget>, QByteArray pdf, QString name, QPageLayout layout) -> QCoro::Task<bool> {
      printed << name;
      layouts << layout;
      handedOut << pdf;
      return []() -> QCoro::Task<bool> { co_return true; }();
    };
    deps.save = [this](QPointer<QWidget>, QByteArray pdf, QString) -> QCoro::Task<bool> {
      handedOut << pdf;
      return []() -> QCoro::Task<bool> { co_return true; }();
    };
    page = std::make_unique<PdfViewerPage>(std::move(args), std::move(deps));
  }
  std::shared_ptr<ViewerToasts> toasts = std::make_shared<ViewerToasts>();
  QStringList reports;
  QStringList printed;
  QList<QPageLayout> layouts;
  QList<QByteArray> handedOut;  // the bytes of every print and save, in order
  std::unique_ptr<PdfViewerPage> page;
};


// The viewer covers the page it came from: its back arrow is the way back.
TEST(PdfViewerPage, ItsBackArrowLeadsBackToThePageItCameFrom) {
  Viewer v(twoPagePdf());
  ui::testing::RecordingRoute route;
  v.page->setParent(&route);
  const QList<ui::BackIconButton*> backs = v.page->findChildren<ui::BackIconButton*>();
  ASSERT_EQ(backs.size(), 1);
  route.resize(1000, 800);
  v.page->resize(route.size());
  route.show();
  EXPECT_TRUE(backs.first()->isVisible());
  backs.first()->click();
  EXPECT_EQ(route.popped, 1);
  v.page->setParent(nullptr);
}

// The viewer fills the window, whose caption controls lie over its
// top-right corner: "Senden / Drucken" ends left of them, or a click on it
// would minimise, maximise or close the window.
TEST(PdfViewerPage, TheOutputButtonEndsLeftOfTheWindowsCaptionControls) {
  Viewer v(twoPagePdf());
  v.page->resize(1280, 800);
  v.page->show();
  QCoreApplication::processEvents();
  auto* output = v.page->findChild<ui::ShareMenuButton*>(QStringLiteral("pdf_viewer_output"));
  ASSERT_NE(output, nullptr);
  const QRect button(output->mapTo(v.page.get(), QPoint(0, 0)), output->size());
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(v.page.get());
  const QRect controls(v.page->width() - caption.width(), 0, caption.width(), caption.height);
  EXPECT_FALSE(button.intersects(controls)) << "\"Senden / Drucken\" ends at x " << button.right();
}

TEST(PdfViewerPage, APdfShowsItsPagesAndPrintsUnderItsTitleInTheChosenFormat) {
  Viewer v(twoPagePdf());
  EXPECT_EQ(v.page->shownState(), QStringLiteral("loading"));
  v.page->resize(1100, 800);
  v.page->show();
  ASSERT_TRUE(runUntil([&] { return v.page->outcome().has_value(); }));
  EXPECT_EQ(v.page->shownState(), QStringLiteral("pages"));
  EXPECT_EQ(v.page->document()->pageCount(), 2);
  EXPECT_EQ(v.page->shownError(), QString());
  // The pages are Qt's PDF view of the page's own document, made by the
  // viewer's module.
  QWidget* pages = v.page->findChild<QWidget*>(QStringLiteral("pdf_viewer_pages"));
  ASSERT_NE(pages, nullptr);
  EXPECT_TRUE(pages->inherits("QPdfView"));
  EXPECT_EQ(pages->property("document").value<QPdfDocument*>(), v.page->document());
  EXPECT_LE(pages->width(), 900);
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    v.page->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/pdf-viewer.png"));
  await(v.page->print());
  v.page->setPageFormat(1);
  await(v.page->print());
  EXPECT_EQ(v.printed, (QStringList{"Befund 1-2024.pdf", "Befund 1-2024.pdf"}));
  ASSERT_EQ(v.layouts.size(), 2);
  EXPECT_EQ(v.layouts[0].pageSize().size(QPageSize::Millimeter), QSizeF(210, 297));
  EXPECT_NEAR(v.layouts[0].margins(QPageLayout::Millimeter).left(), 20.0, 0.01);
  EXPECT_EQ(v.layouts[1].pageSize().size(QPageSize::Inch), QSizeF(8.5, 11));
  EXPECT_NEAR(v.layouts[1].margins(QPageLayout::Inch).top(), 1.0, 0.001);
  EXPECT_TRUE(v.toasts->shown.isEmpty());
}

// Each output hands out the whole document: a second download or a print
// after a download gets the same bytes as the first.
TEST(PdfViewerPage, EveryOutputHandsOutTheSameBytes) {
  const QByteArray pdf = twoPagePdf();
  Viewer v(pdf);
  await(v.page->save());
  await(v.page->save());
  await(v.page->print());
  await(v.page->save());
  ASSERT_EQ(v.handedOut.size(), 4);
  for (qsizetype i = 0; i < v.handedOut.size(); ++i)
    EXPECT_EQ(v.handedOut[i], pdf) << "output " << i + 1 << " has " << v.handedOut[i].size() << " bytes";
  ASSERT_TRUE(v.page->outcome().has_value());
  EXPECT_TRUE(v.page->outcome()->ok());
  EXPECT_TRUE(v.toasts->shown.isEmpty());
}

TEST(PdfViewerPage, OtherBytesShowTheTextAndPrintingOnlyWarns) {
  Viewer v(QByteArray("\xFF\xD8\xFF\xE0 a photo"));
  await(v.page->print());  // the first use starts the load
  EXPECT_TRUE(v.printed.isEmpty());
  EXPECT_EQ(v.toasts->shown, QStringList{QStringLiteral("warning: Das Dokument ist kein gültiges PDF.")});
  EXPECT_EQ(v.page->shownError(), QStringLiteral("Das Dokument ist kein gültiges PDF."));
  EXPECT_EQ(v.page->shownState(), QStringLiteral("error"));
  EXPECT_EQ(v.reports.size(), 1);
}

}  // namespace
}  // namespace tolvane::officedocs
