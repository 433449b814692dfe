// The card reader against a pcscd of the test's own and the virtual reader
// of vsmartcard-vpcd ("Virtual PCD") with a scripted card: a thread of the
// test that speaks vpcd's framing (each message preceded by its length in
// two bytes, big-endian; one-byte messages are the controls power off, power
// on, reset and "send ATR"; every other message is a command APDU, answered
// from a table).
//
// Nothing of the machine's own set-up is used: the test writes a reader
// configuration into a folder of its own, with two free loopback ports chosen
// at its start below the system's ephemeral port range (the system's vpcd
// configuration listens on fixed ports, which an outgoing connection's
// TIME-WAIT socket can hold and make the driver drop its readers), and starts
// pcscd on a socket of that folder, handed over the way systemd's socket
// activation does. The library finds the socket through PCSCLITE_CSOCK_NAME.
// The daemon's log is printed when the test fails.

#include "CardReader.h"
#include "DeviceChannels.h"
#include "capture/CardReaderService.h"

#include "../../../app/core/tests/TaskWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>

#include <zlib.h>

namespace tolvane::devices {
namespace {

using testing::await;

const char* const kReaderName = "Virtual PCD 00 00";
const QByteArray kAtr("\x3B\x80\x80\x01\x01", 5);  // T=1, no historical bytes
const QByteArray kSelectApplication("\x00\xA4\x04\x0C\x06\xD2\x76\x00\x00\x01\x02", 11);

// The card side of the virtual reader.
class ScriptedCard {
 public:
  ScriptedCard(quint16 port, std::map<QByteArray, QByteArray> answers) : port_(port), answers_(std::move(answers)) {}
  ~ScriptedCard() { remove(); }

  bool insert(QString* why) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      *why = QStringLiteral("the virtual reader does not listen on port %1").arg(port_);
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

