// The editor's sheet against the issued PDF: the sheet drawn onto an A4
// PDF page and the invoice as it is issued, both read back with poppler's
// tools, name the same words at the same places and carry the practice's
// brand colour and form of address.

#include "InvoiceEditorTestSupport.h"

#include "billing/InvoiceDocumentService.h"
#include "billing/editor/InvoiceEditorPage.h"
#include "documents/PdfLayoutContext.h"
#include "documents/tests/pdftools_fixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace editortest;

struct Word {
  QString text;
  QRectF box;
};

// pdftotext -bbox: every word of page 1 with its box in points.
QList<Word> wordsOf(const QString& tool, const QByteArray& pdf) {
  const QString html = documents::testing::runPdfTool(tool, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("{pdf}"),
                                                             QStringLiteral("-")},
                                                      pdf);
  static const char* const kWord =
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re";
  static const QRegularExpression word(QString::fromLatin1(kWord));
  QList<Word> out;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                      QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return out;
}

// The highest (or lowest) word of that text on the page; an empty box when there is none.
QRectF boxOf(const QList<Word>& words, const QString& text, bool lowest = false) {
  std::optional<QRectF> found;
  for (const Word& w : words)
    if (w.text == text && (!found || (lowest ? w.box.top() > found->top() : w.box.top() < found->top()))) found = w.box;
  return found.value_or(QRectF());
}

// The sheet painted onto an A4 page, scaled from its width.
QByteArray sheetAsPdf(QWidget* sheet) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(documents::pdfpage::a4, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                   QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  QPainter painter(&writer);
  const double f = documents::pdfpage::a4.width() / sheet->width();
  painter.scale(f, f);
  sheet->render(&painter);
  painter.end();
  return bytes;
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 && std::abs(a.blue() - b.blue()) <= 10;
}

class InvoiceEditorPreviewTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    host.resize(1100, 1500);
  }
};

