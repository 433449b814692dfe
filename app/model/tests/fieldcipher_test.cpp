#include "model/FieldCipher.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <atomic>
#include <thread>
#include <vector>

#include <openssl/evp.h>

namespace tolvane {
namespace {

// Bytes 00..1f: a fixed key for tests only.
const QString kFieldKey = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QString kOtherKey = QStringLiteral("ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

Json cipherJson(const char* text) { return Json::parse(text); }

QString failureOf(const FieldCipher& cipher, const QString& value) {
  try {
    cipher.decryptText(value);
  } catch (const FormatError& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no error>");
}

TEST(FieldCipherTest, MatchesIndependentlyComputedVectors) {
  // Computed with a separate AES-GCM/HMAC implementation from the algorithm:
  // keys from the three labels, nonce = HMAC(nonceKey, plain)[0..12).
  const FieldCipher cipher(kFieldKey);
  EXPECT_EQ(cipher.encryptValue(QStringLiteral("Musterstraße 5")),
            QStringLiteral("enc1:7Dwr34fiWdbLbshe.cAPSPx6g/VCN50njFPWysy4PvsswlLXN85ymNZAqNg=="));
  EXPECT_EQ(cipher.emailBlindIndex(QStringLiteral("anna@example.org")),
            QStringLiteral("1d71ae7b1c7e49fd8638482525a7ef1b068999754f3b65b932edc1a8ea8df208"));
}

TEST(FieldCipherTest, DeriveKeyIsHmacSha256) {
  // RFC 4231, test case 2.
  EXPECT_EQ(FieldCipher::deriveKey("Jefe", "what do ya want for nothing?").toHex(),
            QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(FieldCipherTest, EncryptionIsDeterministicAndRoundTrips) {
  const FieldCipher cipher(kFieldKey);
  const QRegularExpression form(QStringLiteral("^enc1:[A-Za-z0-9+/]{16}\\.[A-Za-z0-9+/]+=*$"));
  const QStringList texts = {QStringLiteral("a"), QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral("😀 Notiz"),
                             QString(5000, QLatin1Char('x')), QStringLiteral(" enc1: not at the start")};
  QSet<QString> nonces;
  for (const QString& text : texts) {
    const QString sealed = cipher.encryptValue(text);
    EXPECT_TRUE(form.match(sealed).hasMatch()) << sealed.toStdString();
    EXPECT_EQ(cipher.encryptValue(text), sealed);
    EXPECT_EQ(cipher.decryptText(sealed), text);
    nonces.insert(sealed.mid(5, 16));
  }
  EXPECT_EQ(nonces.size(), texts.size());
}

TEST(FieldCipherTest, EmptyAndEncryptedTextsStayAsTheyAre) {
  const FieldCipher cipher(kFieldKey);
  EXPECT_EQ(cipher.encryptValue(QString()), QString());
  const QString sealed = cipher.encryptValue(QStringLiteral("x"));
  EXPECT_EQ(cipher.encryptValue(sealed), sealed);
  EXPECT_EQ(cipher.decryptValue(Json(42)), Json(42));
  EXPECT_EQ(cipher.decryptValue(Json("plain")), Json("plain"));
  EXPECT_EQ(cipher.decryptValue(Json(sealed.toStdString())), Json("x"));
}

TEST(FieldCipherTest, IsEncryptedOnlyForEnc1Texts) {
  EXPECT_TRUE(FieldCipher::isEncrypted(Json("enc1:")));
  EXPECT_FALSE(FieldCipher::isEncrypted(Json("ENC1:abc")));
  EXPECT_FALSE(FieldCipher::isEncrypted(Json(" enc1:abc")));
  EXPECT_FALSE(FieldCipher::isEncrypted(Json(1)));
  EXPECT_FALSE(FieldCipher::isEncrypted(Json(nullptr)));
}

TEST(FieldCipherTest, BadValuesRaiseTheirMessages) {
  const FieldCipher cipher(kFieldKey);
  const QString nonce12 = QString::fromLatin1(QByteArray(12, 'n').toBase64());
  const QString nonce11 = QString::fromLatin1(QByteArray(11, 'n').toBase64());
  const QString tag16 = QString::fromLatin1(QByteArray(16, 't').toBase64());
  const QString tag15 = QString::fromLatin1(QByteArray(15, 't').toBase64());
  const QString sealed = cipher.encryptValue(QStringLiteral("Geheim"));
  // One byte of the cipher text flipped, re-encoded.
  QByteArray body = QByteArray::fromBase64(sealed.mid(sealed.indexOf('.') + 1).toLatin1());
  body[0] = char(body[0] ^ 1);
  const QString tampered = sealed.left(sealed.indexOf('.') + 1) + QString::fromLatin1(body.toBase64());
  QString lastChanged = sealed;
  lastChanged[lastChanged.size() - 1] = lastChanged.endsWith('A') ? QLatin1Char('B') : QLatin1Char('A');

  struct Case {
    QString value;
    QString message;  // exact, or a prefix when it ends in ": "
  };
  const std::vector<Case> cases = {
      {QStringLiteral("enc1:"), QStringLiteral("malformed encrypted field")},
      {QStringLiteral("enc1:abcdef"), QStringLiteral("malformed encrypted field")},
      {QStringLiteral("enc1:.") + tag16, QStringLiteral("malformed encrypted field")},
      {QStringLiteral("enc1:") + nonce11 + "." + tag16, QStringLiteral("encrypted field: truncated")},
      {QStringLiteral("enc1:") + nonce12 + "." + tag15, QStringLiteral("encrypted field: truncated")},
      {QStringLiteral("enc1:") + nonce12 + ".", QStringLiteral("encrypted field: truncated")},
      {QStringLiteral("enc1:") + nonce12 + "." + tag16, QStringLiteral("encrypted field: authentication failed")},
      {tampered, QStringLiteral("encrypted field: authentication failed")},
      {lastChanged, QStringLiteral("encrypted field: ")},
      {QStringLiteral("enc1:@@@@.") + tag16, QStringLiteral("encrypted field: ")},
  };
  for (const Case& c : cases) {
    const QString got = failureOf(cipher, c.value);
    if (c.message.endsWith(QLatin1String(": "))) {
      EXPECT_TRUE(got.startsWith(c.message)) << c.value.toStdString() << " -> " << got.toStdString();
    } else {
      EXPECT_EQ(got, c.message) << c.value.toStdString();
    }
  }
}

// Each value is checked against its own tag, also right after another
// value opened on the same thread: a value carrying the tag of the value
// opened just before it is refused, and the next value opens as before.
TEST(FieldCipherTest, EachValueIsCheckedAgainstItsOwnTag) {
  const FieldCipher cipher(kFieldKey);
  const QString first = cipher.encryptValue(QStringLiteral("Anna Berg"));
  const QString second = cipher.encryptValue(QStringLiteral("Olaf Kurz"));
  const auto sealedOf = [](const QString& value) {
    return QByteArray::fromBase64(value.mid(value.indexOf('.') + 1).toLatin1());
  };
  const auto withTagOf = [&](const QString& value, const QString& other) {
    QByteArray body = sealedOf(value);
    const QByteArray tag = sealedOf(other).right(16);
    body.replace(body.size() - 16, 16, tag);
    return value.left(value.indexOf('.') + 1) + QString::fromLatin1(body.toBase64());
  };
  ASSERT_EQ(sealedOf(first).size(), sealedOf(second).size());
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(cipher.decryptText(first), QStringLiteral("Anna Berg"));
    EXPECT_EQ(failureOf(cipher, withTagOf(second, first)), QStringLiteral("encrypted field: authentication failed"));
    EXPECT_EQ(cipher.decryptText(second), QStringLiteral("Olaf Kurz"));
    EXPECT_EQ(failureOf(cipher, withTagOf(first, second)), QStringLiteral("encrypted field: authentication failed"));
  }
}

// An "enc1:" value of any plain bytes (the cipher itself seals only text):
// AES-256-GCM under the test key's encryption key, with a fixed nonce.
QString sealedBytes(const QByteArray& plain) {
  const QByteArray key = FieldCipher::deriveKey(FieldCipher::parseHexKey(kFieldKey), "velmor-field-enc-v1");
  const QByteArray nonce(12, '\x07');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  QByteArray out(plain.size() + 16, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int length = 0;
  int finalLength = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                     reinterpret_cast<const unsigned char*>(nonce.constData()));
  if (!plain.isEmpty())
    EVP_EncryptUpdate(ctx, dst, &length, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
  EVP_EncryptFinal_ex(ctx, dst + length, &finalLength);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, dst + length + finalLength);
  EVP_CIPHER_CTX_free(ctx);
  return QStringLiteral("enc1:") + QString::fromLatin1(nonce.toBase64()) + QLatin1Char('.') +
         QString::fromLatin1(out.toBase64());
}

// The plain bytes are read as UTF-8 text: well-formed text as it is (one
// byte order mark at its start dropped), anything else refused.
TEST(FieldCipherTest, PlainTextIsStrictUtf8) {
  struct Case {
    QByteArray plain;
    std::optional<QByteArray> text;  // nothing: refused as "invalid UTF-8"
  };
  const Case cases[] = {
      {QByteArray(), QByteArray()},
      {"Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80", "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80"},
      {QByteArray("a\0b", 3), QByteArray("a\0b", 3)},
      {"\xef\xbb\xbf" "abc", "abc"},
      {"\xef\xbb\xbf\xef\xbb\xbf" "x", "\xef\xbb\xbf" "x"},
      {"a\xef\xbb\xbf", "a\xef\xbb\xbf"},
      {"\xef\xbf\xbe \xf4\x8f\xbf\xbf", "\xef\xbf\xbe \xf4\x8f\xbf\xbf"},
      {"\xed\xa0\x80", std::nullopt},
      {"\xc0\x80", std::nullopt},
      {"\xe0\x80\xaf", std::nullopt},
      {"\xf4\x90\x80\x80", std::nullopt},
      {"\xe2\x82", std::nullopt},
      {"a\x80", std::nullopt},
      {"\xff", std::nullopt},
  };
  const FieldCipher cipher(kFieldKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain.toHex().toStdString());
    const QString sealed = sealedBytes(c.plain);
    if (!c.text) {
      EXPECT_EQ(failureOf(cipher, sealed), QStringLiteral("encrypted field: invalid UTF-8"));
      EXPECT_THROW(cipher.decryptValue(Json(sealed.toStdString())), FormatError);
      continue;
    }
    EXPECT_EQ(cipher.decryptText(sealed), QString::fromUtf8(*c.text));
    EXPECT_EQ(cipher.decryptValue(Json(sealed.toStdString())), Json(c.text->toStdString()));
    const Json row = cipher.decryptRow(QStringLiteral("appointment"), Json{{"id", 1}, {"note", sealed.toStdString()}});
    EXPECT_EQ(row, (Json{{"id", 1}, {"note", c.text->toStdString()}}));
  }
}

// A row whose values were opened where they stand is taken by the readers
// as opened while it is marked so: a plain text that itself begins "enc1:"
// stays that text, as decryptRow gives it, instead of being opened a second
// time (which fails the row). Another row, the same row for another table,
// and the row once the mark has gone are looked at as before.
TEST(FieldCipherTest, ARowOpenedInPlaceIsTakenAsOpenedWhileMarked) {
  const FieldCipher cipher(kFieldKey);
  const QString appointment = QStringLiteral("appointment");
  const Json sealed = {{"id", 1},
                       {"note", sealedBytes("enc1:abc").toStdString()},
                       {"report", cipher.encryptValue(QStringLiteral("Bericht")).toStdString()}};
  EXPECT_EQ(cipher.decryptRow(appointment, sealed)["note"], "enc1:abc");
  Json inPlace = sealed;
  cipher.decryptRowInPlace(appointment, inPlace);
  EXPECT_EQ(inPlace["note"], "enc1:abc");
  EXPECT_EQ(inPlace["report"], "Bericht");
  EXPECT_THROW((void)cipher.openRow(appointment, inPlace), FormatError);
  {
    const FieldCipher::OpenedInPlace mark(appointment, inPlace);
    const FieldCipher::OpenedRow opened = cipher.openRow(appointment, inPlace);
    EXPECT_EQ(&*opened, &inPlace);
    EXPECT_EQ(cipher.decryptRow(appointment, inPlace), inPlace);
    const Json copy = inPlace;
    EXPECT_THROW((void)cipher.openRow(appointment, copy), FormatError);
    EXPECT_THROW((void)cipher.openRow(QStringLiteral("waitlist_entries"), inPlace), FormatError);
    EXPECT_EQ((*cipher.openRow(appointment, sealed))["report"], "Bericht");
  }
  EXPECT_THROW((void)cipher.openRow(appointment, inPlace), FormatError);
}

TEST(FieldCipherTest, WrongKeyRaisesInsteadOfReturningGarbage) {
  const QString sealed = FieldCipher(kFieldKey).encryptValue(QStringLiteral("Diagnose"));
  EXPECT_EQ(failureOf(FieldCipher(kOtherKey), sealed), QStringLiteral("encrypted field: authentication failed"));
  const Json row = {{"description", sealed.toStdString()}};
  EXPECT_THROW(FieldCipher(kOtherKey).decryptRow(QStringLiteral("pain_areas"), row), FormatError);
}

TEST(FieldCipherTest, KeyTextMustBeHex) {
  try {
    FieldCipher cipher(QStringLiteral("abc"));
    FAIL() << "odd key accepted";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "odd hex length");
  }
  EXPECT_THROW(FieldCipher(QStringLiteral("zz") + kFieldKey.mid(2)), FormatError);
  EXPECT_THROW(FieldCipher(QStringLiteral("+1") + kFieldKey.mid(2)), FormatError);
}

TEST(FieldCipherTest, RowsRoundTripTextAndJsonColumns) {
  const FieldCipher cipher(kFieldKey);
  const Json plain = cipherJson(R"({"id": 7, "patient_id": 3, "description": "Schulter links",
      "pain_character": ["stechend", "dumpf"], "data": {"x": 0.25, "points": [1, 2], "note": "ä"}})");
  const Json sealed = cipher.encryptRow(QStringLiteral("pain_areas"), plain);
  EXPECT_EQ(sealed["id"], 7);
  EXPECT_EQ(sealed["patient_id"], 3);
  for (const char* key : {"description", "pain_character", "data"}) {
    EXPECT_TRUE(FieldCipher::isEncrypted(sealed[key])) << key;
  }
  EXPECT_EQ(cipher.decryptRow(QStringLiteral("pain_areas"), sealed), plain);
  // Encrypting twice changes nothing.
  EXPECT_EQ(cipher.encryptRow(QStringLiteral("pain_areas"), sealed), sealed);
}

TEST(FieldCipherTest, RowsOpenedInPlaceAndWithoutCopyReadAsDecrypted) {
  const FieldCipher cipher(kFieldKey);
  const QString longText = QString(300, QLatin1Char('x')) + QStringLiteral(" Ende");
  // Values of very different lengths one after the other, within a row and
  // from row to row: each value's text is its own, whatever came before.
  const std::pair<const char*, Json> plainRows[] = {
      {"pain_areas", cipherJson(R"({"id": 7, "description": "Schulter links", "pain_character": ["stechend"],
          "data": {"x": 0.25, "note": "ä"}})")},
      {"appointment", Json{{"id", 1}, {"notes", longText.toStdString()}, {"note", "k"}, {"report", ""},
                           {"status_reason", nullptr}}},
      {"appointment", Json{{"id", 2}, {"notes", "kurz"}, {"note", longText.toStdString()}}},
      {"patient", Json{{"id", 3}, {"first_name", "Anna"}, {"last_name", "Müller"}, {"email", "a@example.org"},
                       {"previous_names", Json::array({"Meier"})}}},
      // The encrypted columns in another order than the table names them,
      // among plain members, some missing or null.
      {"patient", Json{{"previous_names", Json::array({"Meier", "Schulz"})}, {"notes", "Notiz"}, {"id", 5},
                       {"email", "b@example.org"}, {"city", nullptr}, {"zip", "12345"}, {"office_id", 1},
                       {"last_name", "Ölmann"}, {"first_name", "Bea"}}},
      {"prescription", Json{{"personnel_number", "P-1"}, {"id", 6}, {"diagnosis", "M54.5 Lumbago"},
                            {"first_name", "Carl"}, {"doctor", nullptr}, {"icd10_code", "M54.5"},
                            {"patient_id", 5}, {"birth_date", "1970-01-02"}, {"last_name", "Dorn"}}},
  };
  for (const auto& [table, plain] : plainRows) {
    SCOPED_TRACE(plain.dump());
    const QString name = QString::fromLatin1(table);
    const Json sealed = cipher.encryptRow(name, plain);
    Json inPlace = sealed;
    cipher.decryptRowInPlace(name, inPlace);
    // The blind index the patient's row gains stays as it is.
    Json expected = plain;
    if (sealed.contains("email_hash")) expected["email_hash"] = sealed.at("email_hash");
    EXPECT_EQ(inPlace, expected);
    EXPECT_EQ(cipher.decryptRow(name, sealed), expected);
    EXPECT_EQ(*cipher.openRow(name, sealed), expected);
  }
  // Nothing encrypted: the row itself, not a copy.
  const Json plainRow = cipherJson(R"({"id": 2, "notes": "unverschluesselt", "data": {"a": 1}})");
  for (const char* table : {"appointment", "room"}) {
    const FieldCipher::OpenedRow opened = cipher.openRow(QString::fromLatin1(table), plainRow);
    EXPECT_EQ(&*opened, &plainRow) << table;
  }
  // A value that does not open fails the row as decryptRow does.
  Json wrongKey = {{"id", 4}, {"note", FieldCipher(kOtherKey).encryptValue(QStringLiteral("Diagnose")).toStdString()}};
  try {
    cipher.decryptRowInPlace(QStringLiteral("appointment"), wrongKey);
    FAIL() << "opened with the wrong key";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "encrypted field: authentication failed");
  }
  EXPECT_THROW((void)cipher.openRow(QStringLiteral("appointment"), wrongKey), FormatError);
  // Values that fail are met in the order of the table's columns, whatever
  // the row's order: the first column's failure is the row's.
  const Json twoFaults = {{"doctor", FieldCipher(kOtherKey).encryptValue(QStringLiteral("Dr. Berg")).toStdString()},
                          {"id", 8},
                          {"first_name", "enc1:ohne-punkt"},
                          {"last_name", cipher.encryptValue(QStringLiteral("Dorn")).toStdString()}};
  for (int way = 0; way < 2; ++way) {
    Json row = twoFaults;
    try {
      if (way == 0) {
        cipher.decryptRowInPlace(QStringLiteral("prescription"), row);
      } else {
        (void)cipher.decryptRow(QStringLiteral("prescription"), row);
      }
      FAIL() << "opened a row with two faults";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "malformed encrypted field") << way;
    }
  }
}