  quint16 port_;
  std::map<QByteArray, QByteArray> answers_;
  int fd_ = -1;
  std::thread thread_;
  QList<QByteArray> commands_;  // read after remove()
};

// Two neighbouring ports (vpcd's two readers listen on `first` and
// `first + 1`) that nothing holds now, below the ephemeral range, so that no
// outgoing connection takes them meanwhile. 0 when none is found.
quint16 freePortPair() {
  int ephemeralLow = 32768;
  QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
  if (range.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    if (!bounds.isEmpty() && bounds.first().toInt() > 0) ephemeralLow = bounds.first().toInt();
  }
  const int low = 20000;
  const int high = ephemeralLow > low + 100 ? ephemeralLow - 2 : 65533;
  const auto bindable = [](int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);  // vpcd listens on every address
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return free;
  };
  for (int tries = 0; tries < 200; ++tries) {
    const int port = int(QRandomGenerator::global()->bounded(low, high));
    if (bindable(port) && bindable(port + 1)) return quint16(port);
  }
  return 0;
}

class VirtualCardReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run_.isValid());
    // Read by the PC/SC library at its first call: before any.
    qputenv("PCSCLITE_CSOCK_NAME", socketPath().toLocal8Bit());
    // One more start only when the daemon itself did not come up (its port
    // was taken between the choice and its start, or it exited early).
    QString why = startDaemon();
    if (!why.isEmpty()) {
      std::cout << "pcscd start-up failed (" << why.toStdString() << "); starting it once more" << std::endl;
      stopDaemon();
      why = startDaemon();
    }
    if (!why.isEmpty()) {
      if (why.startsWith(QLatin1String("pcscd cannot be started"))) GTEST_SKIP() << why.toStdString();
      FAIL() << why.toStdString();
    }
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context_), SCARD_S_SUCCESS);
    registerDeviceChannels(channels_);
  }

  void TearDown() override {
    if (context_) SCardReleaseContext(context_);
    stopDaemon();
    if (HasFailure()) std::cout << "pcscd's log:\n" << log_.toStdString() << std::endl;
  }

  QString socketPath() const { return run_.filePath(QStringLiteral("pcscd.comm")); }

  // Empty when the daemon answers and lists the virtual reader, else why not.
  QString startDaemon() {
    port_ = freePortPair();
    if (port_ == 0) return QStringLiteral("no two free neighbouring ports");
    const QString configDir = run_.filePath(QStringLiteral("reader.conf.d"));
    QDir().mkpath(configDir);
    QFile config(configDir + QStringLiteral("/vpcd"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringLiteral("cannot write %1").arg(config.fileName());
    const QByteArray port = "0x" + QByteArray::number(port_, 16);
    config.write("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME   /dev/null:" + port +
                 "\nLIBPATH      /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID    " + port + "\n");
    config.close();
    if (!QFile::exists(QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so")))
      return QStringLiteral("pcscd cannot be started with the virtual reader: vsmartcard-vpcd is missing (scripts/install-deps installs it)");

    // The daemon's socket, made here and handed over as systemd would: as
    // descriptor 3 with LISTEN_FDS=1 and LISTEN_PID the daemon's own process.
    QFile::remove(socketPath());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);  // inherited by the daemon: no close-on-exec
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath().toLocal8Bit();
    if (listener_ < 0 || size_t(path.size()) >= sizeof address.sun_path) return QStringLiteral("no socket for pcscd");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
      return QStringLiteral("cannot listen on %1: %2").arg(socketPath(), QString::fromLocal8Bit(std::strerror(errno)));

    log_.clear();
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LISTEN_FDS"), QStringLiteral("1"));
    daemon_.setProcessEnvironment(environment);
    daemon_.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("LISTEN_PID=$$ exec pcscd --foreground --info --config \"$1\" 3<&\"$2\""),
                   QStringLiteral("sh"), configDir, QString::number(listener_)});
    if (!daemon_.waitForStarted(10000))
      return QStringLiteral("pcscd cannot be started (%1)").arg(daemon_.errorString());
    if (!waitForReader()) {
      log_ += daemon_.readAll();
      if (daemon_.state() == QProcess::NotRunning && log_.trimmed().isEmpty())
        return QStringLiteral("pcscd cannot be started (scripts/install-deps installs it)");
      return QStringLiteral("the pcscd started here shows no reader \"%1\" on port %2 within 20 s")
          .arg(QString::fromLatin1(kReaderName))
          .arg(port_);
    }
    return {};
  }

  void stopDaemon() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      if (!daemon_.waitForFinished(10000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
      }
    }
    log_ += daemon_.readAll();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

  // Polls the daemon's reader list until the virtual reader shows, bounded.
  bool waitForReader() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && daemon_.state() != QProcess::NotRunning) {
      SCARDCONTEXT probe = 0;
      if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &probe) == SCARD_S_SUCCESS) {
        char names[4096];
        DWORD length = sizeof names;
        const LONG listed = SCardListReaders(probe, nullptr, names, &length);
        SCardReleaseContext(probe);
        if (listed == SCARD_S_SUCCESS) {
          for (const char* name = names; *name; name += strlen(name) + 1)
            if (qstrcmp(name, kReaderName) == 0) return true;
        }
      }
      daemon_.waitForReadyRead(100);
      log_ += daemon_.readAll();
    }
    return false;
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

  QTemporaryDir run_;
  QProcess daemon_;
  QByteArray log_;
  int listener_ = -1;
  quint16 port_ = 0;
  SCARDCONTEXT context_ = 0;
  NativeChannels channels_;
};

QByteArray gzip(const QByteArray& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&s, uLong(data.size())) + 32), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  s.avail_in = uInt(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(qsizetype(s.total_out));
  deflateEnd(&s);
  return out;
}

