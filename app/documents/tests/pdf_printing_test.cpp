/*
 * Checks what printPdf and the filing functions report for the different ways a print can end,
 * with the dialog, the save function and the filing step replaced by lambdas. The print helper
 * drives the outcome cases: it installs a scripted dialog, waits for the coroutine and returns
 * what happened. The dialog is shared state behind setPrintDialog, so its users here clear it
 * again after their runs. The filing tests start from a ready print result or a cancelled dialog
 * and count how often the filing step runs.
 */
#include "documents/PdfEngine.h"
#include "documents/PdfPrinting.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QPrinter>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvane::documents {
namespace {

QByteArray onePagePdf() {
  PdfPageRun run;
  run.body.append(pdfText(QStringLiteral("Hallo"), PdfTextStyle{}));
  return writePdfDocument({QStringLiteral("x"), {run}});
}

// What the replaced dialog does: accept with a writable file, decline, accept with a path that
// cannot be written, or throw before a choice is made.
enum class Dialog { prints, cancels, printerFails, throws };
// With none an empty function is passed, so there is nothing to fall back on; with cancels a
// function runs and answers false.
enum class Save { none, saves, cancels };

struct Outcome {
  PrintResult result;
  int saveCalls = 0;
  QByteArray savedBytes;
  QString savedName;
  bool dialogOpened = false;
};

// The lambdas refer to locals of this function, so the dialog is cleared before those go out of
// scope. waitFor runs the coroutine to its end first, which makes the fields of Outcome final by
// then.
Outcome print(const QByteArray& pdf, Dialog dialog, Save save) {
  QTemporaryDir dir;
  Outcome out;
  setPrintDialog([&](QPointer<QWidget>, QPrinter& printer) -> bool {
    out.dialogOpened = true;
    printer.setOutputFormat(QPrinter::PdfFormat);
    switch (dialog) {
      case Dialog::prints:
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        return true;
      case Dialog::cancels:
        return false;
      case Dialog::printerFails:
        // A printer that cannot be written to.
        printer.setOutputFileName(dir.filePath(QStringLiteral("missing/folder/printed.pdf")));
        return true;
      case Dialog::throws:
        throw std::runtime_error("no print system");
    }
    return false;
  });
  SavePdfFunction saveFunction;
  if (save != Save::none) {
    // The captures of a coroutine lambda live in the closure and not in the coroutine frame; bytes
    // and name are taken by value and so belong to the frame.
    saveFunction = [&out, save](QPointer<QWidget>, QByteArray bytes, QString name) -> QCoro::Task<bool> {
      ++out.saveCalls;
      out.savedBytes = bytes;
      out.savedName = name;
      co_return save == Save::saves;
    };
  }
  out.result = QCoro::waitFor(printPdf(nullptr, pdf, QStringLiteral("Brief.pdf"), saveFunction));
  setPrintDialog({});
  return out;
}

TEST(PdfPrintingOutcomes, OnlyAPrintedOrSavedPaperCountsAsHandedOver) {
  struct Case {
    const char* name;
    Dialog dialog;
    Save save;
    PrintResult result;
    int saveCalls;
  };
  // The rows tie saving to a failed print. With a failing printer the dialog is still accepted;
  // the write fails, the save function is called once, and its true gives savedInstead while its
  // false gives failed, not cancelled. The accepted and declined rows get a working save function
  // too, to show that it is left alone.
  const Case cases[] = {
      {"dialog accepted", Dialog::prints, Save::saves, PrintResult::printed, 0},
      {"dialog cancelled", Dialog::cancels, Save::saves, PrintResult::cancelled, 0},
      {"failing printer, then saved", Dialog::printerFails, Save::saves, PrintResult::savedInstead, 1},
      {"failing printer, saving cancelled", Dialog::printerFails, Save::cancels, PrintResult::failed, 1},
      {"failing printer, nothing to save with", Dialog::printerFails, Save::none, PrintResult::failed, 0},
      {"dialog cannot open, then saved", Dialog::throws, Save::saves, PrintResult::savedInstead, 1},
      {"dialog cannot open, saving cancelled", Dialog::throws, Save::cancels, PrintResult::failed, 1},
  };
  const QByteArray pdf = onePagePdf();
  for (const Case& c : cases) {
    const Outcome out = print(pdf, c.dialog, c.save);
    EXPECT_EQ(out.result, c.result) << c.name;
    EXPECT_EQ(out.saveCalls, c.saveCalls) << c.name;
    if (c.saveCalls > 0) {
      EXPECT_EQ(out.savedBytes, pdf) << c.name;
      EXPECT_EQ(out.savedName, QStringLiteral("Brief.pdf")) << c.name;
    }
  }
}

TEST(PdfPrintingOutcomes, BytesThatAreNoPdfOpenNoDialog) {
  // Empty bytes, a bare start of the PDF signature and plain text are refused before the dialog
  // opens. Dialog and save function would both succeed here, so unreadable can come only from the
  // bytes.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("%PDF-1."), QByteArray("just some text, no document")}) {
    const Outcome out = print(bytes, Dialog::prints, Save::saves);
    EXPECT_EQ(out.result, PrintResult::unreadable) << bytes.toStdString();
    EXPECT_FALSE(out.dialogOpened);
    EXPECT_EQ(out.saveCalls, 0);
  }
  EXPECT_TRUE(isPdfBytes(onePagePdf()));
}