TEST_F(InvoiceEditorPreviewTest, TheSheetIsTheIssuedPageInPlacesColourAndFormOfAddress) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdftoppm, "pdftoppm");
  const QString missingFonts = documents::testing::registerDocumentFonts();
  ASSERT_TRUE(missingFonts.isEmpty()) << missingFonts.toStdString();
  struct Case {
    const char* policy;
    const char* hint;  // the payment box's instruction begins so
  };
  for (const Case& c : {Case{"formal", "Scannen Sie den Code mit Ihrer Banking-App"},
                        Case{"informal", "Scanne den Code mit deiner Banking-App"}}) {
    SCOPED_TRACE(c.policy);
    Office office;
    office.id = 1;
    office.name = QStringLiteral("Praxis Kranich");
    office.street = QStringLiteral("Lindenweg");
    office.houseNumber = QStringLiteral("4");
    office.zip = QStringLiteral("79098");
    office.city = QStringLiteral("Freiburg");
    office.brandColor = QStringLiteral("#6A1B9A");
    office.invoiceOwnerName = QStringLiteral("Anna Kranich");
    office.invoiceTaxNumber = QStringLiteral("06/123/45678");
    office.invoiceBankName = QStringLiteral("Sparkasse Freiburg");
    office.invoiceIban = QStringLiteral("DE89370400440532013000");
    office.invoiceBic = QStringLiteral("COBADEFFXXX");
    office.patientSalutation = QString::fromLatin1(c.policy);
    world.office = office;
    world.patients = {patient(7, "Eva", "Roth")};
    auto* page = new InvoiceEditorPage(locator, forPrescription(40), world.sources(), &host);
    page->resize(host.size());
    host.show();
    page->show();
    ASSERT_TRUE(runUntil([&] { return !page->model().state().isLoading && page->model().isActive(); }));
    page->model().setLine(QStringLiteral("Krankengymnastik"), 2, 2800, std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_EQ(page->sheets().size(), 1);
    QWidget* sheet = page->sheets()[0];
    // Until the position's row is laid out on the sheet.
    ASSERT_TRUE(runUntil([&] {
      for (QLabel* label : sheet->findChildren<QLabel*>(QStringLiteral("invoice_recipient")))
        if (label->isVisible() && label->height() > 10) return sheet->width() > 400;
      return false;
    }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    InvoicePdfInputs issued;
    issued.office = office;
    issued.invoice.id = 9;
    issued.invoice.officeId = 1;
    issued.invoice.patientId = 7;
    issued.invoice.prescriptionId = 40;
    issued.invoice.status = QStringLiteral("issued");
    InvoiceItem item;
    item.description = QStringLiteral("Krankengymnastik");
    item.quantity = 2;
    item.unitPriceCents = 2800;
    item.totalCents = 5600;
    issued.items = {item};
    issued.patient = world.patients[0];
    issued.prescription = world.prescription->prescription;
    const QByteArray printed = renderInvoiceDocument(issued, {});
    const QByteArray preview = sheetAsPdf(sheet);
    const QList<Word> p = wordsOf(pdftotext, printed);
    const QList<Word> v = wordsOf(pdftotext, preview);

    // Where the printed blocks sit across the page, and the letterhead's and footer's height on it.
    struct Place {
      const char* word;
      bool lowest;
      bool sameHeight;  // the block sits as high on the sheet as on the paper
    };
    for (const Place& place : {Place{"Kranich", false, true}, Place{"Gesamtbetrag", false, false},
                               Place{"Bequem", false, false}, Place{"Umsatzsteuer", false, false},
                               Place{"Kranich", true, true}, Place{"Verwendung", false, false}}) {
      SCOPED_TRACE(place.word);
      const QRectF a = boxOf(p, QString::fromLatin1(place.word), place.lowest);
      const QRectF b = boxOf(v, QString::fromLatin1(place.word), place.lowest);
      ASSERT_FALSE(a.isNull());
      ASSERT_FALSE(b.isNull()) << "the sheet lacks the word";
      EXPECT_NEAR(b.left(), a.left(), 2.0);
      EXPECT_NEAR(b.height(), a.height(), 1.0);  // the same face and size
      if (place.sameHeight) EXPECT_NEAR(b.top(), a.top(), 3.0);
    }
    // The payment box below the total: as far as on the paper, but for the sheet's row spacing.
    const double printedGap = boxOf(p, QStringLiteral("Bequem")).top() - boxOf(p, QStringLiteral("Gesamtbetrag")).top();
    const double previewGap = boxOf(v, QStringLiteral("Bequem")).top() - boxOf(v, QStringLiteral("Gesamtbetrag")).top();
    EXPECT_NEAR(previewGap, printedGap, 12.0);

    // The title in the display face, as large as printed.
    const QRectF title = boxOf(v, QStringLiteral("Rechnung"));
    EXPECT_NEAR(title.height(), boxOf(p, QStringLiteral("Rechnung")).height(), 1.0);

    const QString previewText = documents::testing::runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, preview)
                                    .simplified();
    EXPECT_TRUE(previewText.contains(QString::fromUtf8(c.hint))) << previewText.toStdString();

    // The total's bar in the brand colour, on the paper (pdftoppm) and on the sheet.
    const QColor brand = documents::PdfPalette::fromBrandColor(office.brandColor).brand;
    const QRectF bar = boxOf(p, QStringLiteral("Gesamtbetrag"));
    const QImage paper = documents::testing::pdftoppmPage(pdftoppm, printed, 1);
    ASSERT_FALSE(paper.isNull());
    EXPECT_TRUE(near(paper.pixelColor(int(bar.left() - 5), int(bar.center().y())), brand));
    const QImage shown = sheet->grab().toImage();
    const double f = sheet->width() / documents::pdfpage::a4.width();
    const QRectF shownBar = boxOf(v, QStringLiteral("Gesamtbetrag"));
    EXPECT_TRUE(near(shown.pixelColor(int((shownBar.left() - 5) * f), int(shownBar.center().y() * f)), brand))
        << shown.pixelColor(int((shownBar.left() - 5) * f), int(shownBar.center().y() * f)).name().toStdString();
    if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
      shown.save(QString::fromLocal8Bit(dir) + QStringLiteral("/invoice-preview-%1.png").arg(QString::fromLatin1(c.policy)));
      paper.save(QString::fromLocal8Bit(dir) + QStringLiteral("/invoice-paper-%1.png").arg(QString::fromLatin1(c.policy)));
    }
    delete page;
  }
}

}  // namespace
}  // namespace tolvane
