// The card reader against pcscd and the virtual reader of vsmartcard-vpcd
// ("Virtual PCD", card side on 127.0.0.1:35963) with a scripted card: a
// thread of the test that speaks vpcd's framing (each message preceded by
// its length in two bytes, big-endian; one-byte messages are the controls
// power off, power on, reset and "send ATR"; every other message is a
// command APDU, answered from a table).
//
// The test uses a running pcscd or starts one (`pcscd -f`) and ends only
// what it started. There is one pcscd per machine and one card side per
// virtual reader, so the test cases of all test processes take turns
// through a lock file.

#include "CardReader.h"
#include "DeviceChannels.h"

#include "../../../app/data/tests/TaskWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>

namespace tolvane::devices {
namespace {

using testing::await;

constexpr quint16 kCardPort = 35963;
const char* const kReaderName = "Virtual PCD 00 00";
const QByteArray kAtr("\x3B\x80\x80\x01\x01", 5);  // T=1, no historical bytes
const QByteArray kSelect("\x00\xA4\x04\x0C\x06\xD2\x76\x00\x00\x01\x02", 11);

// The card side of the virtual reader.
class ScriptedCard {
 public:
  explicit ScriptedCard(std::map<QByteArray, QByteArray> answers) : answers_(std::move(answers)) {}
  ~ScriptedCard() { remove(); }

  bool insert(QString* why) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kCardPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      *why = QStringLiteral("the virtual reader does not listen on port %1").arg(kCardPort);
      return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  // The card program goes: the reader sees the card removed.
  void remove() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  QList<QByteArray> commands() const { return commands_; }

 private:
  bool readAll(char* into, size_t length) {
    while (length > 0) {
      const ssize_t n = ::recv(fd_, into, length, 0);
      if (n <= 0) return false;
      into += n;
      length -= size_t(n);
    }
    return true;
  }
  void send(const QByteArray& message) {
    QByteArray framed;
    framed.append(char(message.size() >> 8)).append(char(message.size() & 0xFF)).append(message);
    ::send(fd_, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL);
  }
  void serve() {
    for (;;) {
      unsigned char header[2];
      if (!readAll(reinterpret_cast<char*>(header), 2)) return;
      QByteArray message(qsizetype(header[0] << 8 | header[1]), '\0');
      if (!readAll(message.data(), size_t(message.size()))) return;
      if (message.size() == 1) {
        if (message.at(0) == 4) send(kAtr);  // power off (0), on (1) and reset (2) need no answer
        continue;
      }
      commands_.append(message);
      auto it = answers_.find(message);
      send(it != answers_.end() ? it->second : QByteArray("\x6D\x00", 2));
    }
  }

  std::map<QByteArray, QByteArray> answers_;
  int fd_ = -1;
  std::thread thread_;
  QList<QByteArray> commands_;  // read after remove()
};

class VirtualCardReader : public ::testing::Test {
 protected:
  void SetUp() override {
    lock_.setStaleLockTime(0);
    ASSERT_TRUE(lock_.lock());
    if (const QString why = ensureDaemon(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context_), SCARD_S_SUCCESS);
    if (!waitForReader()) {
      // A pcscd started before vsmartcard-vpcd was installed (or one with
      // its own reader configuration) never shows the virtual reader; the
      // test cannot restart a daemon it did not start.
      if (daemon_.state() == QProcess::NotRunning)
        GTEST_SKIP() << "the running pcscd has no reader \"" << kReaderName << "\" (restart it after installing vsmartcard-vpcd)";
      FAIL() << "the pcscd started here shows no reader \"" << kReaderName << "\"";
    }
    registerDeviceChannels(channels_);
  }

  // Bounded: a daemon started on demand (socket activation, or one that has
  // just said "daemon ready") can answer before its readers are listed.
  bool waitForReader() {
    QElapsedTimer waited;
    waited.start();
    do {
      char names[4096];
      DWORD length = sizeof names;
      if (SCardListReaders(context_, nullptr, names, &length) == SCARD_S_SUCCESS) {
        for (const char* name = names; *name; name += strlen(name) + 1)
          if (qstrcmp(name, kReaderName) == 0) return true;
      }
      QThread::msleep(100);
    } while (waited.elapsed() < 10000);
    return false;
  }

  void TearDown() override {
    if (context_) SCardReleaseContext(context_);
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished(10000);
    }
    lock_.unlock();
  }

