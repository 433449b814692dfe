// The card reader's table of answers against a scripted PC/SC service:
// service down, no reader, no card, other connect failures, the order of
// the checks in `transmit`, and a new context after the daemon restarted.

#include "CardReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace tolvane::devices {
namespace {

// Plays the PC/SC service in memory. A test sets the answers in the public fields, also between
// two calls, and reads from the counters and lists what the card reader asked for.
class ScriptedPcsc final : public PcscApi {
 public:
  // Each call takes the next scripted status, or the standing one.
  LONG establishStatus = SCARD_S_SUCCESS;
  std::deque<LONG> establishScript;
  LONG listStatus = SCARD_S_SUCCESS;
  std::deque<LONG> listScript;
  // The service's list format: each name ends with a zero byte and one more ends the list, 8 + 1 +
  // 8 + 1 + 1 = 19 bytes. The length is given because a plain C string would stop at the first
  // zero.
  QByteArray readers = QByteArray("Reader A\0Reader B\0\0", 19);
  LONG connectStatus = SCARD_S_SUCCESS;
  std::deque<LONG> connectScript;
  DWORD connectProtocol = SCARD_PROTOCOL_T1;
  LONG transmitStatus = SCARD_S_SUCCESS;
  QByteArray response = QByteArray("\x90\x00", 2);

  int established = 0;
  int freed = 0;
  int transmits = 0;
  QList<QByteArray> connectedTo;
  QList<SCARDHANDLE> disconnected;
  QByteArray lastCommand;
  DWORD lastProtocol = 0;
  DWORD lastBufferSize = 0;

  LONG establishContext(SCARDCONTEXT* context) override {
    const LONG status = next(establishScript, establishStatus);
    // Only successes count, so the contexts are numbered 101, 102 and so on, and `established`
    // tells how often a context was really obtained.
    if (status == SCARD_S_SUCCESS) *context = SCARDCONTEXT(100 + ++established);
    return status;
  }
  LONG listReaders(SCARDCONTEXT, char** names, DWORD* length) override {
    // With this length the service allocates the buffer itself and `names` receives a pointer;
    // without it, `names` would be the caller's own buffer.
    EXPECT_EQ(*length, DWORD(SCARD_AUTOALLOCATE));
    const LONG status = next(listScript, listStatus);
    if (status != SCARD_S_SUCCESS) return status;
    // An empty list is reported by a status of its own, not as a success with an empty buffer.
    if (readers.isEmpty()) return SCARD_E_NO_READERS_AVAILABLE;
    *names = readers.data();
    *length = DWORD(readers.size());
    return status;
  }
  LONG freeMemory(SCARDCONTEXT, const void* memory) override {
    // The card reader has to give back the very buffer it was handed, not a copy.
    EXPECT_EQ(memory, readers.constData());
    ++freed;
    return SCARD_S_SUCCESS;
  }
  LONG connect(SCARDCONTEXT, const char* reader, SCARDHANDLE* card, DWORD* protocol) override {
    // Recorded before the status is known, so failed attempts count too. The card handle follows
    // from the number of attempts: the first is 501.
    connectedTo.append(QByteArray(reader));
    const LONG status = next(connectScript, connectStatus);
    if (status == SCARD_S_SUCCESS) {
      *card = SCARDHANDLE(500 + connectedTo.size());
      *protocol = connectProtocol;
    }
    return status;
  }
  LONG transmit(SCARDHANDLE, DWORD protocol, const BYTE* command, DWORD commandLength, BYTE* out,
                DWORD* outLength) override {
    ++transmits;
    lastProtocol = protocol;
    // Has to be read before the response's length overwrites it.
    lastBufferSize = *outLength;
    lastCommand = QByteArray(reinterpret_cast<const char*>(command), qsizetype(commandLength));
    if (transmitStatus != SCARD_S_SUCCESS) return transmitStatus;
    std::memcpy(out, response.constData(), size_t(response.size()));
    *outLength = DWORD(response.size());
    return SCARD_S_SUCCESS;
  }
  LONG disconnect(SCARDHANDLE card) override {
    disconnected.append(card);
    return SCARD_S_SUCCESS;
  }