// Rows opened with a note of the values opened before read as rows opened
// without one: every value its own plain text, also where many different
// values share the note's places, texts and JSON columns alike; a value
// noted under one key is not taken under another (it fails as a wrong key
// does), and a value that failed is not noted (it fails again).
TEST(FieldCipherTest, RowsOpenedWithTheNoteOfOpenedValuesReadAsWithout) {
  const FieldCipher cipher(kFieldKey);
  const FieldCipher other(kOtherKey);
  // Many more different values than the note has places, repeated from row
  // to row, short and long, with JSON columns.
  std::vector<Json> plainRows;
  for (int i = 0; i < 3000; ++i) {
    plainRows.push_back(Json{{"id", i},
                             {"first_name", "Vorname" + std::to_string(i % 37)},
                             {"last_name", "Nachname" + std::to_string(i)},
                             {"city", i % 2 ? "Freiburg" : "Köln"},
                             {"notes", std::string(size_t(200 + i % 300), char('a' + i % 26))},
                             {"email", i % 5 ? Json("p" + std::to_string(i % 11) + "@example.org") : Json(nullptr)},
                             {"previous_names", Json::array({"Alt" + std::to_string(i % 7)})}});
  }
  std::vector<Json> sealedRows;
  for (const Json& row : plainRows) sealedRows.push_back(cipher.encryptRow(QStringLiteral("patient"), row));
  FieldCipher::OpenedValues opened;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < sealedRows.size(); ++i) {
      Json withNote = sealedRows[i];
      cipher.decryptRowInPlace(QStringLiteral("patient"), withNote, &opened);
      ASSERT_EQ(withNote, cipher.decryptRow(QStringLiteral("patient"), sealedRows[i])) << i;
      ASSERT_EQ(withNote["last_name"], plainRows[i]["last_name"]) << i;
    }
  }
  EXPECT_GT(opened.found(), 0u);

  // Noted under the test key: under another key the same texts fail.
  const Json shortValues = {{"first_name", sealedRows[0]["first_name"]}, {"city", sealedRows[0]["city"]}};
  Json underOther = shortValues;
  EXPECT_THROW(other.decryptRowInPlace(QStringLiteral("patient"), underOther, &opened), FormatError);
  Json again = shortValues;
  cipher.decryptRowInPlace(QStringLiteral("patient"), again, &opened);
  EXPECT_EQ(again["first_name"], plainRows[0]["first_name"]);
  EXPECT_EQ(again["city"], plainRows[0]["city"]);

  // A value that failed is not taken as opened the next time.
  FieldCipher::OpenedValues fresh;
  const Json wrong = {{"id", 1}, {"note", other.encryptValue(QStringLiteral("Diagnose")).toStdString()}};
  for (int attempt = 0; attempt < 2; ++attempt) {
    Json row = wrong;
    try {
      cipher.decryptRowInPlace(QStringLiteral("appointment"), row, &fresh);
      FAIL() << "opened with the wrong key";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "encrypted field: authentication failed");
    }
  }
  EXPECT_EQ(fresh.noted(), 0u);
}

