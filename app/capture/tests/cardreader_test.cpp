// Reading the health card over a scripted card-reader channel: the commands
// sent (compared byte for byte), the file reads at the 256-byte boundary,
// the T=0 follow-ups, the encodings of the card's XML, the error kinds, and
// the card always released after a connect.

#include "capture/CardReaderService.h"
#include "capture/HealthCardParser.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"

#include <QStringEncoder>

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <utility>

namespace tolvane::capture {
namespace {

using tolvane::testing::await;

// Spaces are stripped before decoding, so commands can be written byte by byte, as in "00 B0 81 00
// 00".
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Compresses in one call. Adding 16 to the window bits makes zlib write a gzip header and trailer
// instead of the zlib ones, which gives the 1F 8B magic that findGzipOffsets looks for.
QByteArray gzip(const QByteArray& data) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can reach
  // Z_STREAM_END without a loop that grows the buffer.
  QByteArray out(int(deflateBound(&s, uLong(data.size())) + 32), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  s.avail_in = uInt(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  // Cuts the zero-filled buffer down to the bytes written; otherwise the padding would become part
  // of the card file and shift its block boundaries.
  out.resize(qsizetype(s.total_out));
  deflateEnd(&s);
  return out;
}

// Invented values throughout.
QString personalXml(const QString& encoding, bool postBox = false) {
  const QString address =
      postBox ? QStringLiteral("<vsd:PostfachAdresse><vsd:Postleitzahl>12345</vsd:Postleitzahl><vsd:Ort>Musterstadt</vsd:Ort>"
                               "<vsd:Postfach>77</vsd:Postfach></vsd:PostfachAdresse>")
              : QStringLiteral("<vsd:StrassenAdresse><vsd:Postleitzahl>12345</vsd:Postleitzahl><vsd:Ort>Musterstadt</vsd:Ort>"
                               "<vsd:Strasse>Hauptstraße</vsd:Strasse><vsd:Hausnummer>1</vsd:Hausnummer>"
                               "</vsd:StrassenAdresse>");
  // The surname carries a space on each side, and the tests expect "Müller", so reading the card
  // has to trim. The two-argument arg() fills both places in one pass, so a percent sign in the
  // address would not be taken for a placeholder.
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>"
                        "<vsd:UC_PersoenlicheVersichertendatenXML xmlns:vsd=\"http://example.org/vsd\">"
                        "<vsd:Versicherter><vsd:Versicherten_ID>A123456789</vsd:Versicherten_ID><vsd:Person>"
                        "<vsd:Geburtsdatum>19800715</vsd:Geburtsdatum><vsd:Vorname>Erika</vsd:Vorname>"
                        "<vsd:Nachname> Müller </vsd:Nachname><vsd:Geschlecht>W</vsd:Geschlecht>%2"
                        "</vsd:Person></vsd:Versicherter></vsd:UC_PersoenlicheVersichertendatenXML>")
      .arg(encoding, address);
}

// Outside UTF-8 each character becomes the low byte of its code point, which holds for Latin-1
// characters: ß is U+00DF and becomes DF. The euro sign needs its own case, because U+20AC would
// be cut to AC while ISO-8859-15 puts it at A4. Other characters beyond U+00FF are not supported
// here.
QByteArray encoded(const QString& text, const char* encoding) {
  if (QByteArray(encoding) == "UTF-8") return text.toUtf8();
  QByteArray out;
  for (const QChar c : text) out.append(c == QChar(0x20AC) ? char(0xA4) : char(c.unicode() & 0xFF));
  return out;
}

QByteArray personalFile(const QString& xml = personalXml(QStringLiteral("UTF-8")), const char* encoding = "UTF-8") {
  // The length is passed explicitly because the prefix starts with a zero byte, which would end a
  // plain C string at once. The gzip stream therefore starts at offset 2.
  return QByteArray("\x00\xF0", 2) + gzip(encoded(xml, encoding));
}

QByteArray insuranceFile() {
  const QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vsd:UC_AllgemeineVersicherungsdatenXML xmlns:vsd=\"x\">"
      "<vsd:Versicherter><vsd:Versicherungsschutz><vsd:Beginn>20200101</vsd:Beginn>"
      "<vsd:Kostentraeger><vsd:Kostentraegerkennung>109999999</vsd:Kostentraegerkennung>"
      "<vsd:Name>Beispielkasse</vsd:Name></vsd:Kostentraeger></vsd:Versicherungsschutz>"
      "<vsd:Zusatzinfos><vsd:Versichertenart>1</vsd:Versichertenart></vsd:Zusatzinfos>"
      "</vsd:Versicherter></vsd:UC_AllgemeineVersicherungsdatenXML>");
  // Here the stream starts at offset 8, unlike the personal file, so the two files cannot be read
  // with one fixed offset.
  return QByteArray(8, '\0') + gzip(xml.toUtf8());
}

// A card behind the channel: files by short file identifier, the commands
// it saw, and what each part answers.
struct ScriptedReader {
  QStringList readers = {QStringLiteral("Lesegerät 1")};
  QSet<QString> withCard = {QStringLiteral("Lesegerät 1")};
  // Given to the SELECT command alone. Tests change it to refuse the application or to return
  // something too short for a status word.
  QByteArray selectAnswer = hex("9000");
  std::map<int, QByteArray> files;  // sfi → content
  // Looked up before files, so an entry here wins even when the same identifier has content.
  std::map<int, QByteArray> fileStatus;  // sfi → SW other than 9000 for the first read
  // Also closes a block that comes out shorter than requested. Set to 9000, it makes a read past
  // the end look like a success without data.
  QByteArray endStatus = hex("6282");     // the answer past the end of a file
  bool t0LengthAsk = false;   // the first READ answers 6Cxx
  bool t0MoreData = false;    // the first block comes in two through 61xx
  bool failDisconnect = false;
  QList<QByteArray> sent;
  // Channel method names in call order, noted before the reply is chosen, so a disconnect that
  // fails is still listed.
  QStringList calls;
  // Set by a read that names a file and used by the later reads that carry just an offset, so the
  // order of commands matters as on a real card.
  int selectedSfi = 0;

