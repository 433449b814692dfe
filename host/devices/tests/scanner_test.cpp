// The scanner channel: its pure parts (names, the feeder's source, frames
// into images), and the channel against SANE's `test` backend through a
// private SANE_CONFIG_DIR, which offers the devices test:0 and test:1.

#include "DeviceChannels.h"
#include "Scanner.h"

#include "../../../app/core/tests/TaskWait.h"
#include "capture/ScannerService.h"
#include "capture/dialog/MediaCaptureDialog.h"
#include "capture/tabs/ScannerTab.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvane::devices {
namespace {

using testing::await;

// The name is vendor and model joined by one space. Each part is trimmed, and a blank one drops
// out together with the space: no vendor and " Model " give "Model". With both blank the id itself
// is shown, so a scanner in the list is never nameless.
TEST(ScannerNames, VendorAndModelOrTheId) {
  EXPECT_EQ(scannerDisplayName(QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("frontend-tester")),
            QStringLiteral("Noname frontend-tester"));
  EXPECT_EQ(scannerDisplayName(QStringLiteral("x:1"), QString(), QStringLiteral(" Model ")), QStringLiteral("Model"));
  EXPECT_EQ(scannerDisplayName(QStringLiteral("x:1"), QStringLiteral(" "), QString()), QStringLiteral("x:1"));
}

TEST(ScannerFeeder, TheSourceThatNamesTheFeeder) {
  // feederSource answers with an optional. The "-" stands for "no feeder", so that each case below
  // is one comparison of texts.
  const auto source = [](QStringList list) { return feederSource(list).value_or(QStringLiteral("-")); };
  EXPECT_EQ(source({QStringLiteral("Flatbed"), QStringLiteral("Automatic Document Feeder")}),
            QStringLiteral("Automatic Document Feeder"));
  // Two sources name the feeder here, and the earlier one in the list wins: "ADF Front", not "ADF
  // Duplex".
  EXPECT_EQ(source({QStringLiteral("Flatbed"), QStringLiteral("ADF Front"), QStringLiteral("ADF Duplex")}),
            QStringLiteral("ADF Front"));
  // Upper and lower case do not matter for the match, and the name comes back in the spelling it
  // was given.
  EXPECT_EQ(source({QStringLiteral("adf")}), QStringLiteral("adf"));
  EXPECT_EQ(source({QStringLiteral("Flatbed"), QStringLiteral("Transparency Unit")}), QStringLiteral("-"));
  EXPECT_EQ(source({}), QStringLiteral("-"));
}

// The values fill ScanFrame by position: kind, depth in bits, bytes per line, pixels per line,
// data. Bytes per line may exceed what the pixels need, which is how the tests describe padding.
ScanFrame frame(ScanFrame::Kind kind, int depth, int bytesPerLine, int pixels, QByteArray data) {
  return {kind, depth, bytesPerLine, pixels, std::move(data)};
}

// The byte arrays are given their lengths because the data holds zero bytes. Without the 10, the
// first array would end before its first byte.
TEST(ScanFrames, GreyAndLineArtKeepTheirLinesAndDropAPartialOne) {
  // 3 pixels in lines of 4 bytes (one byte of padding), and half a line more.
  const QImage grey = assembleFrames({frame(ScanFrame::Kind::Gray, 8, 4, 3, QByteArray("\x00\x80\xFF\x00\x10\x20\x30\x00\x01\x02", 10))});
  // Ten bytes in lines of four are two whole lines; the last two bytes are dropped and make no
  // third row.
  ASSERT_EQ(grey.size(), QSize(3, 2));
  EXPECT_EQ(qGray(grey.pixel(1, 0)), 0x80);
  // Pixel (2, 1) is byte 1 × 4 + 2 = 6, which is 0x30. Stepping by the three pixels instead of the
  // four bytes would land on byte 5 and give 0x20.
  EXPECT_EQ(qGray(grey.pixel(2, 1)), 0x30);

  // Line art: a set bit is black, the first pixel is the highest bit.
  const QImage art = assembleFrames({frame(ScanFrame::Kind::Gray, 1, 1, 8, QByteArray("\x80", 1))});
  // One byte holds all eight pixels of the line. 0x80 has just its highest bit set, so pixel 0 is
  // black and pixel 1 is white.
  ASSERT_EQ(art.size(), QSize(8, 1));
  EXPECT_EQ(art.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(art.pixel(1, 0), qRgb(255, 255, 255));

  // Three bytes are less than one line of four, so no whole line is left and the result is a null
  // image.
  EXPECT_TRUE(assembleFrames({frame(ScanFrame::Kind::Gray, 8, 4, 3, QByteArray(3, 'x'))}).isNull());
  EXPECT_TRUE(assembleFrames({}).isNull());
  // The six bytes would fill three lines of two bytes, so the amount of data is not the reason
  // here: three 8-bit pixels cannot fit into a line of two bytes.
  EXPECT_TRUE(assembleFrames({frame(ScanFrame::Kind::Gray, 8, 2, 3, QByteArray(6, 'x'))}).isNull());  // lines too short
}

TEST(ScanFrames, SixteenBitColourAndThreePassesBecomeRgb) {
  QByteArray rgb16(6, '\0');
  // An 8-bit image keeps the high byte of each sample: 0xFF00 becomes 0xFF, 0x8000 becomes 0x80
  // and 0x0100 becomes 0x01. The low bytes are all zero, so taking the wrong half would show up as
  // black.
  const quint16 samples[3] = {0xFF00, 0x8000, 0x0100};  // machine byte order
  std::memcpy(rgb16.data(), samples, 6);
  const QImage colour = assembleFrames({frame(ScanFrame::Kind::Rgb, 16, 6, 1, rgb16)});
  ASSERT_EQ(colour.size(), QSize(1, 1));
  EXPECT_EQ(colour.pixel(0, 0), qRgb(0xFF, 0x80, 0x01));

  // The passes are handed over as blue, red, green on purpose. The kind of a frame decides its
  // channel, not its place in the list: the first pixel takes 1 from red, 5 from green and 3 from
  // blue.
  const QImage passes = assembleFrames({frame(ScanFrame::Kind::Blue, 8, 2, 2, QByteArray("\x03\x04", 2)),
                                        frame(ScanFrame::Kind::Red, 8, 2, 2, QByteArray("\x01\x02", 2)),
                                        frame(ScanFrame::Kind::Green, 8, 2, 2, QByteArray("\x05\x06", 2))});
  ASSERT_EQ(passes.size(), QSize(2, 1));
  EXPECT_EQ(passes.pixel(0, 0), qRgb(1, 5, 3));
  EXPECT_EQ(passes.pixel(1, 0), qRgb(2, 6, 4));
  // A red pass alone gives a null image, not a picture with two empty channels.
  EXPECT_TRUE(assembleFrames({frame(ScanFrame::Kind::Red, 8, 2, 2, QByteArray(2, 'x'))}).isNull());  // a pass missing
}

// The second argument says whether the page is line art. The same grey page goes in both times, so
// the flag decides the format, not the pixels. The formats are told apart by their first bytes:
// "\x89PNG" for PNG, FF D8 for JPEG.
TEST(ScanFrames, LineArtIsPngGreyAndColourAreJpeg) {
  QImage page(16, 16, QImage::Format_Grayscale8);
  page.fill(Qt::white);
  EXPECT_TRUE(encodePage(page, true).startsWith("\x89PNG"));
  EXPECT_TRUE(encodePage(page, false).startsWith("\xFF\xD8"));
}

// The backend's own geometry: 80 × 100 mm at 50 dpi.
constexpr int kScanWidth = int(80.0 / 25.4 * 50);
// The conversion to int cuts the fraction off: 100 mm gives 196.85 and so 196 lines, and the 80 mm
// above give 157.48 and so 157 pixels. Rounding would make the height 197.
constexpr int kScanHeight = int(100.0 / 25.4 * 50);

// Points SANE at a private configuration and offers the channel calls as short helpers. GoogleTest
// builds a new fixture object for each test, so every test starts with freshly registered channels
// and the plain test.conf, whatever the test before it wrote.
class SaneTestBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per process: SANE keeps the first configuration folder it
    // was given for the life of the process.
    static QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    dir_ = folder.path();
    // dll.conf lists the backends SANE loads. With "test" as its one entry, scanners attached to
    // the machine cannot turn up in the results.
    writeFile(QStringLiteral("dll.conf"), "test\n");
    // The folder outlives the single test, so the settings of an earlier one, such as the jammed
    // transfer, have to be overwritten here.
    writeTestConf({});
    // The variable has to be set before SANE is first initialised, because that is when the folder
    // is looked up.
    qputenv("SANE_CONFIG_DIR", dir_.toLocal8Bit());
    registerDeviceChannels(channels_);
  }
  void TearDown() override { qunsetenv("SANE_CONFIG_DIR"); }