TEST(FieldCipherTest, EncryptRowRules) {
  const FieldCipher cipher(kFieldKey);
  const Json row = cipherJson(R"({"notes": 42, "note": "", "report": null, "start": "2024-03-01"})");
  const Json sealed = cipher.encryptRow(QStringLiteral("appointment"), row);
  EXPECT_EQ(cipher.decryptText(QString::fromStdString(sealed["notes"].get<std::string>())), QStringLiteral("42"));
  EXPECT_EQ(sealed["note"], "");
  EXPECT_TRUE(sealed["report"].is_null());
  EXPECT_FALSE(sealed.contains("status_reason"));
  EXPECT_EQ(sealed["start"], "2024-03-01");
  EXPECT_EQ(sealed.size(), row.size());
  // A JSON column holding a plain text is encoded as JSON text first.
  const Json signature = cipher.encryptRow(QStringLiteral("patient_signature"), cipherJson(R"({"proposed_data": "abc"})"));
  EXPECT_EQ(cipher.decryptText(QString::fromStdString(signature["proposed_data"].get<std::string>())),
            QStringLiteral("\"abc\""));
}

TEST(FieldCipherTest, PlainRowsAndTablesWithoutColumnsPass) {
  const FieldCipher cipher(kFieldKey);
  const Json room = cipherJson(R"({"id": 1, "name": "Raum 1", "notes": "x"})");
  EXPECT_EQ(cipher.encryptRow(QStringLiteral("room"), room), room);
  EXPECT_EQ(cipher.decryptRow(QStringLiteral("room"), room), room);
  const Json oldRow = cipherJson(R"({"id": 2, "notes": "unverschluesselt", "data": {"a": 1}})");
  EXPECT_EQ(cipher.decryptRow(QStringLiteral("appointment"), oldRow), oldRow);
  EXPECT_EQ(cipher.decryptRow(QStringLiteral("pain_areas"), oldRow), oldRow);
}