 private:
  // Script entries are used up, so a single entry means one failure followed by the standing
  // answer.
  static LONG next(std::deque<LONG>& script, LONG standing) {
    if (script.empty()) return standing;
    const LONG status = script.front();
    script.pop_front();
    return status;
  }
};

// The length is given because the command starts with a zero byte and would be empty as a C
// string.
const QByteArray kSelect("\x00\xA4\x04\x0C\x06\xD2\x76\x00\x00\x01\x02", 11);

ChannelCall call(const char* method, QVariant arguments = {}) { return {QString::fromLatin1(method), std::move(arguments)}; }
ChannelCall connectTo(QVariant reader) { return call("connect", QVariantMap{{QStringLiteral("reader"), std::move(reader)}}); }
ChannelCall transmitting(QVariant apdu) { return call("transmit", QVariantMap{{QStringLiteral("apdu"), std::move(apdu)}}); }

// `ASSERT_TRUE` leaves only this helper, not the test that called it, which then goes on.
void expectError(const ChannelReply& reply, const QString& code, const QString& message) {
  ASSERT_TRUE(reply.isError()) << code.toStdString();
  EXPECT_EQ(reply.code, code);
  EXPECT_EQ(reply.message, message);
  EXPECT_TRUE(reply.value.isNull());
}

// Each test gets a new service and a new card reader, so no connection carries over. `pcsc` has to
// be declared before `reader`, which is initialised with it.
class CardReaderTable : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedPcsc> pcsc = std::make_shared<ScriptedPcsc>();
  CardReader reader{pcsc};
};

TEST_F(CardReaderTable, ListsTheReadersInTheServicesOrderAndFreesItsBuffer) {
  auto reply = reader.handle(call("listReaders", QStringLiteral("ignored")));
  ASSERT_TRUE(reply.isSuccess());
  EXPECT_EQ(reply.value.toStringList(), (QStringList{QStringLiteral("Reader A"), QStringLiteral("Reader B")}));
  EXPECT_EQ(pcsc->freed, 1);

  // The service now answers "no readers available", which must arrive as a success with an empty
  // list and must not lead to a new context.
  pcsc->readers.clear();
  reply = reader.handle(call("listReaders"));
  ASSERT_TRUE(reply.isSuccess());
  EXPECT_TRUE(reply.value.toStringList().isEmpty());
  EXPECT_EQ(pcsc->established, 1);  // the context is kept
}

TEST_F(CardReaderTable, ServiceUnreachableGivesAnEmptyListAndNoReader) {
  // The same outage has two answers: listing succeeds with nothing, connecting is an error.
  pcsc->establishStatus = SCARD_E_NO_SERVICE;
  auto list = reader.handle(call("listReaders"));
  ASSERT_TRUE(list.isSuccess());
  EXPECT_TRUE(list.value.toStringList().isEmpty());
  expectError(reader.handle(call("connect")), card::kNoReader, card::kServiceUnreachable);
}

