/*
 * Composes the text a patient reads from the practice's stored document or a built-in default, the
 * office's master data and the consent blocks of the patient's treatments, then judges recorded
 * signatures against it. Text passes from firstOfType through documentBaseText,
 * replacePlaceholders and insertConsentBlocks into composeDocumentText, whose result is turned
 * into a version id. A signature faces two separate tests: passesVersionRule looks at the text as
 * a whole, coversBlocks at the hashes of single consent blocks. The functions share no mutable
 * state and work on the lists passed in, so equal inputs give equal answers.
 */
#include "model/PracticeDocumentText.h"

#include "model/DocumentVersion.h"
#include "model/FeeAgreementRules.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::officedocs {

namespace {

// Also a sentinel: placeholderValues compares street and place with it to leave missing parts out
// of the address.
const QString kNotGiven = QStringLiteral("(nicht hinterlegt)");
// The e-mail way of the withdrawal sentence of the privacy text ("… widerrufen,
// per E-Mail an {{email}} oder schriftlich an …").
const QString kWithdrawalByEmail = QStringLiteral("per E-Mail an {{email}} oder ");

// A missing value and a blank one both become the empty text, so callers need a single isEmpty
// test.
QString trimmedValue(const std::optional<QString>& value) { return value ? trimText(*value) : QString(); }

// The space goes in only between two present parts: a street without a house number gets no
// trailing blank.
QString joinedNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b) {
  QStringList parts;
  if (const QString x = trimmedValue(a); !x.isEmpty()) parts << x;
  if (const QString y = trimmedValue(b); !y.isEmpty()) parts << y;
  return parts.join(QLatin1Char(' '));
}

QString orNotGiven(const QString& value) { return value.isEmpty() ? kNotGiven : value; }

bool startsWithMarker(const QString& line, const char* marker) { return line.startsWith(QLatin1String(marker)); }

// A file that can't be opened gives the same empty text as an empty file; callers get no error.
QString readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Holds no "{{", so replacePlaceholders hands it back unchanged.
const QString kFeeAgreementDefault = QStringLiteral(
    "Die Vergütung ist unabhängig davon zu zahlen, in welcher Höhe eine private Krankenversicherung, Beihilfe oder "
    "ein anderer Kostenträger die Kosten erstattet. Fällt eine Behandlung aus medizinischen Gründen weg, wird nur das "
    "tatsächlich Erbrachte berechnet.");

}  // namespace

// An unknown type falls through to the consent title, just as builtInDocumentText falls through to
// the consent text.
QString documentTypeTitle(const QString& type) {
  if (type == QLatin1String(kPrivacyType)) return QStringLiteral("Datenschutzerklärung");
  if (type == QLatin1String(kFeeAgreementType)) return QStringLiteral("Honorarvereinbarung");
  return QStringLiteral("Einwilligungserklärung");
}

bool isTrimSpace(QChar c) {
  switch (c.unicode()) {
    case 0x0009:  // tab
    case 0x000A:  // line feed
    case 0x000B:  // vertical tab
    case 0x000C:  // form feed
    case 0x000D:  // carriage return
    case 0x0020:  // space
    case 0x00A0:  // no-break space
    case 0x1680:  // ogham space mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0x202F:  // narrow no-break space
    case 0x205F:  // medium mathematical space
    case 0x3000:  // ideographic space
    case 0xFEFF:  // byte order mark
      return true;
    default:
      // The range ends at U+200A, so a zero width space (U+200B) is kept and makes a line
      // non-blank.
      return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;  // en quad … hair space
  }
}

QString trimText(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimSpace(text.at(begin))) ++begin;
  while (end > begin && isTrimSpace(text.at(end - 1))) --end;
  // For text of white space only, begin has reached the end and the length is 0, which gives the
  // empty text.
  return text.mid(begin, end - begin);
}

// ---- blocks