TEST(FieldCipherTest, DecryptedJsonColumnMustBeJson) {
  const FieldCipher cipher(kFieldKey);
  const Json row = {{"data", cipher.encryptValue(QStringLiteral("{not json")).toStdString()}};
  EXPECT_THROW(cipher.decryptRow(QStringLiteral("pain_areas"), row), FormatError);
}

TEST(FieldCipherTest, PatientRowsCarryTheBlindIndex) {
  const FieldCipher cipher(kFieldKey);
  const auto hashOf = [&](const Json& row) { return cipher.encryptRow(QStringLiteral("patient"), row); };
  const Json reference = hashOf(cipherJson(R"({"email": "anna@example.org"})"));
  const std::string expected = reference["email_hash"].get<std::string>();
  EXPECT_EQ(expected.size(), 64u);

  EXPECT_EQ(hashOf(cipherJson(R"({"email": "  Anna@Example.ORG "})"))["email_hash"], expected);
  const Json alreadySealed = {{"email", cipher.encryptValue(QStringLiteral("anna@example.org")).toStdString()}};
  EXPECT_EQ(hashOf(alreadySealed)["email_hash"], expected);
  EXPECT_TRUE(hashOf(cipherJson(R"({"email": ""})"))["email_hash"].is_null());
  EXPECT_TRUE(hashOf(cipherJson(R"({"email": "   "})"))["email_hash"].is_null());
  EXPECT_TRUE(hashOf(cipherJson(R"({"email": null})"))["email_hash"].is_null());
  EXPECT_FALSE(hashOf(cipherJson(R"({"first_name": "Anna"})")).contains("email_hash"));
  // The index belongs to patients only.
  EXPECT_FALSE(cipher.encryptRow(QStringLiteral("therapist"), cipherJson(R"({"email": "a@b.de"})")).contains("email_hash"));
  EXPECT_EQ(cipher.emailBlindIndex(std::nullopt), std::nullopt);
}