  // Builds data plus status word. An le of 0 stands for 256 bytes. For a 700-byte file, offset 512
  // gives the last 188 bytes and endStatus; for a 256-byte file, offset 256 gives endStatus alone.
  QByteArray block(const QByteArray& file, int offset, int le) const {
    const int length = le == 0 ? 256 : le;
    QByteArray data = file.mid(offset, length);
    if (data.isEmpty()) return endStatus;
    return data + (data.size() < length ? endStatus : hex("9000"));
  }

  QByteArray answer(const QByteArray& apdu) {
    sent << apdu;
    // The parameter has the same name as the namespace. This still compiles because a name before
    // :: is looked up among namespaces and types, not variables.
    if (apdu == apdu::healthCardSelect()) return selectAnswer;
    // The casts to uchar matter where char is signed: B0 would otherwise become a negative number
    // and match none of the comparisons below. The command must have at least five bytes.
    const uchar ins = uchar(apdu[1]), p1 = uchar(apdu[2]), p2 = uchar(apdu[3]);
    const int le = uchar(apdu[4]);
    // GET RESPONSE hands out the held-back bytes once. The exchange empties pending, so a second
    // request gets 6F00.
    if (ins == 0xC0) return pending.isEmpty() ? hex("6F00") : std::exchange(pending, QByteArray()) + hex("9000");
    if (ins != 0xB0) return hex("6D00");
    // With the top bit of P1 set, the low five bits name the file: 81 selects file 1. Without it,
    // P1 and P2 together form an offset, so 02 BC means 700.
    if (p1 & 0x80) {
      selectedSfi = p1 & 0x1F;
      if (fileStatus.count(selectedSfi)) return fileStatus[selectedSfi];
      if (!files.count(selectedSfi)) return hex("6A82");
      // Refuses just the open-ended length 0. The repeated command with 80 as its length passes
      // this line and gets 128 bytes.
      if (t0LengthAsk && le == 0) return hex("6C80");
      if (t0MoreData) {
        // Splits the first block: the status word is removed, 100 bytes go out at once and the
        // rest waits in pending. A full block of 256 leaves 156, so the answer ends in 61 9C. The
        // file should be longer than 100 bytes, or nothing remains to be fetched.
        const QByteArray whole = block(files[selectedSfi], 0, le);
        const QByteArray data = whole.left(whole.size() - 2);
        pending = data.mid(100);
        return data.left(100) + QByteArray("\x61", 1) + char(pending.size() & 0xFF);
      }
      return block(files[selectedSfi], 0, le);
    }
    return block(files[selectedSfi], (p1 << 8) | p2, le);
  }