TEST(PdfPrintingOutcomes, TheDialogStartsWithA4AndTwentyMillimetresOrTheGivenPaper) {
  QList<QPageLayout> offered;
  setPrintDialog([&](QPointer<QWidget>, QPrinter& printer) {
    offered.append(printer.pageLayout());
    // Declining ends the run once the layout has been noted, so nothing is printed.
    return false;
  });
  const QByteArray pdf = onePagePdf();
  QCoro::waitFor(printPdf(nullptr, pdf, QStringLiteral("a.pdf")));
  const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
  QCoro::waitFor(printPdf(nullptr, pdf, QStringLiteral("b.pdf"), {}, a5));
  setPrintDialog({});
  ASSERT_EQ(offered.size(), 2);
  EXPECT_EQ(offered[0].pageSize().id(), QPageSize::A4);
  EXPECT_EQ(offered[0].orientation(), QPageLayout::Portrait);
  EXPECT_NEAR(offered[0].margins(QPageLayout::Millimeter).left(), 20, 0.1);
  EXPECT_NEAR(offered[0].margins(QPageLayout::Millimeter).bottom(), 20, 0.1);
  EXPECT_EQ(offered[1].pageSize().id(), QPageSize::A5);
  EXPECT_EQ(offered[1].orientation(), QPageLayout::Landscape);
}

TEST(PdfPrintingOutcomes, HandedOverMeansPrintedOrSaved) {
  struct Case {
    PrintResult result;
    bool handedOver;
  };
  for (const Case& c : {Case{PrintResult::printed, true}, Case{PrintResult::savedInstead, true},
                        Case{PrintResult::cancelled, false}, Case{PrintResult::unreadable, false},
                        Case{PrintResult::failed, false}})
    EXPECT_EQ(isHandedOver(c.result), c.handedOver) << int(c.result);
}

// A task that ends with the given result, so the filing logic can be tested without dialog or
// printer.
QCoro::Task<PrintResult> answered(PrintResult result) { co_return result; }

TEST(PdfPrintingWithFiling, FilesOnlyAfterAPrintedOrSavedPaperAndSaysWhetherItWasFiled) {
  struct Case {
    PrintResult print;
    bool fileAnswer;
    bool fileThrows;
    bool tried;
    bool filed;
  };
  const QList<Case> cases = {
      {PrintResult::printed, true, false, true, true},
      {PrintResult::savedInstead, true, false, true, true},
      {PrintResult::printed, false, false, true, false},
      {PrintResult::printed, true, true, true, false},
      {PrintResult::cancelled, true, false, false, false},
      {PrintResult::failed, true, false, false, false},
      {PrintResult::unreadable, true, false, false, false},
  };
  for (const Case& c : cases) {
    int filings = 0;
    // A step that throws counts as tried but not filed: for printed with fileThrows the counter
    // goes to 1, the exception does not reach the caller of fileAfterHandOver, and filed is false.
    // For cancelled the counter stays at 0.
    const FilingStep file = [&filings, c]() -> QCoro::Task<bool> {
      ++filings;
      if (c.fileThrows) throw std::runtime_error("upload refused");
      co_return c.fileAnswer;
    };
    const FiledPrint r = QCoro::waitFor(fileAfterHandOver(answered(c.print), file));
    EXPECT_EQ(r.print, c.print);
    EXPECT_EQ(r.filingTried, c.tried) << int(c.print);
    EXPECT_EQ(filings, c.tried ? 1 : 0) << int(c.print);
    EXPECT_EQ(r.filed, c.filed) << int(c.print);
  }
}

TEST(PdfPrintingWithFiling, ACancelledPrintDialogFilesNothing) {
  setPrintDialog([](QPointer<QWidget>, QPrinter&) { return false; });
  int filings = 0;
  const FilingStep file = [&filings]() -> QCoro::Task<bool> {
    ++filings;
    co_return true;
  };
  const FiledPrint r = QCoro::waitFor(printPdfWithFiling(file, nullptr, onePagePdf(), QStringLiteral("x")));
  EXPECT_EQ(r.print, PrintResult::cancelled);
  EXPECT_FALSE(r.filingTried);
  EXPECT_EQ(filings, 0);
  setPrintDialog({});
}

}  // namespace
}  // namespace tolvane::documents