TEST(FieldCipherTest, ColumnListsOfTables) {
  const EncryptedColumns office = FieldCipher::encryptedColumnsOf(QStringLiteral("office"));
  EXPECT_EQ(office.textColumns.size(), 13);
  EXPECT_TRUE(office.jsonColumns.isEmpty());
  EXPECT_EQ(FieldCipher::encryptedColumnsOf(QStringLiteral("pending_booking")).jsonColumns,
            QStringList({QStringLiteral("prescription"), QStringLiteral("prescription_groups")}));
  EXPECT_EQ(FieldCipher::encryptedColumnsOf(QStringLiteral("patient")).textColumns.size(), 16);
  EXPECT_EQ(FieldCipher::encryptedColumnsOf(QStringLiteral("prescription")).textColumns.size(), 22);
  for (const char* table : {"room", "working_time_entry", "anamnesis_form", "gkv_payer", "prescription_treatment"}) {
    EXPECT_TRUE(FieldCipher::encryptedColumnsOf(QString::fromLatin1(table)).isEmpty()) << table;
  }
}

TEST(FieldCipherTest, InstalledKeyDrivesTheInstance) {
  FieldCipher::install(kFieldKey);
  FieldCipher& shared = FieldCipher::instance();
  EXPECT_EQ(shared.encryptValue(QStringLiteral("x")), FieldCipher(kFieldKey).encryptValue(QStringLiteral("x")));
  FieldCipher::install(kOtherKey);
  // The same object, now under the other key.
  EXPECT_EQ(&FieldCipher::instance(), &shared);
  EXPECT_EQ(shared.encryptValue(QStringLiteral("x")), FieldCipher(kOtherKey).encryptValue(QStringLiteral("x")));
}