  QByteArray pending;

  // The handler keeps a pointer to this object, so the reader must outlive the returned channels
  // and must not be moved while they are in use.
  NativeChannels channels() {
    NativeChannels c;
    c.registerChannel(kCardReaderChannel, ownedCoroutine([this](ChannelCall call) -> QCoro::Task<ChannelReply> {
      calls << call.method;
      if (call.method == u"listReaders") co_return ChannelReply::success(QVariant(readers));
      // An empty reader is reported as a successful reply holding false, not as a channel error. A
      // missing reader name becomes an empty string and also gives false unless withCard contains
      // it.
      if (call.method == u"connect") co_return ChannelReply::success(withCard.contains(call.text(QStringLiteral("reader")).value_or(QString())));
      if (call.method == u"transmit") co_return ChannelReply::success(answer(*call.bytes(QStringLiteral("apdu"))));
      if (call.method == u"disconnect") {
        if (failDisconnect) co_return ChannelReply::error(QStringLiteral("disconnect_failed"), QStringLiteral("weg"));
        co_return ChannelReply::success();
      }
      co_return ChannelReply::notImplemented();
    }));
    return c;
  }
};

// Runs a whole card read and returns its error kind, or nullopt on success. The output data is
// written on success alone. Exceptions of another type pass through and fail the test.
std::optional<CardReaderError> errorOf(ScriptedReader& reader, InsuredPersonData* data = nullptr) {
  NativeChannels channels = reader.channels();
  CardReaderService service(channels);
  try {
    const InsuredPersonData read = await(service.readHealthCard());
    if (data) *data = read;
    return std::nullopt;
  } catch (const CardReaderException& e) {
    return e.error();
  }
}

TEST(CardCommands, TheBytesAreTheOnesTheCardExpects) {
  EXPECT_EQ(apdu::healthCardSelect(), hex("00 A4 04 0C 06 D2 76 00 00 01 02"));
  EXPECT_EQ(apdu::readBinaryBySfi(1), hex("00 B0 81 00 00"));
  EXPECT_EQ(apdu::readBinaryBySfi(2), hex("00 B0 82 00 00"));
  EXPECT_EQ(apdu::readBinaryAt(256), hex("00 B0 01 00 00"));
  // 700 is 0x02BC, so this offset shows that the high byte goes into P1 and the low byte into P2.
  EXPECT_EQ(apdu::readBinaryAt(700), hex("00 B0 02 BC 00"));
  EXPECT_EQ(apdu::getResponse(0x9C), hex("00 C0 00 00 9C"));
  EXPECT_EQ(statusWord(hex("01 02 90 00")), 0x9000);
  EXPECT_EQ(cardReaderErrorText(CardReaderError::noCard), QStringLiteral("CardReaderError.noCard"));
  EXPECT_EQ(CardReaderException(CardReaderError::noReader, QStringLiteral("x")).toString(),
            QStringLiteral("CardReaderException(noReader: x)"));
  EXPECT_EQ(CardReaderException(CardReaderError::noCard).toString(), QStringLiteral("CardReaderException(noCard: null)"));
}

TEST(HealthCardReading, ReadsBothFilesAndReleasesTheCard) {
  ScriptedReader reader;
  reader.files = {{1, personalFile()}, {2, insuranceFile()}};
  InsuredPersonData data;
  ASSERT_EQ(errorOf(reader, &data), std::nullopt);
  EXPECT_EQ(data.displayName(), QStringLiteral("Erika Müller"));
  EXPECT_EQ(data.street, std::optional<QString>(QStringLiteral("Hauptstraße")));
  EXPECT_EQ(data.postalCode, std::optional<QString>(QStringLiteral("12345")));
  EXPECT_EQ(data.birthDate, std::optional<QDate>(QDate(1980, 7, 15)));
  EXPECT_EQ(data.insurerName, std::optional<QString>(QStringLiteral("Beispielkasse")));
  EXPECT_EQ(data.insurerIk, std::optional<QString>(QStringLiteral("109999999")));
  EXPECT_EQ(data.coverageStart, std::optional<QDate>(QDate(2020, 1, 1)));
  // Checking the last call, not just its presence, shows that nothing is sent to the card after
  // the release.
  EXPECT_EQ(reader.calls.last(), QStringLiteral("disconnect"));
  // The text form must leave out the surname and the insurance number, even though the data holds
  // them.
  EXPECT_FALSE(data.toString().contains(QStringLiteral("Müller")));
  EXPECT_FALSE(data.toString().contains(QStringLiteral("A123456789")));
}

TEST(HealthCardReading, FileReadsStepThroughTheBlocks) {
  struct Case {
    const char* name;
    int size;
    QByteArray endStatus;
    QList<QByteArray> reads;  // the READ BINARY commands of file 1
  };
  // A full block does not tell whether the file goes on, so 256 bytes need a second read at offset
  // 256, and both ways of answering it must end the read without an error. With 700 bytes the
  // third block has 188 and is short, so no fourth read follows.
  const QList<Case> cases = {
      {"a block ends exactly at the file's end, then 6282", 256, hex("6282"),
       {hex("00 B0 81 00 00"), hex("00 B0 01 00 00")}},
      {"a block ends exactly at the file's end, then no data", 256, hex("9000"),
       {hex("00 B0 81 00 00"), hex("00 B0 01 00 00")}},
      {"700 bytes in three blocks", 700, hex("6282"),
       {hex("00 B0 81 00 00"), hex("00 B0 01 00 00"), hex("00 B0 02 00 00")}},
      {"a short first block", 100, hex("6282"), {hex("00 B0 81 00 00")}},
  };
  for (const Case& c : cases) {
    ScriptedReader reader;
    reader.endStatus = c.endStatus;
    QByteArray file = personalFile();
    // Pads or cuts the file to the exact size. This may ruin the gzip stream, which does no harm
    // because readFile returns raw bytes.
    file = file.leftJustified(c.size, '\0', true);
    reader.files = {{1, file}};
    NativeChannels channels = reader.channels();
    CardReaderService service(channels);
    const std::optional<QByteArray> read = await(service.readFile(1));
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->size(), c.size) << c.name;
    // Comparing the full list also shows that readFile sends no SELECT of its own.
    EXPECT_EQ(reader.sent, c.reads) << c.name;
  }
}

