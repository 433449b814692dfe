// The practice documents' text model: line syntax, placeholders, consent
// blocks, the hashes and version ids, and whether a signature on file still
// covers today's text.
#include "model/DocumentVersion.h"
#include "model/DomainRules.h"
#include "model/PracticeDocumentText.h"

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

using K = DocumentBlockKind;

// Builds an expected block. The defaults, no field id and level 1, leave the tables to spell out
// just what departs from them, such as level 2 for "## Ablauf" or "f2" for the second line to be
// filled in.
DocumentBlock block(K kind, const char* text, std::optional<QString> field = std::nullopt, int level = 1) {
  return DocumentBlock{kind, QString::fromUtf8(text), std::move(field), level};
}

// Blank lines give no block. A line that misses part of its marker's form falls back to a
// paragraph with its trimmed text, so its words are not lost.
TEST(DocumentLines, EveryLineKindAndTheFieldNumbering) {
  struct Case {
    const char* name;
    QString text;
    QList<DocumentBlock> blocks;
  };
  // A heading needs one to three signs, then a space and a text: "#Ablauf" has no space, "# " has
  // no text and "####" is one sign too many. Field ids run through checkbox, yes/no and free-text
  // lines in one count and skip other lines, so "Text" between f1 and f2 uses up no number.
  // Inserting a field line therefore shifts the ids after it.
  const QList<Case> cases = {
      {"heading level 2", QStringLiteral("## Ablauf"), {block(K::heading, "Ablauf", std::nullopt, 2)}},
      {"heading levels 1 and 3", QStringLiteral("# A\n###   C  "),
       {block(K::heading, "A", std::nullopt, 1), block(K::heading, "C", std::nullopt, 3)}},
      {"no space after the signs", QStringLiteral("#Ablauf"), {block(K::paragraph, "#Ablauf")}},
      {"a lone sign with a trailing space", QStringLiteral("# "), {block(K::paragraph, "#")}},
      {"four signs", QStringLiteral("#### Ablauf"), {block(K::paragraph, "#### Ablauf")}},
      {"fields numbered across kinds",
       QStringLiteral("[ ] Ich stimme zu\nText\n[?] Rauchen Sie?\n[_] Bemerkungen"),
       {block(K::checkbox, "Ich stimme zu", QStringLiteral("f1")), block(K::paragraph, "Text"),
        block(K::yesNo, "Rauchen Sie?", QStringLiteral("f2")), block(K::freeText, "Bemerkungen", QStringLiteral("f3"))}},
      {"indented bullet", QStringLiteral("   - Punkt  "), {block(K::bullet, "Punkt")}},
      {"markers without text", QStringLiteral("-\n[ ]\n[?]"),
       {block(K::paragraph, "-"), block(K::paragraph, "[ ]"), block(K::paragraph, "[?]")}},
      {"windows line ends and no-break spaces", QStringLiteral("# A\r\n\u00a0- b\u00a0\r\n\r\n"),
       {block(K::heading, "A"), block(K::bullet, "b")}},
      {"empty", QString(), {}},
      {"blank lines only", QStringLiteral("\n  \r\n\t\n\u2003"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDocumentBlocks(c.text), c.blocks) << c.name;
  // Level 1 alone counts as a main heading, and an empty list must give false rather than read a
  // first block that is not there.
  EXPECT_TRUE(startsWithMainHeading(parseDocumentBlocks(QStringLiteral("# Datenschutz"))));
  EXPECT_FALSE(startsWithMainHeading(parseDocumentBlocks(QStringLiteral("## Datenschutz"))));
  EXPECT_FALSE(startsWithMainHeading({}));
}

// isTrimSpace and trimText have their own character set because Qt's differs: QString::trimmed
// removes U+0085 and keeps U+FEFF, the reverse of what is asked for here.
TEST(DocumentLines, TrimsTheWebsWhiteSpaceSetOnly) {
  for (const char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u00a0', u'\u1680', u'\u2000', u'\u200a',
                           u'\u2028', u'\u2029', u'\u202f', u'\u205f', u'\u3000', u'\ufeff'})
    EXPECT_TRUE(isTrimSpace(QChar(c))) << int(c);
  // Zero-width space and next line are not white space to the web's trim.
  for (const char16_t c : {u'\u200b', u'\u0085', u'x'}) EXPECT_FALSE(isTrimSpace(QChar(c))) << int(c);
  EXPECT_EQ(trimText(QStringLiteral("\ufeff a \u3000")), QStringLiteral("a"));
}

// The practice shared by the tests below. Owner name and website are left unset, which the
// fallback cases rely on, and its values appear word for word in expected texts, so a change here
// must be carried through to them.
Office practice() {
  Office o;
  o.name = QStringLiteral("Praxis Muster");
  o.street = QStringLiteral("Hauptstraße");
  o.houseNumber = QStringLiteral("5");
  o.zip = QStringLiteral("12345");
  o.city = QStringLiteral("Musterstadt");
  o.phoneNumber = QStringLiteral("0711 1");
  o.email = QStringLiteral("info@praxis.example");
  return o;
}

QString valueOf(const std::optional<Office>& office, const char* key) {
  for (const auto& [k, v] : placeholderValues(office))
    if (k == QLatin1String(key)) return v;
  return QStringLiteral("<none>");
}

TEST(DocumentPlaceholders, ValuesAndTheirFallbacks) {
  Office noHouse = practice();
  noHouse.houseNumber.reset();
  Office placeOnly;
  placeOnly.zip = QStringLiteral("12345");
  placeOnly.city = QStringLiteral("Musterstadt");
  Office blanks;
  blanks.name = QStringLiteral("   ");
  Office emptyOwner = practice();
  // Set but empty is not the same as unset: an unset owner falls back to the practice name, while
  // this one is shown as "(nicht hinterlegt)".
  emptyOwner.invoiceOwnerName = QString();
  Office owner = practice();
  owner.invoiceOwnerName = QStringLiteral(" Dr. Muster ");
  struct Case {
    const char* name;
    std::optional<Office> office;
    const char* key;
    QString value;
  };
  const QList<Case> cases = {
      {"street without number", noHouse, "{{strasse}}", QStringLiteral("Hauptstraße")},
      {"full address", practice(), "{{anschrift}}", QStringLiteral("Hauptstraße 5, 12345 Musterstadt")},
      {"address of zip and city only", placeOnly, "{{anschrift}}", QStringLiteral("12345 Musterstadt")},
      {"no address at all", blanks, "{{anschrift}}", QStringLiteral("(nicht hinterlegt)")},
      {"blank name", blanks, "{{praxis}}", QStringLiteral("unsere Praxis")},
      {"owner falls back to the name", practice(), "{{inhaber}}", QStringLiteral("Praxis Muster")},
      {"owner given", owner, "{{inhaber}}", QStringLiteral("Dr. Muster")},
      {"owner given as the empty text", emptyOwner, "{{inhaber}}", QStringLiteral("(nicht hinterlegt)")},
      {"no website", practice(), "{{website}}", QStringLiteral("(nicht hinterlegt)")},
      {"no office: name", std::nullopt, "{{praxis}}", QStringLiteral("unsere Praxis")},
      {"no office: phone", std::nullopt, "{{telefon}}", QStringLiteral("(nicht hinterlegt)")},
  };
  for (const Case& c : cases) EXPECT_EQ(valueOf(c.office, c.key), c.value) << c.name;
  // The list is complete even without a practice, so a known placeholder is filled with its
  // fallback and does not stay in the text as raw braces.
  EXPECT_EQ(placeholderValues(std::nullopt).size(), 8);
  EXPECT_EQ(replacePlaceholders(QStringLiteral("{{praxis}}: {{email}} / {{praxis}}"), practice()),
            QStringLiteral("Praxis Muster: info@praxis.example / Praxis Muster"));
}

// For literals that are valid JSON: the parse result is dereferenced without a check.
Json blocksJson(const char* text) { return *parseJsonText(QString::fromUtf8(text)); }

TEST(ConsentBlocks, ReadingToleratesWhatTheStoreMayHold) {
  // Two of the six entries survive. An entry needs a text id that is not blank, so a missing id,
  // the number 12, "   " and the bare "x" drop out. From the treatment ids 4, "7" and "8.0" give
  // 4, 7 and 8; the fraction 2.5, null, "x", the blank and "1e400", which is too large for a
  // double, are skipped without losing the block.
  const QList<ConsentBlock> blocks = parseConsentBlocks(blocksJson(
      R"([{"id":" a ","title":"T","content":"C","treatment_ids":[4,"7","8.0",2.5,"x",null,"1e400"," "]},
          {"title":"no id"},{"id":12},{"id":"   "},{"id":"b","title":3,"treatment_ids":"5"},"x"])"));
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_EQ(blocks[0], (ConsentBlock{QStringLiteral("a"), QStringLiteral("T"), QStringLiteral("C"), {4, 7, 8}}));
  // A title that is not text reads as empty and treatment_ids that are not a list read as none,
  // yet the block is kept.
  EXPECT_EQ(blocks[1], (ConsentBlock{QStringLiteral("b"), QString(), QString(), {}}));
  EXPECT_EQ(parseConsentBlocks(Json(R"([{"id":"a"}])")).size(), 1);  // stored as JSON text
  // "{}" is valid JSON but no list, and "[1" is cut off; both count as no blocks and raise
  // nothing.
  for (const char* bad : {"", "  ", "{}", "not json", "[1"})
    EXPECT_TRUE(parseConsentBlocks(std::optional<QString>(QString::fromUtf8(bad))).isEmpty()) << bad;
  EXPECT_EQ(parseConsentBlock(blocks[0].toJson()), blocks[0]);
}

ConsentBlock consentBlock(const char* id, const char* title, const char* content, QList<qint64> treatments) {
  return ConsentBlock{QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(content),
                      std::move(treatments)};
}

// One shared treatment is enough: {3, 5} meets {5, 9} in 5. A block with blank content is left out
// although its treatment matches, and a block without treatments applies to nobody, not to
// everybody.
TEST(ConsentBlocks, SelectionByTreatments) {
  const ConsentBlock b35 = consentBlock("a", "A", "Text", {3, 5});
  const ConsentBlock blank = consentBlock("b", "B", "  \n", {5});
  const ConsentBlock none = consentBlock("c", "C", "Text", {});
  const QList<ConsentBlock> all{b35, blank, none};
  EXPECT_EQ(selectConsentBlocks(all, {5, 9}), QList<ConsentBlock>{b35});
  EXPECT_TRUE(selectConsentBlocks(all, {9}).isEmpty());
  EXPECT_TRUE(selectConsentBlocks(all, {}).isEmpty());
}

// A block is written as "## ", its trimmed title, a line break and its content; with an empty
// title just the content remains. Blocks are parted by a blank line.
TEST(ConsentBlocks, InsertedAtTheMarkerOrAtTheEnd) {
  const QList<ConsentBlock> two{consentBlock("a", " A ", "Inhalt {{praxis}}", {1}),
                                consentBlock("b", "", "Zweiter", {1})};
  struct Case {
    const char* name;
    QString text;
    QList<ConsentBlock> blocks;
    QString composed;
  };
  // Appended blocks get a blank line in front, while at {{bausteine}} they replace the marker
  // exactly and bring no line breaks of their own. The marker also goes when there is nothing to
  // insert. Placeholders are filled in a block's content but not in its title.
  const QList<Case> cases = {
      {"appended", QStringLiteral("Text"), two,
       QStringLiteral("Text\n\n## A\nInhalt Praxis Muster\n\nZweiter")},
      {"at the marker", QStringLiteral("Vor\n{{bausteine}}\nNach"), two,
       QStringLiteral("Vor\n## A\nInhalt Praxis Muster\n\nZweiter\nNach")},
      {"no blocks: the marker goes", QStringLiteral("Vor {{bausteine}}Nach"), {}, QStringLiteral("Vor Nach")},
      {"no blocks: nothing appended", QStringLiteral("Text"), {}, QStringLiteral("Text")},
      {"a title keeps its placeholder", QStringLiteral("T"), {consentBlock("a", "{{praxis}}", "x", {1})},
       QStringLiteral("T\n\n## {{praxis}}\nx")},
  };
  for (const Case& c : cases) EXPECT_EQ(insertConsentBlocks(c.text, c.blocks, practice()), c.composed) << c.name;
}

// Builds an einwilligung row with the blocks as JSON text. contentChangedAt stays unset, which the
// signature tests take as a text that was never edited.
OfficeDocument consentDocument(const QString& content, const QList<ConsentBlock>& blocks, qint64 id = 1) {
  OfficeDocument d;
  d.id = id;
  d.type = QStringLiteral("einwilligung");
  d.content = content;
  // Starting from an array, not from a null value, makes an empty block list come out as "[]".
  Json list = Json::array();
  for (const ConsentBlock& b : blocks) list.push_back(b.toJson());
  d.consentBlocks = QString::fromStdString(list.dump());
  return d;
}

TEST(ComposedText, BaseTextPlaceholdersAndBlocks) {
  const ConsentBlock lymph = consentBlock("lymph", "Lymphdrainage", "Bei {{praxis}}", {7});
  // Id 0 would put the deleted document first, so the test notices if deleted rows are no longer
  // skipped. Of the live ones the lowest id, 2, wins over 9 although 9 is listed first.
  OfficeDocument deleted = consentDocument(QStringLiteral("Gelöscht"), {}, 0);
  deleted.deleted = true;
  const QList<OfficeDocument> documents{consentDocument(QStringLiteral("Zweite"), {}, 9), deleted,
                                        consentDocument(QStringLiteral("# {{praxis}}"), {lymph}, 2)};
  EXPECT_EQ(documentsOfType(QStringLiteral("einwilligung"), documents).first().id, 2);
  EXPECT_EQ(composeDocumentText(QStringLiteral("einwilligung"), documents, practice(), {7}),
            QStringLiteral("# Praxis Muster\n\n## Lymphdrainage\nBei Praxis Muster"));
  EXPECT_EQ(composeDocumentText(QStringLiteral("einwilligung"), documents, practice(), {}),
            QStringLiteral("# Praxis Muster"));
  // The privacy text never takes the consent's blocks.
  EXPECT_FALSE(composeDocumentText(QStringLiteral("datenschutz"), documents, practice(), {7}).contains("Lymph"));
  // A blank content stands for the built-in text.
  const QList<OfficeDocument> blank{consentDocument(QStringLiteral(" \n "), {})};
  EXPECT_EQ(documentBaseText(QStringLiteral("einwilligung"), blank), builtInDocumentText(QStringLiteral("einwilligung")));
}

// The privacy text names the ways to withdraw a consent: without an e-mail
// address of the practice only the written one, never "(nicht hinterlegt)".
TEST(ComposedText, WithoutAnEmailAddressTheWithdrawalIsInWritingOnly) {
  Office noEmail = practice();
  noEmail.email = QStringLiteral("  ");
  struct Case {
    const char* name;
    std::optional<Office> office;
    QString withdrawal;
  };
  // The whole clause "per E-Mail an {{email}} oder " disappears, not just the address. Name and
  // postal address keep their usual fallbacks, which is why the last case still contains "(nicht
  // hinterlegt)" after "unsere Praxis".
  const QList<Case> cases = {
      {"with e-mail", practice(),
       QStringLiteral("widerrufen, per E-Mail an info@praxis.example oder schriftlich an Praxis Muster, Hauptstraße 5, "
                      "12345 Musterstadt.")},
      {"blank e-mail", noEmail,
       QStringLiteral("widerrufen, schriftlich an Praxis Muster, Hauptstraße 5, 12345 Musterstadt.")},
      {"no practice row", std::nullopt,
       QStringLiteral("widerrufen, schriftlich an unsere Praxis, (nicht hinterlegt).")},
  };
  for (const Case& c : cases) {
    const QString text = composeDocumentText(QStringLiteral("datenschutz"), {}, c.office, {});
    EXPECT_TRUE(text.contains(c.withdrawal)) << c.name;
    EXPECT_FALSE(text.contains(QStringLiteral("per E-Mail an (nicht hinterlegt)"))) << c.name;
  }
  // A practice's own text with the same sentence follows the same rule.
  EXPECT_EQ(replacePlaceholders(QStringLiteral("Widerruf per E-Mail an {{email}} oder schriftlich."), noEmail),
            QStringLiteral("Widerruf schriftlich."));
}

TEST(ComposedText, TheBuiltInTextsArePinned) {
  // These texts are the program's own; every signature on a practice that
  // kept them records these ids. A rewording must change this table on purpose.
  const QString privacy = builtInDocumentText(QStringLiteral("datenschutz"));
  const QString consent = builtInDocumentText(QStringLiteral("einwilligung"));
  EXPECT_TRUE(privacy.startsWith(QStringLiteral("# Informationen zur Erhebung personenbezogener Daten\n")));
  EXPECT_TRUE(consent.startsWith(
      QStringLiteral("# Einwilligungserklärung zur Erhebung und Übermittlung von Patientendaten\n")));
  EXPECT_TRUE(privacy.endsWith(QLatin1Char('\n')) && consent.endsWith(QLatin1Char('\n')));
  EXPECT_EQ(privacy.count(QStringLiteral("{{praxis}}")), 3);
  EXPECT_EQ(privacy.count(QStringLiteral("{{anschrift}}")), 2);
  EXPECT_EQ(privacy.count(QStringLiteral("{{email}}")), 2);
  EXPECT_EQ(privacy.count(QStringLiteral("{{telefon}}")), 1);
  // Without the marker, blocks chosen for the treatments are put at the end of the built-in
  // consent.
  EXPECT_FALSE(consent.contains(QStringLiteral("{{bausteine}}")));
  // Both ids are taken with no documents and no practice, so they depend on the program's own
  // texts, not on stored data.
  EXPECT_EQ(documentVersionOf(QStringLiteral("datenschutz"), {}, std::nullopt), QStringLiteral("ds-3af29bae"));
  EXPECT_EQ(documentVersionOf(QStringLiteral("einwilligung"), {}, std::nullopt), QStringLiteral("ew-031b8067"));
  EXPECT_EQ(builtInDocumentText(QStringLiteral("honorarvereinbarung")),
            QStringLiteral("Die Vergütung ist unabhängig davon zu zahlen, in welcher Höhe eine private "
                           "Krankenversicherung, Beihilfe oder ein anderer Kostenträger die Kosten erstattet. Fällt "
                           "eine Behandlung aus medizinischen Gründen weg, wird nur das tatsächlich Erbrachte "
                           "berechnet."));
}

TEST(VersionIds, EveryVector) {
  struct Case {
    const char* name;
    QString got;
    QString expected;
  };
  // Hashing goes by UTF-16 unit, one xor and one multiplication for each: "€" is folded in as
  // 0x20ac in a single step, not as its three UTF-8 bytes, and an empty text leaves the start
  // value 811c9dc5. The type or its base version takes part in an id, since the same "abc" gives
  // different ones for consent and fee agreement. hex8 pads with zeros, so 0xab becomes 000000ab
  // and the width is fixed.
  const QList<Case> cases = {
      {"fnv empty", hex8(fnv1a32(QString())), QStringLiteral("811c9dc5")},
      {"fnv abc", hex8(fnv1a32(QStringLiteral("abc"))), QStringLiteral("1a47e90b")},
      {"fnv ä is one unit", hex8(fnv1a32(QStringLiteral("ä"))), QStringLiteral("610b5af3")},
      {"fnv € is one unit", hex8(fnv1a32(QStringLiteral("€"))), QStringLiteral("a93e2c4b")},
      {"escape", escapeVersionField(QStringLiteral("a=b,c:d|e\\f")), QStringLiteral("a\\=b\\,c\\:d\\|e\\\\f")},
      {"block hash", consentBlockHash(consentBlock("x", "", "abc", {1}), std::nullopt), QStringLiteral("cb-bebd45c5")},
      {"consent id", documentVersionId(baseVersionOf(QStringLiteral("einwilligung")), QStringLiteral("einwilligung"),
                                       QStringLiteral("abc")),
       QStringLiteral("ew-75e1a045")},
      {"fee agreement id", documentVersionId(baseVersionOf(QStringLiteral("honorarvereinbarung")),
                                             QStringLiteral("honorarvereinbarung"), QStringLiteral("abc")),
       QStringLiteral("ew-d6348655")},
      {"hex8 pads", hex8(0xabu), QStringLiteral("000000ab")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_TRUE(documentVersionOf(QStringLiteral("datenschutz"), {}, std::nullopt).startsWith(QStringLiteral("ds-")));
}

// A block's hash covers its text with the practice's values filled in. A new phone number leaves
// it alone because the block names just {{email}}; a new e-mail address changes it.
TEST(VersionIds, BlockHashFollowsThePracticeValuesItUses) {
  const ConsentBlock mail = consentBlock("a", "T", "Fragen an {{email}}", {1});
  Office other = practice();
  other.phoneNumber = QStringLiteral("0800");
  EXPECT_EQ(consentBlockHash(mail, practice()), consentBlockHash(mail, other));
  other.email = QStringLiteral("neu@praxis.example");
  EXPECT_NE(consentBlockHash(mail, practice()), consentBlockHash(mail, other));
  ConsentBlock renamed = mail;
  // Id and treatments are not part of the hash, so assigning a block to treatment 9 does not make
  // its wording count as changed.
  renamed.id = QStringLiteral("z");
  renamed.treatmentIds = {9};
  EXPECT_EQ(consentBlockHash(mail, practice()), consentBlockHash(renamed, practice()));
}

// Builds a signature of patient 1. data becomes proposedData, where the block hashes from the
// signing are looked up; without it the signature counts as having no blocks recorded.
PatientSignature signature(const QString& type, const QString& version, const DateTime& signedAt,
                           std::optional<Json> data = std::nullopt, bool deleted = false) {
  PatientSignature s;
  s.patientId = 1;
  s.documentType = type;
  s.documentVersion = version;
  s.signedAt = signedAt;
  s.proposedData = std::move(data);
  s.deleted = deleted;
  return s;
}

// Gives the shape signatureIsCurrent reads, for example {"document_blocks": {"other": "cb-1"}}:
// one block id with the hash of the wording that was signed.
Json recording(const QString& id, const QString& hash) {
  Json blocks = Json::object();
  blocks[id.toStdString()] = hash.toStdString();
  Json data = Json::object();
  data["document_blocks"] = blocks;
  return data;
}

// A signature is current if two things hold. Its text still counts: the id equals today's, or the
// text was not edited after the signing. And each consent block that applies to the patient's
// treatments is recorded with its present hash.
TEST(SignatureCurrency, TheRuleCaseByCase) {
  const QString ew = QStringLiteral("einwilligung");
  const QString ds = QStringLiteral("datenschutz");
  const DateTime before = DateTime::local(2026, 3, 1);
  const DateTime edited = DateTime::local(2026, 4, 1);
  const DateTime after = DateTime::local(2026, 5, 1);
  const ConsentBlock lymph = consentBlock("lymph", "Lymphdrainage", "Text", {7});
  OfficeDocument phoneText = consentDocument(QStringLiteral("Ruf an: {{telefon}}"), {lymph});
  OfficeDocument editedText = phoneText;
  editedText.contentChangedAt = edited;
  Office movedPhone = practice();
  movedPhone.phoneNumber = QStringLiteral("0800 2");
  const QString idToday = documentVersionOf(ew, {phoneText}, practice());
  // The id the same text has with another phone number: it stands for a signature given before the
  // practice's number changed.
  const QString idOldPhone = documentVersionOf(ew, {phoneText}, movedPhone);
  const QString dsLegacy = *legacyDocumentVersionOf(ds, {}, practice());
  const QString lymphHash = consentBlockHash(lymph, practice());
  OfficeDocument privacyEdited;
  privacyEdited.id = 3;
  privacyEdited.type = ds;
  privacyEdited.contentChangedAt = edited;
  struct Case {
    const char* name;
    PatientSignature signature;
    QList<OfficeDocument> documents;
    QSet<qint64> treatments;
    bool current;
  };
  // An id that differs does not by itself end a consent: idOldPhone signed on 1 March is still
  // good while contentChangedAt is unset, but not once the text was edited on 1 April. Signing at
  // the very instant of the edit counts as after it. A matching id in turn does not help when the
  // block for treatment 7 has no record or another hash.
  const QList<Case> cases = {
      {"same id", signature(ew, idToday, before), {phoneText}, {}, true},
      {"phone changed, text never edited", signature(ew, idOldPhone, before), {phoneText}, {}, true},
      {"signed before the text was edited", signature(ew, idOldPhone, before), {editedText}, {}, false},
      {"signed after the edit, other id", signature(ew, idOldPhone, after), {editedText}, {}, true},
      {"signed at the edit's instant", signature(ew, idOldPhone, edited), {editedText}, {}, true},
      {"privacy under the earlier base", signature(ds, dsLegacy, before), {}, {}, true},
      {"earlier base, text since changed", signature(ds, QStringLiteral("ds-00000000"), before), {privacyEdited}, {},
       false},
      {"block applies, none recorded", signature(ew, idToday, before), {phoneText}, {7}, false},
      {"block applies, other hash", signature(ew, idToday, before, recording("lymph", "cb-00000000")), {phoneText},
       {7}, false},
      {"block recorded with its hash", signature(ew, idToday, before, recording("lymph", lymphHash)), {phoneText},
       {7}, true},
      {"extra recorded blocks do not matter", signature(ew, idToday, before, recording("other", "cb-1")),
       {phoneText}, {9}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(signatureIsCurrent(c.signature, c.documents, practice(), c.treatments), c.current) << c.name;
  // A changed consent block makes the consent outdated though the id matches.
  ConsentBlock reworded = lymph;
  reworded.content = QStringLiteral("Neuer Text");
  const OfficeDocument rewordedDoc = consentDocument(QStringLiteral("Ruf an: {{telefon}}"), {reworded});
  // The id is computed from the reworded document, so it cannot be the cause; what differs is the
  // recorded hash, made from "Text" and not from "Neuer Text".
  const PatientSignature signedBlock = signature(ew, documentVersionOf(ew, {rewordedDoc}, practice(), {}), before,
                                                 recording("lymph", lymphHash));
  EXPECT_EQ(consentStatusOf(ew, {signedBlock}, {rewordedDoc}, practice(), {7}), ConsentStatus::outdated);
  EXPECT_EQ(consentStatusOf(ew, {signedBlock}, {phoneText}, practice(), {7}), ConsentStatus::signed_);
}

// The signing time decides which signature is newest, not the place in the list, and deleted ones
// do not take part in that choice.
TEST(SignatureCurrency, TheNewestLiveSignatureIsJudged) {
  const QString ew = QStringLiteral("einwilligung");
  OfficeDocument edited = consentDocument(QStringLiteral("Text"), {});
  edited.contentChangedAt = DateTime::local(2026, 4, 1);
  const PatientSignature old = signature(ew, QStringLiteral("ew-1"), DateTime::local(2026, 3, 1));
  const PatientSignature fresh = signature(ew, QStringLiteral("ew-2"), DateTime::local(2026, 5, 1));
  const PatientSignature deletedFresh = signature(ew, QStringLiteral("ew-3"), DateTime::local(2026, 6, 1), {}, true);
  EXPECT_EQ(signaturesForDocument(ew, {fresh, old})->documentVersion, QStringLiteral("ew-2"));
  EXPECT_EQ(signaturesForDocument(ew, {old, fresh, deletedFresh})->documentVersion, QStringLiteral("ew-2"));
  // The deleted signature of 1 June must not hide that the live one of 1 March is older than the
  // edit of 1 April.
  EXPECT_EQ(consentStatusOf(ew, {old, deletedFresh}, {edited}), ConsentStatus::outdated);
  EXPECT_EQ(consentStatusOf(ew, {deletedFresh}, {edited}), ConsentStatus::unsigned_);
  EXPECT_EQ(consentStatusOf(ew, {fresh, old}, {edited}), ConsentStatus::signed_);
  EXPECT_FALSE(signaturesForDocument(QStringLiteral("datenschutz"), {old}));
}

// documentNeedsSignature also covers types without a row in the office documents; general_1 is
// judged by its id, so a signature under "x" leaves it due again at "y". For the consent a
// matching id is not enough when an applying block was not recorded.
TEST(SignatureCurrency, WhetherThePatientMustSignNow) {
  const QString ew = QStringLiteral("einwilligung");
  const ConsentBlock lymph = consentBlock("lymph", "L", "Text", {7});
  const OfficeDocument doc = consentDocument(QStringLiteral("Text"), {lymph});
  const QString current = documentVersionOf(ew, {doc}, practice(), {7});
  const QString hash = consentBlockHash(lymph, practice());
  const DateTime at = DateTime::local(2026, 3, 1);
  struct Case {
    const char* name;
    QString type;
    QList<PatientSignature> signatures;
    bool needs;
  };
  const QList<Case> cases = {
      {"nothing signed", ew, {}, true},
      {"signed with the block", ew, {signature(ew, current, at, recording("lymph", hash))}, false},
      {"same id, block missing", ew, {signature(ew, current, at)}, true},
      {"another type by its id", QStringLiteral("general_1"),
       {signature(QStringLiteral("general_1"), QStringLiteral("x"), at)}, true},
      {"fee agreement signed", QStringLiteral("honorarvereinbarung"),
       {signature(QStringLiteral("honorarvereinbarung"), QStringLiteral("hv-7-dba7c302"), at)}, false},
  };
  for (const Case& c : cases) {
    const QString version = c.type == QLatin1String("honorarvereinbarung") ? QStringLiteral("hv-7-dba7c302")
                            : c.type == ew                                  ? current
                                                                            : QStringLiteral("y");
    EXPECT_EQ(documentNeedsSignature(c.type, version, practice(), {doc}, {}, c.signatures, {7}), c.needs) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::officedocs