// The page pool and the readers open values with the instance while the
// sign-in installs the practice's key: every value they open reads as its
// plain text or fails as a wrong key does, and every value sealed meanwhile
// is that of one of the two keys (a key replaced under a reader was read
// after it was freed).
TEST(FieldCipherTest, InstallingWhileOtherThreadsUseTheInstanceKeepsEachValueWhole) {
  const QString plain = QStringLiteral("Musterstraße 5");
  const FieldCipher first(kFieldKey);
  const FieldCipher second(kOtherKey);
  const QStringList sealed = {first.encryptValue(plain), second.encryptValue(plain)};
  const Json row = first.encryptRow(QStringLiteral("patient"),
                                    Json{{"first_name", "Anna"}, {"last_name", "Berg"}, {"email", "anna@example.org"}});
  FieldCipher::install(kFieldKey);
  FieldCipher& shared = FieldCipher::instance();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (const QString& value : sealed) {
          try {
            if (shared.decryptText(value) != plain) ++wrong;
          } catch (const FormatError& e) {
            if (QByteArray(e.what()) != "encrypted field: authentication failed") ++wrong;
          }
        }
        if (!sealed.contains(shared.encryptValue(plain))) ++wrong;
        Json opened = row;
        try {
          shared.decryptRowInPlace(QStringLiteral("patient"), opened);
          if (opened["last_name"] != "Berg" || opened["email"] != "anna@example.org") ++wrong;
        } catch (const FormatError& e) {
          if (QByteArray(e.what()) != "encrypted field: authentication failed") ++wrong;
        }
      }
    });
  }
  for (int i = 0; i < 3000; ++i) FieldCipher::install(i % 2 == 0 ? kOtherKey : kFieldKey);
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(&FieldCipher::instance(), &shared);
  EXPECT_EQ(shared.decryptText(sealed[0]), plain);
}