QList<DocumentBlock> parseDocumentBlocks(const QString& text) {
  QList<DocumentBlock> blocks;
  // Counts field lines only, so a field's id depends on the fields before it: a new check box at
  // the top turns the old "f1" into "f2".
  int fields = 0;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    // Trimming comes before the marker tests, so indented markers still count and the carriage
    // return of a Windows line end disappears.
    const QString line = trimText(raw);
    if (line.isEmpty()) continue;
    DocumentBlock block;
    int hashes = 0;
    while (hashes < line.size() && hashes < 4 && line.at(hashes) == QLatin1Char('#')) ++hashes;
    // The count above stops at 4 so that "####" can be told from "###" and stays a paragraph. "##
    // Ziel" gives level 2 and "Ziel"; "##Ziel" lacks the space and is a paragraph, as is a lone
    // "#", whose trailing space was trimmed away.
    if (hashes >= 1 && hashes <= 3 && hashes < line.size() && line.at(hashes) == QLatin1Char(' ')) {
      block.kind = DocumentBlockKind::heading;
      block.level = hashes;
      block.text = trimText(line.mid(hashes + 1));
    } else if (startsWithMarker(line, "- ")) {
      block.kind = DocumentBlockKind::bullet;
      block.text = trimText(line.mid(2));
    } else if (startsWithMarker(line, "[ ] ") || startsWithMarker(line, "[?] ") || startsWithMarker(line, "[_] ")) {
      // One of the three markers has matched, so the line has at least four characters and index 1
      // holds the one that tells the kinds apart.
      const QChar mark = line.at(1);
      block.kind = mark == QLatin1Char(' ')   ? DocumentBlockKind::checkbox
                   : mark == QLatin1Char('?') ? DocumentBlockKind::yesNo
                                              : DocumentBlockKind::freeText;
      block.text = trimText(line.mid(4));
      block.fieldId = QStringLiteral("f") + QString::number(++fields);
    } else {
      block.kind = DocumentBlockKind::paragraph;
      block.text = line;
    }
    blocks << block;
  }
  return blocks;
}

bool startsWithMainHeading(const QList<DocumentBlock>& blocks) {
  return !blocks.isEmpty() && blocks.first().kind == DocumentBlockKind::heading && blocks.first().level == 1;
}

bool isFieldBlock(const DocumentBlock& block) {
  return block.kind == DocumentBlockKind::checkbox || block.kind == DocumentBlockKind::yesNo ||
         block.kind == DocumentBlockKind::freeText;
}

// ---- placeholders

QList<QPair<QString, QString>> placeholderValues(const std::optional<Office>& office) {
  // Both paths must give the same eight keys: a key left out of one would stay in the patient's
  // text as a raw "{{…}}".
  if (!office) {
    QList<QPair<QString, QString>> none;
    for (const char* key : {"{{praxis}}", "{{inhaber}}", "{{strasse}}", "{{plz_ort}}", "{{anschrift}}",
                            "{{telefon}}", "{{email}}", "{{website}}"})
      none << qMakePair(QString::fromLatin1(key), QString::fromLatin1(key) == QLatin1String("{{praxis}}")
                                                      ? QStringLiteral("unsere Praxis")
                                                      : kNotGiven);
    return none;
  }
  const Office& o = *office;
  const QString name = trimmedValue(o.name);
  // An owner given as the empty text stays empty; only a missing one falls back.
  const QString owner = o.invoiceOwnerName ? trimText(*o.invoiceOwnerName) : name;
  const QString street = orNotGiven(joinedNonEmpty(o.street, o.houseNumber));
  const QString place = orNotGiven(joinedNonEmpty(o.zip, o.city));
  // Built from the parts that exist: street "Hauptweg 5" and city "Bonn" without a zip give
  // "Hauptweg 5, Bonn". With neither part the join is empty and orNotGiven fills in.
  QStringList address;
  if (street != kNotGiven) address << street;
  if (place != kNotGiven) address << place;
  return {
      {QStringLiteral("{{praxis}}"), name.isEmpty() ? QStringLiteral("unsere Praxis") : name},
      {QStringLiteral("{{inhaber}}"), orNotGiven(owner)},
      {QStringLiteral("{{strasse}}"), street},
      {QStringLiteral("{{plz_ort}}"), place},
      {QStringLiteral("{{anschrift}}"), orNotGiven(address.join(QStringLiteral(", ")))},
      {QStringLiteral("{{telefon}}"), orNotGiven(trimmedValue(o.phoneNumber))},
      {QStringLiteral("{{email}}"), orNotGiven(trimmedValue(o.email))},
      {QStringLiteral("{{website}}"), orNotGiven(trimmedValue(o.website))},
  };
}