TEST(HealthCardReading, RetriesWithTheLengthTheCardAsksFor) {
  ScriptedReader reader;
  reader.t0LengthAsk = true;
  reader.files = {{1, personalFile()}};
  NativeChannels channels = reader.channels();
  CardReaderService service(channels);
  const std::optional<QByteArray> read = await(service.readFile(1));
  ASSERT_TRUE(read);
  // The 128-byte answer counts as the end of the file, being shorter than a full block.
  EXPECT_EQ(*read, personalFile().left(0x80));
  // value(1) gives an empty array if no second command was sent, so the check fails instead of
  // reading out of range.
  EXPECT_EQ(reader.sent.value(1), hex("00 B0 81 00 80"));
}

TEST(HealthCardReading, FetchesTheRestOfAnAnswerWithGetResponse) {
  ScriptedReader reader;
  reader.t0MoreData = true;
  reader.files = {{1, personalFile()}, {2, insuranceFile()}};
  InsuredPersonData data;
  ASSERT_EQ(errorOf(reader, &data), std::nullopt);
  EXPECT_EQ(data.lastName, std::optional<QString>(QStringLiteral("Müller")));
  // The length requested must equal the count announced after 61: the first block less the 100
  // bytes already delivered.
  const int firstBlock = int(std::min<qsizetype>(256, personalFile().size()));
  EXPECT_TRUE(reader.sent.contains(apdu::getResponse(firstBlock - 100)));
}