// A thread keeps its cipher context keyed from one value to the next: while
// the sign-in switches the instance between two keys, every value a thread
// opens with no switch under way opens under the key installed then (its
// own key's values to their plain texts, the other key's refused), rows and
// a range's note of opened values included; opened amid a switch, a value
// reads as its plain text or fails as a wrong key does.
TEST(FieldCipherTest, ValuesOpenedBetweenKeyChangesOpenUnderTheKeyInstalledThen) {
  const QString keys[2] = {kFieldKey, kOtherKey};
  const FieldCipher ciphers[2] = {FieldCipher(keys[0]), FieldCipher(keys[1])};
  struct Value {
    QString plain;
    QString sealed[2];
    Json row[2];
  };
  std::vector<Value> values;
  for (int i = 0; i < 40; ++i) {
    Value v;
    v.plain = QStringLiteral("Wert %1 ").arg(i) + QString(i * 7 % 90, QChar(u'\u00f6'));
    for (int k = 0; k < 2; ++k) {
      v.sealed[k] = ciphers[k].encryptValue(v.plain);
      v.row[k] = ciphers[k].encryptRow(QStringLiteral("patient"),
                                       Json{{"last_name", v.plain.toStdString()}, {"city", "Kiel"}});
    }
    values.push_back(std::move(v));
  }
  FieldCipher::install(keys[0]);
  FieldCipher& shared = FieldCipher::instance();
  // Even: key (state / 2) % 2 installed and no switch under way; odd: a switch.
  std::atomic<unsigned> state{0};
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> checked{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      FieldCipher::OpenedValues note;
      for (size_t n = size_t(t); !stop.load(); ++n) {
        const Value& v = values[n % values.size()];
        const int sealedWith = int(n / values.size() % 2);
        const unsigned before = state.load(std::memory_order_acquire);
        bool opened = false;
        bool rowOpened = false;
        try {
          opened = shared.decryptText(v.sealed[sealedWith]) == v.plain;
          if (!opened) ++wrong;
        } catch (const FormatError& e) {
          if (QByteArray(e.what()) != "encrypted field: authentication failed") ++wrong;
        }
        Json row = v.row[sealedWith];
        try {
          shared.decryptRowInPlace(QStringLiteral("patient"), row, &note);
          rowOpened = row["last_name"] == v.plain.toStdString() && row["city"] == "Kiel";
          if (!rowOpened) ++wrong;
        } catch (const FormatError& e) {
          if (QByteArray(e.what()) != "encrypted field: authentication failed") ++wrong;
        }
        if (before % 2 != 0 || state.load(std::memory_order_acquire) != before) continue;
        const bool underItsKey = int(before / 2 % 2) == sealedWith;
        if (opened != underItsKey || rowOpened != underItsKey) ++wrong;
        ++checked;
      }
    });
  }
  for (unsigned i = 1; i <= 1500; ++i) {
    state.store(2 * i - 1, std::memory_order_release);
    FieldCipher::install(keys[i % 2]);
    state.store(2 * i, std::memory_order_release);
    // Every third key is held until the readers have checked a few values
    // under it; the others are switched again at once, amid the readers.
    const int seen = checked.load();
    while (i % 3 == 0 && checked.load() < seen + 6) std::this_thread::yield();
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  FieldCipher::install(keys[0]);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(checked.load(), 500 * 6);
}

