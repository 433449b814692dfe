// Cost of a PDF document per page: a 12-page appointment list (a 300-row
// table whose header repeats on every page, the practice footer with
// "Seite N von 12") laid out and written, against a 1-page document of the
// same rows in the same run. Both numbers include the two passes the page
// count needs.
//
//   bench_pdf_layout [rounds]       (default 10 of each; the median is printed)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// fonts are Debian's Roboto (fonts-roboto).

#include "Goal.h"
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane;
using namespace tolvane::documents;

Office practice() {
  Office o;
  o.name = QStringLiteral("Praxis am Markt");
  o.street = QStringLiteral("Marktplatz");
  o.houseNumber = QStringLiteral("1");
  o.zip = QStringLiteral("12345");
  o.city = QStringLiteral("Musterstadt");
  o.phoneNumber = QStringLiteral("0123 45678");
  o.email = QStringLiteral("info@praxis.example");
  o.website = QStringLiteral("praxis.example");
  return o;
}

// Rows as high as 300 of them need for twelve pages.
constexpr double kRowPadding = 2.5;

PdfDocumentPlan appointmentList(int rows) {
  const Office office = practice();
  const PdfLayoutContext ctx = PdfLayoutContext::create(office);
  PdfTable table;
  table.columns = {PdfColumnWidth::fixed(90), PdfColumnWidth::fixed(70), PdfColumnWidth::flex(), PdfColumnWidth::fixed(70)};
  table.headerRows = 1;
  table.border = ctx.tableBorder();
  table.rows.append({{ctx.headerCell(QStringLiteral("Datum")), ctx.headerCell(QStringLiteral("Uhrzeit")),
                      ctx.headerCell(QStringLiteral("Behandlung")),
                      ctx.headerCell(QStringLiteral("Betrag"), PdfTextAlign::right)},
                     ctx.cardDecoration()});
  PdfTextOptions right;
  right.align = PdfTextAlign::right;
  for (int i = 0; i < rows; ++i) {
    const PdfTextStyle style = ctx.textStyle({.size = 9});
    table.rows.append(
        {{ctx.tableCell(pdfText(QStringLiteral("Mo, %1.03.2025").arg(1 + i % 28, 2, 10, QLatin1Char('0')), style)),
          ctx.tableCell(pdfText(QStringLiteral("09:00-09:30"), style)),
          ctx.tableCell(pdfPadding(QMarginsF(0, kRowPadding, 0, kRowPadding),
                                   pdfText(QStringLiteral("Krankengymnastik %1").arg(i + 1), style))),
          ctx.tableCell(pdfText(QStringLiteral("25,00 EUR"), style, right), PdfAlignment::centerRight())},
         {}});
  }
  PdfPageRun run;
  run.theme = ctx.pageTheme();
  const PdfFontSet fonts = ctx.fonts();
  run.footer = [office, fonts](int page, int count) {
    return buildPdfFooter(fonts.regular, fonts.medium, office, page, count);
  };
  run.body = {ctx.letterhead(), ctx.sectionTitle(QStringLiteral("Termine")), pdfGap(0, 12), pdfTable(table)};
  return {QStringLiteral("Termine"), {run}};
}

struct Measured {
  double msPerPage = 0;
  int pages = 0;
};

Measured measure(int rows, int rounds) {
  const PdfDocumentPlan plan = appointmentList(rows);
  std::vector<double> ms;
  int pages = 0;
  (void)writePdfDocument(plan);  // warm up: fonts opened, caches filled
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    const auto laid = layoutPdfDocument(plan);
    const QByteArray pdf = paintPdfDocument(*laid, plan.title);
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    pages = pageCountOf(*laid);
    if (pdf.isEmpty()) std::abort();
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2] / std::max(1, pages), pages};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  for (const char* cut : {"Regular", "Medium", "Bold", "Italic"})
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-%1.ttf").arg(QLatin1String(cut)));
  const Measured twelve = measure(300, rounds);
  const Measured one = measure(12, rounds);
  if (twelve.pages != 12 || one.pages != 1) {
    std::fprintf(stderr, "pdf_layout: expected 12 and 1 pages, laid out %d and %d\n", twelve.pages, one.pages);
    return 1;
  }
  const double worst = std::max(twelve.msPerPage, one.msPerPage);
  std::printf("PDF LAYOUT ms_per_page_12=%.2f ms_per_page_1=%.2f%s\n", twelve.msPerPage, one.msPerPage,
              qPrintable(tolvane::bench::verdict(QStringLiteral("under 20 ms a page"), worst < 20,
                                                 QStringLiteral("%1 ms a page").arg(worst, 0, 'f', 2))));
  return 0;
}
