/*
 * Checks the named channels through which a method call reaches a handler and comes back as a
 * ChannelReply: success, error or not implemented. A test registers a coroutine under a channel
 * name, calls invoke() with a method and arguments, and waits for the reply with await(). Handlers
 * read their arguments through typed readers that return an empty optional when the value does not
 * fit. The last test follows a handler to a worker thread and back.
 */
#include "core/NativeChannels.h"

#include "core/tests/TaskWait.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// A handler of the shape the device channels have: a method table, typed
// argument reads, one answer per call.
QCoro::Task<ChannelReply> fakeScanner(ChannelCall call) {
  if (call.method == QStringLiteral("scan")) {
    auto id = call.text(QStringLiteral("deviceId"));
    // Missing, of another type or empty all end in the same error, so the id is not dereferenced
    // unless it holds a value.
    if (!id || id->isEmpty())
      co_return ChannelReply::error(QStringLiteral("device_not_found"), QStringLiteral("Kein Scanner ausgewaehlt."));
    co_return ChannelReply::success(QByteArray("page of ") + id->toUtf8());
  }
  // Success with a null value is an answer, distinct from the not-implemented reply below.
  if (call.method == QStringLiteral("listDevices")) co_return ChannelReply::success(QVariant());
  co_return ChannelReply::notImplemented();
}

TEST(NativeChannels, AnswersInTheThreeFormsAndNotImplementedForUnknownNames) {
  NativeChannels channels;
  channels.registerChannel(QStringLiteral("de.velmor.praxis/scanner"), fakeScanner);
  const QString ch = QStringLiteral("de.velmor.praxis/scanner");

  auto ok = await(channels.invoke(ch, QStringLiteral("scan"), QVariantMap{{QStringLiteral("deviceId"), QStringLiteral("test:0")}}));
  ASSERT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.value.toByteArray(), QByteArray("page of test:0"));

  auto nullAnswer = await(channels.invoke(ch, QStringLiteral("listDevices")));
  ASSERT_TRUE(nullAnswer.isSuccess());
  EXPECT_TRUE(nullAnswer.value.isNull());

  // A value of another type is absent, so the handler reports the missing id.
  auto wrongType = await(channels.invoke(ch, QStringLiteral("scan"), QVariantMap{{QStringLiteral("deviceId"), 7}}));
  ASSERT_TRUE(wrongType.isError());
  EXPECT_EQ(wrongType.code, QStringLiteral("device_not_found"));
  EXPECT_EQ(wrongType.message, QStringLiteral("Kein Scanner ausgewaehlt."));

  // An unknown method is refused by the handler, an unknown channel by NativeChannels itself since
  // no handler exists; the caller sees the same kind of reply.
  EXPECT_TRUE(await(channels.invoke(ch, QStringLiteral("Scan"))).isNotImplemented());  // names are case-sensitive
  EXPECT_TRUE(await(channels.invoke(QStringLiteral("de.velmor.praxis/ocr"), QStringLiteral("recognize"))).isNotImplemented());
}

TEST(NativeChannels, ArgumentReadersTreatMissingKeysAndOtherTypesAsAbsent) {
  const QVariantMap args{{QStringLiteral("t"), QStringLiteral("x")},
                         {QStringLiteral("b"), QByteArray("\x01\x02", 2)},
                         {QStringLiteral("flag"), true},
                         {QStringLiteral("n"), 3},
                         {QStringLiteral("l"), QVariantList{QStringLiteral("de-DE"), 5}}};
  // Built directly, without a channel, since the readers work on the arguments alone.
  const ChannelCall call{QStringLiteral("m"), args};
  EXPECT_EQ(call.text(QStringLiteral("t")), QStringLiteral("x"));
  EXPECT_EQ(call.bytes(QStringLiteral("b")), QByteArray("\x01\x02", 2));
  EXPECT_EQ(call.boolean(QStringLiteral("flag")), true);
  // The integer 3 is readable as a number and comes back as a double.
  EXPECT_EQ(call.number(QStringLiteral("n")), 3.0);
  ASSERT_TRUE(call.list(QStringLiteral("l")).has_value());
  // The list mixes text and an integer, and both elements are kept: the reader checks that it is a
  // list, not what it holds.
  EXPECT_EQ(call.list(QStringLiteral("l"))->size(), 2);

  EXPECT_FALSE(call.text(QStringLiteral("b")).has_value());     // bytes are not text
  EXPECT_FALSE(call.bytes(QStringLiteral("t")).has_value());    // nor text bytes
  EXPECT_FALSE(call.boolean(QStringLiteral("n")).has_value());  // 3 is no boolean
  EXPECT_FALSE(call.number(QStringLiteral("t")).has_value());
  EXPECT_FALSE(call.text(QStringLiteral("missing")).has_value());

  // Arguments that are no map at all behave as if each key were missing.
  const ChannelCall notAMap{QStringLiteral("m"), QVariantList{QStringLiteral("x")}};
  EXPECT_FALSE(notAMap.text(QStringLiteral("t")).has_value());
}

TEST(NativeChannels, AThrowingHandlerStillAnswersOnce) {
  NativeChannels channels;
  channels.registerChannel(QStringLiteral("c"), [](ChannelCall) -> QCoro::Task<ChannelReply> {
    throw std::runtime_error("device gone");
    // Not reached, but its co_return makes the lambda a coroutine. The exception is then stored in
    // the task and surfaces when the task is awaited; in a plain function it would be thrown by
    // the call itself.
    co_return ChannelReply::success();
  });
  auto reply = await(channels.invoke(QStringLiteral("c"), QStringLiteral("m")));
  ASSERT_TRUE(reply.isError());
  EXPECT_EQ(reply.code, QStringLiteral("channel_failed"));
  EXPECT_TRUE(reply.value.isNull());
}

TEST(NativeChannels, WorkOnAnotherThreadIsAnsweredOnTheUiThread) {
  NativeChannels channels;
  // Static, so the handler below can use it without a capture.
  static const QString kImage = QStringLiteral("image");
  channels.registerChannel(QStringLiteral("ocr"), [](ChannelCall call) -> QCoro::Task<ChannelReply> {
    const QByteArray image = call.bytes(kImage).value_or(QByteArray());
    // The worker gets its own copy of the bytes and touches nothing of the coroutine while that is
    // suspended.
    auto future = QtConcurrent::run([image] { return int(image.size()); });
    const int length = co_await future;
    co_return ChannelReply::success(length);
  });
  QThread* answeredOn = nullptr;
  // (String literals stay outside the coroutine: GCC 12 mis-compiles them there.)
  const QVariantMap args{{QStringLiteral("image"), QByteArray(10, 'x')}};
  // The lambda takes its inputs as parameters and captures nothing: parameters are kept in the
  // coroutine frame, while captures would live in the lambda object, a temporary. The channels and
  // the thread pointer go by reference and address, and both outlive the await() call.
  auto reply = await([](NativeChannels& c, QThread** on, QString channel, QString method,
                        QVariantMap a) -> QCoro::Task<ChannelReply> {
    auto task = c.invoke(channel, method, a);  // named: GCC 12 frees co_await temporaries twice
    auto r = co_await std::move(task);
    *on = QThread::currentThread();
    co_return r;
  }(channels, &answeredOn, QStringLiteral("ocr"), QStringLiteral("recognize"), args));
  ASSERT_TRUE(reply.isSuccess());
  // Ten bytes went in and their count came back, so the value crossed both thread changes.
  EXPECT_EQ(reply.value.toInt(), 10);
  // The thread was noted after the co_await on invoke(), so this shows where a caller continues,
  // not where the work ran.
  EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace tolvane