// Works on a copy and leaves unknown placeholders as they are; "{{bausteine}}" relies on this to
// reach insertConsentBlocks.
QString replacePlaceholders(const QString& text, const std::optional<Office>& office) {
  QString out = text;
  if (!out.contains(QLatin1String("{{"))) return out;
  // Without an e-mail address the withdrawal goes in writing only: the
  // patient is never sent to "(nicht hinterlegt)".
  if (!office || trimmedValue(office->email).isEmpty()) out.remove(kWithdrawalByEmail);
  // Must follow the removal above, which searches for the literal "{{email}}" and would find
  // nothing once it had been replaced.
  for (const auto& [key, value] : placeholderValues(office)) out.replace(key, value);
  return out;
}

// ---- consent blocks

Json ConsentBlock::toJson() const {
  Json ids = Json::array();
  // Inside this loop id is a treatment id that hides the member; after it, id is the block's own
  // id again. The keys written below are those parseConsentBlock reads.
  for (qint64 id : treatmentIds) ids.push_back(id);
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["title"] = title.toStdString();
  o["content"] = content.toStdString();
  o["treatment_ids"] = std::move(ids);
  return o;
}

std::optional<qint64> parseTreatmentId(const Json& value) {
  double number = 0;
  if (value.is_number_integer()) {
    // Larger unsigned numbers don't fit a qint64 and would come out as a different id, so they are
    // refused before the conversion.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
      return std::nullopt;
    return value.get<qint64>();
  }
  if (value.is_number_float()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const QString text = trimText(QString::fromStdString(value.get<std::string>()));
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    // Whole numbers are read as integers first because a double is exact only up to 2^53:
    // "9007199254740993" would otherwise lose its last digit. The double is for forms such as
    // "12.0" or "1e3", which give 12 and 1000.
    const qint64 whole = text.toLongLong(&ok);
    if (ok) return whole;
    number = text.toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Refuses infinity, NaN and fractions: 12.0 passes, 12.5 gives none rather than being rounded to
  // another treatment.
  if (!std::isfinite(number) || std::floor(number) != number) return std::nullopt;
  // Converting a double beyond the qint64 range is undefined in C++. The bound lies a little
  // inside the limit of about 9.22e18, so the cast below stays defined.
  if (number < -9.2e18 || number > 9.2e18) return std::nullopt;
  return qint64(number);
}

std::optional<ConsentBlock> parseConsentBlock(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return std::nullopt;
  ConsentBlock block;
  block.id = trimText(QString::fromStdString(id->get<std::string>()));
  // The id is the key under which documentFieldValues files the block's hash, so a block without
  // one could not be matched to a signature.
  if (block.id.isEmpty()) return std::nullopt;
  // A missing key or a value that isn't text reads as empty, so a malformed title or content
  // doesn't discard the block.
  const auto text = [&entry](const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  block.title = text("title");
  block.content = text("content");
  // Unreadable entries are skipped one by one: [7, "x", "8"] leaves 7 and 8.
  if (const auto ids = entry.find("treatment_ids"); ids != entry.end() && ids->is_array())
    for (const Json& v : *ids)
      if (const std::optional<qint64> t = parseTreatmentId(v)) block.treatmentIds << *t;
  return block;
}

QList<ConsentBlock> parseConsentBlocks(const Json& stored) {
  // The explicit optional picks the text overload. That one calls back only with an array, so the
  // two can't recurse without end, and a JSON text nested in a JSON text gives no blocks.
  if (stored.is_string()) return parseConsentBlocks(std::optional<QString>(QString::fromStdString(stored.get<std::string>())));
  QList<ConsentBlock> blocks;
  if (!stored.is_array()) return blocks;
  for (const Json& entry : stored)
    if (std::optional<ConsentBlock> b = parseConsentBlock(entry)) blocks << std::move(*b);
  return blocks;
}

QList<ConsentBlock> parseConsentBlocks(const std::optional<QString>& storedText) {
  if (!storedText || trimText(*storedText).isEmpty()) return {};
  const std::optional<Json> parsed = parseJsonText(*storedText);
  // Broken JSON and JSON that isn't a list are treated alike, as no blocks, without an error to
  // the caller.
  if (!parsed || !parsed->is_array()) return {};
  return parseConsentBlocks(*parsed);
}

QList<OfficeDocument> documentsOfType(const QString& type, const QList<OfficeDocument>& documents) {
  QList<OfficeDocument> out;
  for (const OfficeDocument& d : documents)
    if (!d.deleted && d.type == type) out << d;
  // The stable sort keeps list order among equal ids, so the front element is the one firstOfType
  // finds.
  std::stable_sort(out.begin(), out.end(), [](const OfficeDocument& a, const OfficeDocument& b) {
    return a.id.value_or(0) < b.id.value_or(0);
  });
  return out;
}

namespace {
// Finds the front of documentsOfType without copying or sorting; the strict comparison keeps the
// earlier of two equal ids. The result points into the caller's list and is valid only as long as
// that list is unchanged, or null when no live document has the type.
const OfficeDocument* firstOfType(const QString& type, const QList<OfficeDocument>& documents) {
  const OfficeDocument* first = nullptr;
  for (const OfficeDocument& d : documents) {
    if (d.deleted || d.type != type) continue;
    if (!first || d.id.value_or(0) < first->id.value_or(0)) first = &d;
  }
  return first;
}
}  // namespace

QList<ConsentBlock> consentBlocksOf(const QString& type, const QList<OfficeDocument>& documents) {
  // Blocks stored with a document of another type are ignored, so privacy and fee agreement texts
  // never gain any.
  if (type != QLatin1String(kConsentType)) return {};
  const OfficeDocument* consent = firstOfType(type, documents);
  return consent ? parseConsentBlocks(consent->consentBlocks) : QList<ConsentBlock>{};
}

QList<ConsentBlock> selectConsentBlocks(const QList<ConsentBlock>& blocks, const QSet<qint64>& treatmentIds) {
  QList<ConsentBlock> out;
  if (treatmentIds.isEmpty()) return out;
  for (const ConsentBlock& b : blocks) {
    // A block with a title but blank content is left out, so no bare heading is shown and no hash
    // of it is required.
    if (trimText(b.content).isEmpty()) continue;
    // One shared treatment is enough. A block that lists no treatments never matches, so it
    // applies to nobody rather than to everybody.
    if (std::any_of(b.treatmentIds.begin(), b.treatmentIds.end(),
                    [&treatmentIds](qint64 id) { return treatmentIds.contains(id); }))
      out << b;
  }
  return out;
}

QList<ConsentBlock> applicableConsentBlocks(const QString& type, const QList<OfficeDocument>& documents,
                                            const QSet<qint64>& treatmentIds) {
  // Without treatments nothing can be selected, so the stored JSON isn't parsed at all.
  if (treatmentIds.isEmpty()) return {};
  return selectConsentBlocks(consentBlocksOf(type, documents), treatmentIds);
}

// ---- composed text

QString builtInDocumentText(const QString& type) {
  // Function statics are initialised once, even with several threads calling. Whatever the first
  // read gave, an empty text included, is kept for the life of the program.
  static const QString privacy = readResource(QStringLiteral(":/legal/practice-datenschutz.txt"));
  static const QString consent = readResource(QStringLiteral(":/legal/practice-einwilligung.txt"));
  if (type == QLatin1String(kPrivacyType)) return privacy;
  if (type == QLatin1String(kFeeAgreementType)) return kFeeAgreementDefault;
  return consent;
}

QString documentBaseText(const QString& type, const QList<OfficeDocument>& documents) {
  const OfficeDocument* document = firstOfType(type, documents);
  // The trim only decides whether there is content. The text goes out untrimmed, so white space at
  // its ends also enters the version id.
  if (document && document->content && !trimText(*document->content).isEmpty()) return *document->content;
  return builtInDocumentText(type);
}

QString insertConsentBlocks(const QString& text, const QList<ConsentBlock>& blocks, const std::optional<Office>& office) {
  QString blocksText;
  for (const ConsentBlock& b : blocks) {
    const QString title = trimText(b.title);
    // Each block starts with a blank line. Title "A" with content "x", then an untitled block "y",
    // gives "\n\n## A\nx\n\ny".
    blocksText += title.isEmpty() ? QStringLiteral("\n\n") : QStringLiteral("\n\n## ") + title + QLatin1Char('\n');
    if (!b.content.isEmpty()) blocksText += replacePlaceholders(b.content, office);
  }
  const QString marker = QStringLiteral("{{bausteine}}");
  if (text.contains(marker)) {
    QString inner = blocksText;
    // The marker already stands where the text should begin, so the first block's leading blank
    // line goes; those between blocks stay. Without blocks, inner is empty and the marker simply
    // vanishes.
    if (const qsizetype at = inner.indexOf(QLatin1String("\n\n")); at >= 0) inner.remove(at, 2);
    QString out = text;
    return out.replace(marker, inner);
  }
  // Here the leading blank line is kept, as it separates the first block from the end of the
  // document.
  return text + blocksText;
}

QString composeDocumentText(const QString& type, const QList<OfficeDocument>& documents,
                            const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  // The base text gets its values before the blocks go in; insertConsentBlocks fills in the
  // placeholders of each block itself.
  const QString base = replacePlaceholders(documentBaseText(type, documents), office);
  return insertConsentBlocks(base, applicableConsentBlocks(type, documents, treatmentIds), office);
}

// ---- hashes and version ids

QString hex8(quint32 value) { return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')); }

QString consentBlockHash(const ConsentBlock& block, const std::optional<Office>& office) {
  // The title is trimmed but the content isn't, so a space added after the content changes the
  // hash. Because the values are filled in first, a new phone number also changes the hash of a
  // block that names "{{telefon}}".
  const QString joined = escapeVersionField(trimText(block.title)) + QLatin1Char('|') +
                         escapeVersionField(replacePlaceholders(block.content, office));
  return QStringLiteral("cb-") + hex8(fnv1a32(joined));
}

QString baseVersionOf(const QString& type) {
  if (type == QLatin1String(kPrivacyType)) return QStringLiteral("tolvane-2026-10");
  // The fee agreement has no base version; documentNeedsSignature judges it through
  // feeAgreementSigned instead of passesVersionRule.
  if (type == QLatin1String(kFeeAgreementType)) return QString();
  return QStringLiteral("2026-11-02");
}

QString documentVersionOf(const QString& type, const QList<OfficeDocument>& documents,
                          const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  // The id is taken from the composed text, so patients with different treatments can have
  // different ids for the same document.
  return documentVersionId(baseVersionOf(type), type, composeDocumentText(type, documents, office, treatmentIds));
}

std::optional<QString> legacyDocumentVersionOf(const QString& type, const QList<OfficeDocument>& documents,
                                               const std::optional<Office>& office,
                                               const QSet<qint64>& treatmentIds) {
  if (type != QLatin1String(kPrivacyType)) return std::nullopt;
  // Hashes today's text under the earlier base, so a signature with that base matches only if its
  // text equals today's.
  return documentVersionId(QStringLiteral("2026-09-03"), type,
                           composeDocumentText(type, documents, office, treatmentIds));
}

std::optional<DateTime> documentContentChangedAt(const QString& type, const QList<OfficeDocument>& documents) {
  const OfficeDocument* document = firstOfType(type, documents);
  // Without a stored document there is no change time, and passesVersionRule then accepts a
  // signature whatever its version id.
  return document ? document->contentChangedAt : std::nullopt;
}

QMap<QString, QString> documentFieldValues(const QString& type, const QList<OfficeDocument>& documents,
                                           const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  QMap<QString, QString> values;
  // Goes through the same selection as composeDocumentText, so the required hashes belong to the
  // blocks the patient is shown. If two blocks share an id, the later one's hash wins.
  for (const ConsentBlock& b : applicableConsentBlocks(type, documents, treatmentIds))
    values.insert(b.id, consentBlockHash(b, office));
  return values;
}

// ---- signature currency

std::optional<PatientSignature> signaturesForDocument(const QString& type, const QList<PatientSignature>& signatures) {
  const PatientSignature* newest = nullptr;
  for (const PatientSignature& s : signatures) {
    if (s.deleted || s.documentType != type) continue;
    // The list may come in any order. The newest is returned as a copy, so the result doesn't
    // depend on the list's lifetime.
    if (!newest || newest->signedAt.isBefore(s.signedAt)) newest = &s;
  }
  return newest ? std::optional<PatientSignature>(*newest) : std::nullopt;
}

QMap<QString, QString> recordedDocumentBlocks(const PatientSignature& signature) {
  QMap<QString, QString> recorded;
  // Missing or malformed data gives an empty map, which coversBlocks rejects as soon as one block
  // is required.
  if (!signature.proposedData || !signature.proposedData->is_object()) return recorded;
  const auto blocks = signature.proposedData->find("document_blocks");
  if (blocks == signature.proposedData->end() || !blocks->is_object()) return recorded;
  for (auto it = blocks->begin(); it != blocks->end(); ++it)
    if (it.value().is_string())
      recorded.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
  return recorded;
}

// The test runs one way: recorded {a, b} covers required {a}, so ending a treatment asks for no
// new signature, while a new block or a changed hash does. Nothing required is always covered.
bool coversBlocks(const QMap<QString, QString>& recorded, const QMap<QString, QString>& required) {
  for (auto it = required.begin(); it != required.end(); ++it) {
    const auto found = recorded.find(it.key());
    if (found == recorded.end() || found.value() != it.value()) return false;
  }
  return true;
}

DocumentVersionFacts documentVersionFacts(const QString& type, const QList<OfficeDocument>& documents,
                                          const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  const QString text = composeDocumentText(type, documents, office, treatmentIds);
  DocumentVersionFacts facts;
  // Gives the same id as documentVersionOf, using the text composed above.
  facts.current = documentVersionId(baseVersionOf(type), type, text);
  facts.legacy = legacyDocumentVersionOf(type, documents, office, treatmentIds);
  facts.changedAt = documentContentChangedAt(type, documents);
  return facts;
}

bool passesVersionRule(const PatientSignature& signature, const DocumentVersionFacts& facts) {
  // The id tests come before the time test, so a signature of exactly today's text passes even if
  // the text was changed, and changed back, after the signing.
  if (signature.documentVersion == facts.current) return true;
  if (facts.legacy && signature.documentVersion == *facts.legacy) return true;
  // A differing id alone (new master data, other treatments) is no reason:
  // only a text changed after the signing is.
  return !(facts.changedAt && signature.signedAt.isBefore(*facts.changedAt));
}

bool signatureIsCurrent(const PatientSignature& signature, const QList<OfficeDocument>& documents,
                        const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  const QString& type = signature.documentType;
  // The version rule lets a differing id pass when the text wasn't changed after the signing, so
  // it can't notice a treatment added since. The block test below catches that.
  if (!passesVersionRule(signature, documentVersionFacts(type, documents, office, treatmentIds))) return false;
  const QMap<QString, QString> required = documentFieldValues(type, documents, office, treatmentIds);
  return required.isEmpty() || coversBlocks(recordedDocumentBlocks(signature), required);
}

ConsentStatus consentStatusFor(const QString& type, const QList<PatientSignature>& signatures,
                               const QList<OfficeDocument>& documents, const std::optional<Office>& office,
                               const QSet<qint64>& treatmentIds) {
  // Only the newest signature is judged; an older one that would still fit doesn't rescue an
  // outdated newest one.
  const std::optional<PatientSignature> newest = signaturesForDocument(type, signatures);
  if (!newest) return ConsentStatus::unsigned_;
  return signatureIsCurrent(*newest, documents, office, treatmentIds) ? ConsentStatus::signed_
                                                                      : ConsentStatus::outdated;
}

bool documentNeedsSignature(const QString& type, const QString& currentVersion, const std::optional<Office>& office,
                            const QList<OfficeDocument>& documents, const QHash<qint64, QString>& findings,
                            const QList<PatientSignature>& signatures, const QSet<qint64>& treatmentIds) {
  // Collects the versions of every live signature, not just the newest, since an earlier signed
  // agreement may still count; feeAgreementSigned decides with the findings.
  if (type == QLatin1String(kFeeAgreementType)) {
    QStringList signedVersions;
    for (const PatientSignature& s : signatures)
      if (!s.deleted && s.documentType == type) signedVersions << s.documentVersion;
    return !feeAgreementSigned(currentVersion, signedVersions, findings);
  }
  const std::optional<PatientSignature> newest = signaturesForDocument(type, signatures);
  if (!newest) return true;
  // A match with the caller's version id and the required blocks settles it without composing the
  // text. Otherwise signatureIsCurrent works out the ids itself and also accepts the legacy id or
  // a text unchanged since the signing.
  if (type == QLatin1String(kPrivacyType) || type == QLatin1String(kConsentType)) {
    if (newest->documentVersion == currentVersion &&
        coversBlocks(recordedDocumentBlocks(*newest), documentFieldValues(type, documents, office, treatmentIds)))
      return false;
    return !signatureIsCurrent(*newest, documents, office, treatmentIds);
  }
  // Any other type has neither blocks nor a change time to weigh here, so only an exact version
  // match spares the patient a new signature.
  return newest->documentVersion != currentVersion;
}

}  // namespace tolvane::officedocs