  // Empty when pcscd answers (a running one, or one started here), else why not.
  QString ensureDaemon() {
    SCARDCONTEXT probe = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &probe) == SCARD_S_SUCCESS) {
      SCardReleaseContext(probe);
      return {};
    }
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(QStringLiteral("pcscd"), {QStringLiteral("--foreground"), QStringLiteral("--info")});
    if (!daemon_.waitForStarted(10000))
      return QStringLiteral("pcscd cannot be started (%1); scripts/install-deps installs it").arg(daemon_.errorString());
    // Bounded: the daemon reports readiness after its readers are set up.
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("daemon ready") && waited.elapsed() < 20000) {
      if (daemon_.state() == QProcess::NotRunning) break;
      daemon_.waitForReadyRead(1000);
      output += daemon_.readAll();
    }
    if (!output.contains("daemon ready")) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
      return QStringLiteral("pcscd could not be started here (it needs to write /run/pcscd): %1")
          .arg(QString::fromLocal8Bit(output.right(300)).trimmed());
    }
    // "daemon ready" can come a moment before clients are served: a context
    // asked for at once was refused as "no service" now and then.
    waited.restart();
    while (waited.elapsed() < 5000) {
      if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &probe) == SCARD_S_SUCCESS) {
        SCardReleaseContext(probe);
        break;
      }
      daemon_.waitForReadyRead(50);
    }
    return {};
  }

  // Waits, bounded, until the reader shows the wanted card presence.
  bool waitForCard(bool present) {
    SCARD_READERSTATE state{};
    state.szReader = kReaderName;
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
      const LONG status = SCardGetStatusChange(context_, 2000, &state, 1);
      if (status == LONG(SCARD_E_TIMEOUT)) continue;
      if (status != SCARD_S_SUCCESS || (state.dwEventState & SCARD_STATE_UNKNOWN)) return false;
      const bool isPresent = state.dwEventState & SCARD_STATE_PRESENT;
      if (isPresent == present) return true;
      state.dwCurrentState = state.dwEventState & ~DWORD(SCARD_STATE_CHANGED);
    }
    return false;
  }

  ChannelReply call(const char* method, QVariantMap arguments = {}) {
    return await(channels_.invoke(kCardReaderChannel, QString::fromLatin1(method), arguments));
  }

  QLockFile lock_{QDir::temp().filePath(QStringLiteral("tolvane-virtual-card.lock"))};
  QProcess daemon_;
  SCARDCONTEXT context_ = 0;
  NativeChannels channels_;
};

TEST_F(VirtualCardReader, AScriptedCardAnswersThroughTheChannel) {
  const QVariantMap toVirtualReader{{QStringLiteral("reader"), QString::fromLatin1(kReaderName)}};

  const auto readers = call("listReaders");
  ASSERT_TRUE(readers.isSuccess());
  ASSERT_TRUE(readers.value.toStringList().contains(QString::fromLatin1(kReaderName))) << readers.value.toStringList().join(QStringLiteral(", ")).toStdString();

  ASSERT_TRUE(waitForCard(false));
  auto connected = call("connect", toVirtualReader);
  ASSERT_TRUE(connected.isSuccess());
  EXPECT_EQ(connected.value, QVariant(false));
  EXPECT_EQ(call("transmit", {{QStringLiteral("apdu"), kSelect}}).code, card::kNotConnected);

  ScriptedCard card(std::map<QByteArray, QByteArray>{{kSelect, QByteArray("\x90\x00", 2)}});
  QString why;
  ASSERT_TRUE(card.insert(&why)) << why.toStdString();
  ASSERT_TRUE(waitForCard(true));
  connected = call("connect", toVirtualReader);
  ASSERT_TRUE(connected.isSuccess()) << connected.code.toStdString();
  EXPECT_EQ(connected.value, QVariant(true));

  const auto answer = call("transmit", {{QStringLiteral("apdu"), kSelect}});
  ASSERT_TRUE(answer.isSuccess()) << answer.code.toStdString();
  EXPECT_EQ(answer.value.toByteArray(), QByteArray("\x90\x00", 2));
  EXPECT_TRUE(call("disconnect").isSuccess());

  card.remove();
  EXPECT_TRUE(card.commands().contains(kSelect));
  ASSERT_TRUE(waitForCard(false));
  connected = call("connect", toVirtualReader);
  ASSERT_TRUE(connected.isSuccess()) << connected.code.toStdString();
  EXPECT_EQ(connected.value, QVariant(false));
}

}  // namespace
}  // namespace tolvane::devices