TEST(HealthCardReading, ReadsALatin9Card) {
  // The euro sign is what tells ISO-8859-15 from ISO-8859-1, since ü and ß have the same bytes in
  // both. There is no second file here, so the read must also succeed without insurance data.
  const QString xml = personalXml(QStringLiteral("ISO-8859-15")).replace(QStringLiteral("Erika"), QStringLiteral("Erika€"));
  ScriptedReader reader;
  reader.files = {{1, personalFile(xml, "ISO-8859-15")}};
  InsuredPersonData data;
  ASSERT_EQ(errorOf(reader, &data), std::nullopt);
  EXPECT_EQ(data.lastName, std::optional<QString>(QStringLiteral("Müller")));
  EXPECT_EQ(data.street, std::optional<QString>(QStringLiteral("Hauptstraße")));
  EXPECT_EQ(data.firstName, std::optional<QString>(QStringLiteral("Erika€")));
}

TEST(HealthCardReading, TheErrorKinds) {
  struct Case {
    const char* name;
    std::function<void(ScriptedReader&)> setUp;
    std::optional<CardReaderError> error;
    bool disconnected;
  };
  // A release is expected once a connect has succeeded, whatever happens afterwards. Without a
  // reader or a card there is nothing to release.
  const QList<Case> cases = {
      {"no reader", [](ScriptedReader& r) { r.readers.clear(); }, CardReaderError::noReader, false},
      {"no card", [](ScriptedReader& r) { r.withCard.clear(); }, CardReaderError::noCard, false},
      {"not a health card",
       [](ScriptedReader& r) {
         r.selectAnswer = hex("6A82");
         r.files = {{1, personalFile()}};
       },
       CardReaderError::notAHealthCard, true},
      {"the insurance data alone has no identity", [](ScriptedReader& r) { r.files = {{2, insuranceFile()}}; },
       CardReaderError::unreadableData, true},
      {"an unreadable personal file (6A82) with the insurance file",
       [](ScriptedReader& r) {
         r.files = {{2, insuranceFile()}};
         r.fileStatus = {{1, hex("6A82")}};
       },
       CardReaderError::unreadableData, true},
      {"the card in the second reader",
       [](ScriptedReader& r) {
         // Connecting to the first reader gives false, so the search has to go on to the second
         // instead of reporting noCard.
         r.readers = {QStringLiteral("Institution"), QStringLiteral("Patient")};
         r.withCard = {QStringLiteral("Patient")};
         r.files = {{1, personalFile()}};
       },
       std::nullopt, true},
      {"a failing release still gives the data",
       [](ScriptedReader& r) {
         r.failDisconnect = true;
         r.files = {{1, personalFile()}};
       },
       std::nullopt, true},
      {"a short answer",
       [](ScriptedReader& r) { r.selectAnswer = hex("90"); }, CardReaderError::communicationFailed, true},
  };
  for (const Case& c : cases) {
    ScriptedReader reader;
    c.setUp(reader);
    EXPECT_EQ(errorOf(reader), c.error) << c.name;
    EXPECT_EQ(reader.calls.contains(QStringLiteral("disconnect")), c.disconnected) << c.name;
    // Separates the two cases without a release: with no card a connect was tried, with no reader
    // it was not.
    if (!c.disconnected) EXPECT_EQ(reader.calls.contains(QStringLiteral("connect")), c.error != CardReaderError::noReader) << c.name;
  }
}

