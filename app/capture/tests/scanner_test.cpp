// The scanner and text-recognition clients over scripted channels: device
// names, the remembered scanner, page lists, the host's messages and a
// platform without the channels.

#include "capture/OcrService.h"
#include "capture/ScannerService.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"
#include "shell/PreferenceStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using tolvane::testing::await;

// Builds channels with one registered name, so that a client under test talks to `answer` in place
// of a platform host. The handler keeps its own copy of `answer`, but whatever that function
// captures by reference must outlive the calls.
NativeChannels answering(const QString& channel, std::function<ChannelReply(const ChannelCall&)> answer) {
  NativeChannels c;
  // A lambda's captures live in the lambda object, not in the coroutine frame, so that object has
  // to stay alive until the coroutine ends. `call` is taken by value and is part of the frame.
  c.registerChannel(channel, ownedCoroutine([answer](ChannelCall call) -> QCoro::Task<ChannelReply> {
                      co_return answer(call);
                    }));
  return c;
}

TEST(ScannerClient, DevicesPagesAndMessages) {
  // Each call overwrites this, so a check on `last` must follow directly after the request it is
  // about.
  QVariantMap last;
  NativeChannels channels = answering(kScannerChannel, [&last](const ChannelCall& call) {
    last = call.arguments.toMap();
    if (call.method == u"listDevices")
      return ChannelReply::success(QVariantList{QVariantMap{{"id", "dev:1"}, {"name", "  "}},
                                                QVariantMap{{"id", "dev:2"}, {"name", " Flachbett "}}});
    // The device id picks the case: "broken" fails with an empty message, so the client has to
    // supply its own text, while "closed" brings a text that must come through unchanged.
    if (call.text(QStringLiteral("deviceId")) == QStringLiteral("broken"))
      return ChannelReply::error(QStringLiteral("scan_failed"), QString());
    if (call.text(QStringLiteral("deviceId")) == QStringLiteral("closed"))
      return ChannelReply::error(QStringLiteral("scan_failed"), QStringLiteral("Scanner konnte nicht geoeffnet werden."));
    if (call.boolean(QStringLiteral("multiPage")).value_or(false)) {
      // One bare byte array in place of a list has to arrive as a list of one page.
      if (call.text(QStringLiteral("deviceId")) == QStringLiteral("single"))
        return ChannelReply::success(QByteArray("page"));
      // Four entries of which two count: the empty array and the string are dropped, leaving "one"
      // and "two" in their order.
      return ChannelReply::success(QVariantList{QByteArray("one"), QByteArray(), QStringLiteral("no bytes"), QByteArray("two")});
    }
    return ChannelReply::success(QByteArray("jpeg"));
  });
  QTemporaryDir dir;
  shell::PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
  ScannerService scanner(channels, &store);
  // A blank name gives way to the id, so dev:1 is listed as "dev:1"; " Flachbett " loses its outer
  // spaces.
  EXPECT_EQ(await(scanner.listDevices()),
            (QList<ScannerDevice>{{QStringLiteral("dev:1"), QStringLiteral("dev:1")},
                                  {QStringLiteral("dev:2"), QStringLiteral("Flachbett")}}));
  EXPECT_EQ(scanner.lastDeviceId(), std::nullopt);
  scanner.rememberDevice(QStringLiteral("dev:2"));
  EXPECT_EQ(scanner.lastDeviceId(), std::optional<QString>(QStringLiteral("dev:2")));

  EXPECT_EQ(await(scanner.scanPage(QStringLiteral("dev:2"))), std::optional<QByteArray>("jpeg"));
  // value() gives an invalid QVariant for a key that is not in the map, so this checks that
  // scanPage leaves the flag out; a sent false would not match.
  EXPECT_EQ(last.value(QStringLiteral("multiPage")), QVariant());
  EXPECT_EQ(await(scanner.scanPages(QStringLiteral("dev:2"))), (QList<QByteArray>{"one", "two"}));
  EXPECT_EQ(last.value(QStringLiteral("multiPage")), QVariant(true));
  EXPECT_EQ(await(scanner.scanPages(QStringLiteral("single"))), QList<QByteArray>{"page"});
  for (const auto& [device, message] : {std::pair{"broken", "Scan fehlgeschlagen."},
                                        std::pair{"closed", "Scanner konnte nicht geoeffnet werden."}}) {
    try {
      await(scanner.scanPage(QString::fromLatin1(device)));
      ADD_FAILURE() << device;
    } catch (const ScannerException& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(message));
    }
  }
}

TEST(ScannerClient, APlatformWithoutTheChannelsScansNothing) {
  NativeChannels none;
  // With no store there is nothing to read a remembered scanner from, and lastDeviceId must answer
  // nullopt despite the null pointer.
  ScannerService scanner(none, nullptr);
  EXPECT_TRUE(await(scanner.listDevices()).isEmpty());
  EXPECT_EQ(await(scanner.scanPage(QStringLiteral("x"))), std::nullopt);
  EXPECT_TRUE(await(scanner.scanPages(QStringLiteral("x"))).isEmpty());
  EXPECT_EQ(scanner.lastDeviceId(), std::nullopt);
  OcrService ocr(none);
  EXPECT_EQ(await(ocr.recognizeOnDevice(QByteArray("img"))), std::nullopt);
}

TEST(OcrClient, LinesAsTheHostSendsThemAndItsErrors) {
  QVariantMap asked;
  NativeChannels channels = answering(kOcrChannel, [&asked](const ChannelCall& call) {
    asked = call.arguments.toMap();
    if (call.bytes(QStringLiteral("image")) == QByteArray("bad"))
      return ChannelReply::error(QStringLiteral("invalid_image"), QStringLiteral("  "));
    return ChannelReply::success(QVariantMap{
        {"lines", QVariantList{QVariantMap{{"text", "AOK Beispiel"}, {"left", 0.1}, {"top", "0.2"}, {"width", 0.5}},
                               QVariantMap{{"text", "   "}},
                               QVariantMap{{"text", "Muster"}, {"confidence", QVariant()}}}}});
  });
  OcrService ocr(channels);
  const std::optional<OcrResult> result = await(ocr.recognizeOnDevice(QByteArray("img")));
  ASSERT_TRUE(result);
  // Three lines were sent, but the one with blank text is dropped. In the first, the string "0.2"
  // is read as a number, the absent height becomes 0 and the absent confidence stays nullopt.
  ASSERT_EQ(result->lines.size(), 2);
  EXPECT_EQ(result->lines[0], (OcrLine{QStringLiteral("AOK Beispiel"), 0.1, 0.2, 0.5, 0, std::nullopt}));
  EXPECT_EQ(result->text(), QStringLiteral("AOK Beispiel\nMuster"));
  // Must come before the second request, which overwrites `asked`. The caller named no languages,
  // so these two are what the client sends by itself.
  EXPECT_EQ(asked.value(QStringLiteral("languages")).toStringList(), (QStringList{"de-DE", "en-US"}));
  try {
    await(ocr.recognizeOnDevice(QByteArray("bad")));
    ADD_FAILURE();
  } catch (const OcrException& e) {
    EXPECT_EQ(e.message(), QString::fromUtf8(kOcrFailedText));
  }
}

}  // namespace
}  // namespace tolvane::capture