// Several threads open many values at once, each its own cipher context
// set up once and used for value after value: every value of every length,
// sealed under one key or the other, reads as its own plain text, and one
// sealed under another key fails as a wrong key does.
TEST(FieldCipherTest, ManyValuesOpenedOnSeveralThreadsReadAsTheirPlainTexts) {
  const FieldCipher first(kFieldKey);
  const FieldCipher second(kOtherKey);
  struct Value {
    QString plain;
    QString sealed;
    bool firstKey;
  };
  std::vector<Value> values;
  for (int i = 0; i < 300; ++i) {
    QString plain = QStringLiteral("Wert %1 ").arg(i) + QString(i * 3 % 700, QChar(i % 2 ? u'\u00e4' : u'x'));
    if (i % 7 == 0) plain += QStringLiteral("\U0001F600");
    const bool firstKey = i % 3 != 0;
    values.push_back({plain, (firstKey ? first : second).encryptValue(plain), firstKey});
  }
  const Json row = first.encryptRow(QStringLiteral("patient"), Json{{"first_name", "Anna"},
                                                                    {"last_name", "Berg"},
                                                                    {"notes", std::string(500, 'n')},
                                                                    {"previous_names", Json::array({"Kurz"})}});
  std::atomic<int> wrong{0};
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t n = 0; n < values.size(); ++n) {
          // Each thread in its own order, so the threads are amid different values.
          const Value& v = values[(n * size_t(2 * t + 1) + size_t(round)) % values.size()];
          if ((v.firstKey ? first : second).decryptText(v.sealed) != v.plain) ++wrong;
          try {
            (void)(v.firstKey ? second : first).decryptText(v.sealed);
            ++wrong;
          } catch (const FormatError& e) {
            if (QByteArray(e.what()) != "encrypted field: authentication failed") ++wrong;
          }
          ++opened;
        }
        Json inPlace = row;
        first.decryptRowInPlace(QStringLiteral("patient"), inPlace);
        if (inPlace["last_name"] != "Berg" || inPlace["notes"] != std::string(500, 'n') ||
            inPlace["previous_names"] != Json::array({"Kurz"}))
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(opened.load(), 4 * 20 * 300);
}

TEST(FieldCipherTest, NormalizeTimeOfDayText) {
  struct Case {
    Json value;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases = {
      {Json("7:30"), QStringLiteral("07:30")},
      {Json("07:30:00"), QStringLiteral("07:30")},
      {Json(" 8:05:00 "), QStringLiteral("08:05")},
      {Json("23:59 Uhr"), QStringLiteral("23:59")},
      {Json("745"), std::nullopt},
      {Json("7:5"), std::nullopt},
      {Json("123:45"), std::nullopt},
      {Json("abends"), std::nullopt},
      {Json(""), std::nullopt},
      {Json(730), std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeTimeOfDayText(&c.value), c.expected) << c.value.dump();
  }
  EXPECT_EQ(normalizeTimeOfDayText(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tolvane