  // Truncate replaces the earlier text completely. The file is closed when the function returns,
  // so the whole text is on disk before the next scan.
  void writeFile(const QString& name, const QByteArray& text) {
    QFile file(dir_ + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  // The extra lines come last, so that they override the base settings: "depth 1" after "depth 8"
  // gives line art. Size and resolution stay the same, and kScanWidth and kScanHeight hold for
  // every variant.
  void writeTestConf(const QByteArray& extra) {
    writeFile(QStringLiteral("test.conf"),
              "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Solid black\"\n"
              "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n" + extra);
  }

  // Waits for the reply, so a test can read it in the next line. Without arguments the channel
  // receives an invalid QVariant.
  ChannelReply call(const char* method, QVariant arguments = {}) {
    return await(channels_.invoke(kScannerChannel, QString::fromLatin1(method), arguments));
  }
  // Without a multiPage value the key is left out altogether, not sent as null. The value is a
  // QVariant so that a test can also pass one of the wrong type.
  ChannelReply scan(QVariant deviceId, QVariant multiPage = {}) {
    QVariantMap arguments{{QStringLiteral("deviceId"), deviceId}};
    if (multiPage.isValid()) arguments.insert(QStringLiteral("multiPage"), multiPage);
    return call("scan", arguments);
  }

  QString dir_;
  NativeChannels channels_;
};

TEST_F(SaneTestBackend, ListsBothTestDevices) {
  // The method takes no arguments; a text passed along must not disturb it.
  const auto reply = call("listDevices", QStringLiteral("ignored"));
  ASSERT_TRUE(reply.isSuccess());
  QStringList ids;
  for (const QVariant& device : reply.value.toList()) {
    const QVariantMap map = device.toMap();
    EXPECT_EQ(map.value(QStringLiteral("name")).toString(), QStringLiteral("Noname frontend-tester"));
    ids.append(map.value(QStringLiteral("id")).toString());
  }
  // Both devices carry the same name, so the id is what tells them apart and what a scan is
  // started with.
  EXPECT_EQ(ids, (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));
}

TEST_F(SaneTestBackend, OnePageInEveryFrameLayoutDecodesToTheScanArea) {
  struct Case {
    const char* name;
    QByteArray conf;
    const char* format;
  };
  const Case cases[] = {
      {"grey 8 bit", "", "JPEG"},
      {"grey 16 bit", "depth 16\n", "JPEG"},
      {"line art", "depth 1\n", "PNG"},
      {"colour", "mode Color\n", "JPEG"},
      {"colour in three passes", "mode Color\nthree-pass true\n", "JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The configuration changes between scans within one test, so each scan has to pick up the
    // file as it now stands. Otherwise the cases would all come out like the first.
    writeTestConf(c.conf);
    const auto reply = scan(QStringLiteral("test:0"));
    ASSERT_TRUE(reply.isSuccess()) << reply.message.toStdString();
    const QByteArray bytes = reply.value.toByteArray();
    const QImage page = QImage::fromData(bytes);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(kScanWidth, kScanHeight));
    // Compares two yes-or-no answers, so one line checks both directions: line art must be PNG,
    // and the other cases must not be.
    EXPECT_EQ(QString::fromLatin1(c.format) == QStringLiteral("PNG"), bytes.startsWith("\x89PNG"));
    // JPEG is lossy, so black need not come back as exactly 0. The limit of 40 leaves room for
    // that and still rules out a white or mid-grey page.
    EXPECT_LT(qGray(page.pixel(kScanWidth / 2, kScanHeight / 2)), 40);  // the solid black picture
  }
}

TEST_F(SaneTestBackend, TheFeederGivesItsTenPages) {
  const auto reply = scan(QStringLiteral("test:1"), true);
  // test.conf names no source, so multiPage alone makes the channel turn to the feeder. The reply
  // is then a list of encoded pages, where a single scan answers with one byte array.
  ASSERT_TRUE(reply.isSuccess()) << reply.message.toStdString();
  const QVariantList pages = reply.value.toList();
  ASSERT_EQ(pages.size(), 10);
  for (const QVariant& page : pages) EXPECT_EQ(QImage::fromData(page.toByteArray()).size(), QSize(kScanWidth, kScanHeight));
}

TEST_F(SaneTestBackend, ArgumentsAndDevicesThatGiveNoScan) {
  struct Case {
    const char* name;
    QVariant arguments;
    QString code;
    QString message;
  };
  // The first three cases hold no usable id and are refused as "not found"; the number 0 is not
  // turned into a text. The last two hold an id that SANE cannot open, which counts as a failed
  // scan.
  const Case cases[] = {
      {"no arguments", QVariant(), scanner::kDeviceNotFound, scanner::kNoDeviceChosen},
      {"empty id", QVariantMap{{QStringLiteral("deviceId"), QString()}}, scanner::kDeviceNotFound, scanner::kNoDeviceChosen},
      {"id no text", QVariantMap{{QStringLiteral("deviceId"), 0}}, scanner::kDeviceNotFound, scanner::kNoDeviceChosen},
      {"unknown test device", QVariantMap{{QStringLiteral("deviceId"), QStringLiteral("test:9")}}, scanner::kScanFailed,
       scanner::kCannotOpen},
      {"unknown backend", QVariantMap{{QStringLiteral("deviceId"), QStringLiteral("nosuch:0")}}, scanner::kScanFailed,
       scanner::kCannotOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses call() directly because the scan() helper always adds a deviceId, and the first case
    // needs a call with no arguments at all.
    const auto reply = call("scan", c.arguments);
    ASSERT_TRUE(reply.isError());
    EXPECT_EQ(reply.code, c.code);
    EXPECT_EQ(reply.message, c.message);
    EXPECT_TRUE(reply.value.isNull());
  }
  // Method names are matched with their case.
  EXPECT_TRUE(call("Scan").isNotImplemented());
  EXPECT_TRUE(call("listdevices").isNotImplemented());
}

TEST_F(SaneTestBackend, MultiPageGivenAsATextCountsAsFalse) {
  const auto reply = scan(QStringLiteral("test:0"), QStringLiteral("true"));
  ASSERT_TRUE(reply.isSuccess());
  // QVariant would convert the text "true" to true. A byte array instead of a list shows that the
  // type is checked before the value.
  EXPECT_EQ(reply.value.metaType().id(), QMetaType::QByteArray);
}

// The backend stops its reader thread at the end of every page; a stop that
// landed inside the reader's allocator once hung a scan for good. A run of
// scans, each ending in such a stop, must all come back.
TEST_F(SaneTestBackend, EveryScanOfALongRunComesBack) {
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    // Every eighth round (0, 8, 16, 24, 32) empties the feeder, so the run stops the reader after
    // five times ten pages and 35 single ones.
    const auto reply = n % 8 == 0 ? scan(QStringLiteral("test:1"), true) : scan(QStringLiteral("test:0"));
    ASSERT_TRUE(reply.isSuccess()) << reply.message.toStdString();
  }
}

TEST_F(SaneTestBackend, AJammedTransferFailsAlsoAfterTheFeeder) {
  // The test backend now answers each read with this status, so the scan starts normally and fails
  // while the data is being transferred.
  writeTestConf("enable-test-options true\nread-status-code \"SANE_STATUS_JAMMED\"\n");
  // A feeder run normally ends when SANE reports that no documents are left. A jam must not be
  // taken for that end and be answered with a short or empty list of pages.
  for (const QVariant& multiPage : {QVariant(false), QVariant(true)}) {
    SCOPED_TRACE(multiPage.toBool() ? "multi-page" : "single page");
    const auto reply = scan(QStringLiteral("test:0"), multiPage);
    ASSERT_TRUE(reply.isError());
    EXPECT_EQ(reply.code, scanner::kScanFailed);
    EXPECT_EQ(reply.message, scanner::kTransferFailed);
  }
}

// The capture dialog's scanner tab on the real channel: two scans through
// the test backend's feeder (ten pages each) become one PDF of twenty A4
// pages in scan order, read back by pdfinfo.
TEST_F(SaneTestBackend, TheScannerTabJoinsTheScannedPagesIntoOnePdf) {
  capture::ScannerService scanner(channels_, nullptr);
  QList<QByteArray> pdfs;
  // The second callback receives the finished PDF. It is expected just once, after finishPdf,
  // however many scans came before.
  capture::ScannerTab tab(&scanner, [](QByteArray) {}, [&pdfs](QByteArray pdf) { pdfs << pdf; });
  await(tab.refreshScanners());
  ASSERT_EQ(tab.devices().size(), 2);
  tab.selectScanner(QStringLiteral("test:0"));
  tab.setMultiPage(true);
  await(tab.scanWithSelected());
  // Adds its ten pages to those of the first scan instead of replacing them, which makes the
  // twenty checked below.
  await(tab.scanMorePages());
  ASSERT_FALSE(tab.scanError().has_value()) << tab.scanError()->toStdString();
  ASSERT_EQ(tab.scannedPages().size(), 20);
  await(tab.finishPdf());
  ASSERT_EQ(pdfs.size(), 1);
  QTemporaryDir out;
  QFile file(out.filePath(QStringLiteral("scan.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdfs.first());
  // Closing writes out the buffered bytes; pdfinfo is another process and reads the file from
  // disk.
  file.close();
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file.fileName()});
  // This also fails when pdfinfo is not installed, so the test needs it on the machine.
  ASSERT_TRUE(info.waitForFinished(20000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Title:\\s+Scan\\n")))) << text.toStdString();
  // pdfinfo pads its columns with spaces, hence \s+. The line break after the number keeps 200
  // from passing as 20.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+20\\n")))) << text.toStdString();
  // A4 is 210 × 297 mm, which is 595.28 × 841.89 points at 72 to the inch.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts \\(A4\\)"))))
      << text.toStdString();
}

// "Scannen" of a patient's media on the real channel: the dialog opens on
// the scanner, one page of the test backend becomes a one-page PDF for the
// record, and the dialog closes before the PDF is handed on.
TEST_F(SaneTestBackend, TheMediaCaptureStoresAScannedPageAsOnePagePdf) {
  auto scanner = std::make_shared<capture::ScannerService>(channels_, nullptr);
  capture::CaptureParts parts;
  parts.scanner = scanner;
  QList<QByteArray> scans;
  int closed = 0;
  capture::MediaCaptureParams params;
  params.source = capture::CaptureSource::scanner;
  params.onScan = [&](QByteArray pdf) {
    // Checked inside the callback because the order matters: finished must have been emitted once
    // before the PDF arrives. Afterwards the two orders would look the same.
    EXPECT_EQ(closed, 1);
    scans << pdf;
  };
  // The callbacks hold references to closed and scans. Both are declared before the dialog and are
  // therefore destroyed after it.
  capture::MediaCaptureDialog dialog(std::move(params), parts);
  QObject::connect(&dialog, &capture::MediaCaptureDialog::finished, [&] { ++closed; });
  dialog.show();
  // Lets events run until the scanner tab exists and its own first search for devices is over. The
  // limit of 200 rounds makes a tab that never appears fail at the next assertion instead of
  // hanging the test.
  for (int i = 0; i < 200 && !(dialog.tabs()->scannerTab() && !dialog.tabs()->scannerTab()->searchingDevices()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  capture::ScannerTab* tab = dialog.tabs()->scannerTab();
  ASSERT_NE(tab, nullptr);
  await(tab->refreshScanners());
  ASSERT_EQ(tab->devices().size(), 2);
  tab->selectScanner(QStringLiteral("test:0"));
  await(tab->scanWithSelected());
  ASSERT_FALSE(tab->scanError().has_value()) << tab->scanError()->toStdString();
  // Unlike the document tab above, there is no finishing step here: one scan delivers its PDF
  // straight away.
  ASSERT_EQ(scans.size(), 1);
  QTemporaryDir out;
  QFile file(out.filePath(QStringLiteral("scan.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(scans.first());
  file.close();
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file.fileName()});
  ASSERT_TRUE(info.waitForFinished(20000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << text.toStdString();
}

}  // namespace
}  // namespace tolvane::devices
