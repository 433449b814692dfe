// The main window registers the device channels: a call through its
// registry reaches the scanner, the card reader and text recognition.

#include "MainWindow.h"

#include "../../app/core/tests/TaskWait.h"

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

TEST(DeviceChannelsOfTheWindow, EachChannelAnswersThroughTheRegistry) {
  MainWindow window;
  struct Case {
    const char* channel;
    const char* method;
    const char* code;
    const char* message;
  };
  // Calls that each handler answers itself, without touching a device.
  const Case cases[] = {
      {"de.velmor.praxis/scanner", "scan", "device_not_found", "Kein Scanner ausgewaehlt."},
      {"de.velmor.praxis/card_reader", "transmit", "not_connected", "Keine Kartensitzung"},
      {"de.velmor.praxis/ocr", "recognize", "invalid_image", "Es wurde kein Bild uebergeben."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    const QString channel = QString::fromLatin1(c.channel);
    ASSERT_TRUE(window.channels().hasChannel(channel));
    const auto reply = testing::await(window.channels().invoke(channel, QString::fromLatin1(c.method)));
    ASSERT_TRUE(reply.isError());
    EXPECT_EQ(reply.code, QString::fromLatin1(c.code));
    EXPECT_EQ(reply.message, QString::fromLatin1(c.message));
    EXPECT_TRUE(testing::await(window.channels().invoke(channel, QStringLiteral("unknownMethod"))).isNotImplemented());
  }
}

}  // namespace
}  // namespace tolvane::host