TEST_F(VirtualCardReader, AScriptedCardAnswersThroughTheChannelAndTheApplicationReadsIt) {
  const QVariantMap toVirtualReader{{QStringLiteral("reader"), QString::fromLatin1(kReaderName)}};

  const auto readers = call("listReaders");
  ASSERT_TRUE(readers.isSuccess());
  ASSERT_TRUE(readers.value.toStringList().contains(QString::fromLatin1(kReaderName))) << readers.value.toStringList().join(QStringLiteral(", ")).toStdString();

  ASSERT_TRUE(waitForCard(false));
  auto connected = call("connect", toVirtualReader);
  ASSERT_TRUE(connected.isSuccess());
  EXPECT_EQ(connected.value, QVariant(false));
  EXPECT_EQ(call("transmit", {{QStringLiteral("apdu"), kSelectApplication}}).code, card::kNotConnected);

  ScriptedCard card(port_, std::map<QByteArray, QByteArray>{{kSelectApplication, QByteArray("\x90\x00", 2)}});
  QString why;
  ASSERT_TRUE(card.insert(&why)) << why.toStdString();
  ASSERT_TRUE(waitForCard(true));
  connected = call("connect", toVirtualReader);
  ASSERT_TRUE(connected.isSuccess()) << connected.code.toStdString();
  EXPECT_EQ(connected.value, QVariant(true));

  const auto answer = call("transmit", {{QStringLiteral("apdu"), kSelectApplication}});
  ASSERT_TRUE(answer.isSuccess()) << answer.code.toStdString();
  EXPECT_EQ(answer.value.toByteArray(), QByteArray("\x90\x00", 2));
  EXPECT_TRUE(call("disconnect").isSuccess());

  card.remove();
  EXPECT_TRUE(card.commands().contains(kSelectApplication));
  ASSERT_TRUE(waitForCard(false));
  connected = call("connect", toVirtualReader);
  ASSERT_TRUE(connected.isSuccess()) << connected.code.toStdString();
  EXPECT_EQ(connected.value, QVariant(false));

  // The application's card reading on the host's channel, from card files
  // generated here (invented values). In the same test: the PC/SC library
  // of a process does not find a second daemon started after the first.
  const QByteArray personal =
      QByteArray("\x00\xF0", 2) +
      gzip(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><vsd:UC_PersoenlicheVersichertendatenXML "
                          "xmlns:vsd=\"x\"><vsd:Versicherter><vsd:Versicherten_ID>X000000001</vsd:Versicherten_ID>"
                          "<vsd:Person><vsd:Vorname>Erika</vsd:Vorname><vsd:Nachname>Beispiel</vsd:Nachname>"
                          "<vsd:StrassenAdresse><vsd:Postleitzahl>12345</vsd:Postleitzahl><vsd:Ort>Musterstadt</vsd:Ort>"
                          "<vsd:Strasse>Hauptstraße</vsd:Strasse><vsd:Hausnummer>1</vsd:Hausnummer>"
                          "</vsd:StrassenAdresse></vsd:Person></vsd:Versicherter>"
                          "</vsd:UC_PersoenlicheVersichertendatenXML>")
               .toLatin1());
  // More than one block: the second read goes on at offset 256.
  ASSERT_GT(personal.size(), 256);
  ASSERT_LT(personal.size(), 512);
  capture::CardReaderService service(channels_);
  {
    ScriptedCard card(port_, std::map<QByteArray, QByteArray>{
                                 {capture::apdu::healthCardSelect(), QByteArray("\x90\x00", 2)},
                                 {capture::apdu::readBinaryBySfi(1), personal.left(256) + QByteArray("\x90\x00", 2)},
                                 {capture::apdu::readBinaryAt(256), personal.mid(256) + QByteArray("\x62\x82", 2)},
                                 {capture::apdu::readBinaryBySfi(2), QByteArray("\x6A\x82", 2)}});
    QString why;
    ASSERT_TRUE(card.insert(&why)) << why.toStdString();
    ASSERT_TRUE(waitForCard(true));
    const capture::InsuredPersonData data = await(service.readHealthCard());
    EXPECT_EQ(data.displayName() + QStringLiteral(", ") + data.street.value_or(QString()) + u' ' +
                  data.houseNumber.value_or(QString()) + QStringLiteral(", ") + data.postalCode.value_or(QString()) +
                  u' ' + data.city.value_or(QString()),
              QStringLiteral("Erika Beispiel, Hauptstraße 1, 12345 Musterstadt"));
    card.remove();
    EXPECT_EQ(card.commands().value(0), capture::apdu::healthCardSelect());
    ASSERT_TRUE(waitForCard(false));
  }
  {
    ScriptedCard card(port_, std::map<QByteArray, QByteArray>{
                                 {capture::apdu::healthCardSelect(), QByteArray("\x6A\x82", 2)}});
    QString why;
    ASSERT_TRUE(card.insert(&why)) << why.toStdString();
    ASSERT_TRUE(waitForCard(true));
    try {
      await(service.readHealthCard());
      ADD_FAILURE() << "a card without the application was read";
    } catch (const capture::CardReaderException& e) {
      EXPECT_EQ(e.error(), CardReaderError::notAHealthCard);
    }
    // Released: a new connection answers at once.
    EXPECT_EQ(call("connect", {{QStringLiteral("reader"), QString::fromLatin1(kReaderName)}}).value, QVariant(true));
    EXPECT_TRUE(call("disconnect").isSuccess());
  }
}

}  // namespace
}  // namespace tolvane::devices