TEST_F(CardReaderTable, ConnectAnswersByTheServicesStatus) {
  // One row per status. With both flags false, the error for a card that does not respond is
  // expected.
  struct Case {
    const char* name;
    LONG status;
    bool answersTrue;   // else false, or the error below
    bool answersFalse;
  };
  const Case cases[] = {
      {"connected", SCARD_S_SUCCESS, true, false},
      {"no card", LONG(SCARD_E_NO_SMARTCARD), false, true},
      {"card removed", LONG(SCARD_W_REMOVED_CARD), false, true},
      {"unknown reader", LONG(SCARD_E_UNKNOWN_READER), false, false},
      {"unresponsive", LONG(SCARD_W_UNRESPONSIVE_CARD), false, false},
      {"sharing violation", LONG(SCARD_E_SHARING_VIOLATION), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service and reader for each row; otherwise the connection of the first row would still
    // be there in the next ones.
    auto fake = std::make_shared<ScriptedPcsc>();
    fake->connectStatus = c.status;
    CardReader cardReader(fake);
    const auto reply = cardReader.handle(call("connect"));
    if (c.answersTrue || c.answersFalse) {
      ASSERT_TRUE(reply.isSuccess());
      EXPECT_EQ(reply.value, QVariant(c.answersTrue));
    } else {
      expectError(reply, card::kConnectFailed, card::kCardNotResponding);
    }
    EXPECT_EQ(cardReader.isConnected(), c.answersTrue);
    // An answer of false or an error must leave no session behind that a command could use.
    if (!c.answersTrue) expectError(cardReader.handle(transmitting(kSelect)), card::kNotConnected, card::kNoSession);
  }
}

TEST_F(CardReaderTable, NoReaderIsReportedAlsoWhenANameIsGiven) {
  pcsc->readers.clear();
  expectError(reader.handle(call("connect")), card::kNoReader, card::kNoReaderFound);
  expectError(reader.handle(connectTo(QStringLiteral("Reader B"))), card::kNoReader, card::kNoReaderFound);
  // The list is consulted even when a name is given, so the service sees no attempt to connect.
  EXPECT_TRUE(pcsc->connectedTo.isEmpty());
}

TEST_F(CardReaderTable, TheReaderIsTheFirstListedUnlessANonEmptyTextNamesOne) {
  reader.handle(call("connect"));
  reader.handle(connectTo(QString()));
  reader.handle(connectTo(42));  // not a text: absent
  reader.handle(connectTo(QStringLiteral("Reader B")));
  // A name is handed to the service as it is, without a comparison with the list.
  reader.handle(connectTo(QStringLiteral("Not listed")));
  EXPECT_EQ(pcsc->connectedTo, (QList<QByteArray>{"Reader A", "Reader A", "Reader A", "Reader B", "Not listed"}));
}

TEST_F(CardReaderTable, ConnectingAgainEndsTheOldConnectionFirst) {
  ASSERT_EQ(reader.handle(call("connect")).value, QVariant(true));
  pcsc->connectStatus = SCARD_E_NO_SMARTCARD;  // the card was taken out meanwhile
  const auto again = reader.handle(call("connect"));
  EXPECT_EQ(again.value, QVariant(false));
  // 501 is the handle of the first connection. It is ended although the second attempt then finds
  // no card, so the old session does not survive a failed connect.
  EXPECT_EQ(pcsc->disconnected, QList<SCARDHANDLE>{SCARDHANDLE(501)});
  EXPECT_FALSE(reader.isConnected());
}

TEST_F(CardReaderTable, TransmitChecksTheConnectionBeforeTheArguments) {
  // Connection and arguments are both missing here; the answer names the connection.
  expectError(reader.handle(call("transmit")), card::kNotConnected, card::kNoSession);
  ASSERT_EQ(reader.handle(call("connect")).value, QVariant(true));
  // No arguments, a text instead of a map, empty bytes, and a list of numbers instead of bytes:
  // all four count as a missing command.
  for (const QVariant& arguments : {QVariant(), QVariant(QStringLiteral("00A4")),
                                    QVariant(QVariantMap{{QStringLiteral("apdu"), QByteArray()}}),
                                    QVariant(QVariantMap{{QStringLiteral("apdu"), QVariantList{0, 0xA4}}})}) {
    expectError(reader.handle(call("transmit", arguments)), card::kBadArguments, card::kApduMissing);
  }
  EXPECT_EQ(pcsc->transmits, 0);
}

TEST_F(CardReaderTable, TransmitSendsTheCommandUnchangedAndAnswersTheReceivedBytes) {
  // Differs from the protocol the fake negotiates by default, so a fixed T1 in the card reader
  // would show up below.
  pcsc->connectProtocol = SCARD_PROTOCOL_T0;
  ASSERT_EQ(reader.handle(call("connect")).value, QVariant(true));
  const auto reply = reader.handle(transmitting(kSelect));
  ASSERT_TRUE(reply.isSuccess());
  EXPECT_EQ(reply.value.toByteArray(), QByteArray("\x90\x00", 2));
  EXPECT_EQ(pcsc->lastCommand, kSelect);
  EXPECT_EQ(pcsc->lastProtocol, DWORD(SCARD_PROTOCOL_T0));
  EXPECT_EQ(pcsc->lastBufferSize, card::kResponseBufferSize);
}

TEST_F(CardReaderTable, AFailedExchangeKeepsTheConnection) {
  ASSERT_EQ(reader.handle(call("connect")).value, QVariant(true));
  // Only the exchange fails. The session stays usable, and the second command succeeds without
  // another connect.
  pcsc->transmitStatus = SCARD_E_INSUFFICIENT_BUFFER;
  expectError(reader.handle(transmitting(kSelect)), card::kTransmitFailed, card::kTransmitFailedText);
  EXPECT_TRUE(reader.isConnected());
  pcsc->transmitStatus = SCARD_S_SUCCESS;
  EXPECT_TRUE(reader.handle(transmitting(kSelect)).isSuccess());
}

TEST_F(CardReaderTable, DisconnectAlwaysAnswersNullAndLeavesTheCard) {
  auto reply = reader.handle(call("disconnect"));
  ASSERT_TRUE(reply.isSuccess());
  EXPECT_TRUE(reply.value.isNull());
  // Without a connection the service is not asked to disconnect anything.
  EXPECT_TRUE(pcsc->disconnected.isEmpty());

  reader.handle(call("connect"));
  reply = reader.handle(call("disconnect"));
  ASSERT_TRUE(reply.isSuccess());
  EXPECT_TRUE(reply.value.isNull());
  EXPECT_EQ(pcsc->disconnected.size(), 1);
  expectError(reader.handle(transmitting(kSelect)), card::kNotConnected, card::kNoSession);
}

TEST_F(CardReaderTable, MethodNamesAreComparedExactly) {
  // Different case, a trailing blank, a longer name and an empty one: none may pass as a known
  // method.
  for (const char* name : {"ListReaders", "connect ", "transmitApdu", ""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(reader.handle(call(name)).isNotImplemented());
  }
}

TEST_F(CardReaderTable, AContextLostWithTheDaemonIsEstablishedAgainOnce) {
  ASSERT_EQ(reader.handle(call("listReaders")).value.toStringList().size(), 2);
  // pcscd restarted: the old context answers "no service" once.
  pcsc->listScript = {LONG(SCARD_E_NO_SERVICE)};
  // The first attempt uses up the scripted failure; the second, with a new context, gets the
  // standing success. The caller sees only the two readers.
  EXPECT_EQ(reader.handle(call("listReaders")).value.toStringList().size(), 2);
  EXPECT_EQ(pcsc->established, 2);

  // Connecting recovers in the same way: the rejected attempt and its repetition make two entries
  // in `connectedTo`, and the third context is established.
  pcsc->connectScript = {LONG(SCARD_E_INVALID_HANDLE)};
  EXPECT_EQ(reader.handle(call("connect")).value, QVariant(true));
  EXPECT_EQ(pcsc->established, 3);
  EXPECT_EQ(pcsc->connectedTo.size(), 2);

  // The daemon is gone for good: reported as such, tried once.
  pcsc->listScript = {LONG(SCARD_E_SERVICE_STOPPED)};
  // The new context cannot be had either, so the answer is "service unreachable" and not "no
  // reader found". The connection made above is gone as well.
  pcsc->establishStatus = SCARD_E_NO_SERVICE;
  expectError(reader.handle(call("connect")), card::kNoReader, card::kServiceUnreachable);
  EXPECT_FALSE(reader.isConnected());
}

}  // namespace
}  // namespace tolvane::devices