TEST(HealthCardReading, ChannelErrorsAndAMissingHandler) {
  // No handler is registered for the channel at all, which must surface as unsupportedPlatform and
  // not as a communication error.
  NativeChannels none;
  CardReaderService withoutHandler(none);
  try {
    await(withoutHandler.readHealthCard());
    ADD_FAILURE();
  } catch (const CardReaderException& e) {
    EXPECT_EQ(e.error(), CardReaderError::unsupportedPlatform);
  }
  for (const auto& [code, error] : {std::pair{"no_reader", CardReaderError::noReader},
                                    std::pair{"no_card", CardReaderError::noCard},
                                    std::pair{"connect_failed", CardReaderError::communicationFailed}}) {
    NativeChannels channels;
    channels.registerChannel(kCardReaderChannel,
                             ownedCoroutine([code = QString::fromLatin1(code)](ChannelCall call) -> QCoro::Task<ChannelReply> {
                               // Listing succeeds so that the error code comes from a later call;
                               // every other method fails with it.
                               if (call.method == u"listReaders")
                                 co_return ChannelReply::success(QVariant(QStringList{QStringLiteral("L")}));
                               co_return ChannelReply::error(code, QStringLiteral("Karte nicht ansprechbar"));
                             }));
    CardReaderService service(channels);
    try {
      await(service.readHealthCard());
      ADD_FAILURE() << code;
    } catch (const CardReaderException& e) {
      EXPECT_EQ(e.error(), error) << code;
      // The handler's message must reach the exception unchanged.
      EXPECT_EQ(e.message(), std::optional<QString>(QStringLiteral("Karte nicht ansprechbar")));
    }
  }
}

TEST(HealthCardParsing, OffsetsAddressesAndDates) {
  // The magic not at offset 2, and a broken stream before the good one.
  const QByteArray good = gzip(personalXml(QStringLiteral("UTF-8")).toUtf8());
  const QByteArray moved = QByteArray("\x00\x00\x00\x00\x00", 5) + good;
  EXPECT_EQ(findGzipOffsets(moved, 2), QList<qsizetype>{5});
  ASSERT_TRUE(parsePersonalData(moved));
  // The first six bytes after the two zeros look like a gzip start but do not inflate, so the
  // parser has to move on from offset 2 to offset 8.
  const QByteArray broken = QByteArray("\x00\x00\x1F\x8B\x08\x00\xFF\xFF", 8) + good;
  EXPECT_EQ(findGzipOffsets(broken, 2), (QList<qsizetype>{2, 8}));
  const auto parsed = parsePersonalData(broken);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->insuranceNumber, std::optional<QString>(QStringLiteral("A123456789")));

  const auto postBox = parsePersonalData(personalFile(personalXml(QStringLiteral("UTF-8"), true)));
  ASSERT_TRUE(postBox);
  EXPECT_EQ(postBox->city, std::optional<QString>(QStringLiteral("Musterstadt")));
  // A post box address has a town but no street element, so the street stays unset instead of
  // becoming an empty string.
  EXPECT_EQ(postBox->street, std::nullopt);

  struct DateCase {
    const char* text;
    std::optional<QDate> date;
  } dates[] = {{"19800715", QDate(1980, 7, 15)}, {"1980", QDate(1980, 1, 1)},   {"198013", std::nullopt},
               {"1980-02-31", QDate(1980, 3, 2)}, {"abc", std::nullopt},        {"19800700", std::nullopt}};
  // A year alone becomes 1 January. Days past the month's end roll over: 1980 is a leap year with
  // 29 days in February, so 31 February becomes 2 March. Month 13 and day 0 are refused.
  for (const DateCase& d : dates) EXPECT_EQ(parseCardDate(QString::fromLatin1(d.text)), d.date) << d.text;
  EXPECT_EQ(parseCardDate(std::nullopt), std::nullopt);

  // A stream that inflates beyond the limit is refused.
  EXPECT_EQ(gunzipAt(gzip(QByteArray(kMaxCardXmlBytes + 1, 'a')), 0), std::nullopt);
}

}  // namespace
}  // namespace tolvane::capture
