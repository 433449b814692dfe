#pragma once
// The practice's own documents (privacy text, consent, fee agreement terms)
// as texts in a small line syntax with placeholders for the practice's
// master data, the consent blocks that apply per treatment, and the version
// ids a signature records. Every screen, the demo practice and the signing
// flow judge signatures by these rules, so a patient is never asked twice
// or not at all. Pure and thread-safe; the built-in texts are read once from
// the program's own resources.
//
// The blocks here are not those of the app's built-in legal texts
// (access::DocumentBlock, read from JSON); they live apart on purpose.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/PatientRecords.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::officedocs {

inline constexpr const char* kPrivacyType = "datenschutz";
inline constexpr const char* kConsentType = "einwilligung";
inline constexpr const char* kFeeAgreementType = "honorarvereinbarung";

// "Datenschutzerklärung", "Honorarvereinbarung", else "Einwilligungserklärung".
QString documentTypeTitle(const QString& type);

// The white space the texts are trimmed of: the set of the web's
// String.trim (tab, line ends, no-break and other Unicode spaces, byte
// order mark), written down because QChar::isSpace differs from it.
bool isTrimSpace(QChar c);
QString trimText(const QString& text);

// ---- blocks

struct DocumentBlock {
  DocumentBlockKind kind = DocumentBlockKind::paragraph;
  QString text;
  std::optional<QString> fieldId;  // "f1", "f2", … for the three field kinds
  int level = 1;
  bool operator==(const DocumentBlock&) const = default;
};

// One line a block: "# "…"### " headings, "- " bullets, "[ ] " check boxes,
// "[?] " yes/no questions, "[_] " free text, else a paragraph; blank lines
// are skipped and the fields are numbered in document order.
QList<DocumentBlock> parseDocumentBlocks(const QString& text);
// True when the first block is a heading of level 1.
bool startsWithMainHeading(const QList<DocumentBlock>& blocks);
// Check box, yes/no and free-text blocks.
bool isFieldBlock(const DocumentBlock& block);

// ---- placeholders

// "{{praxis}}", "{{inhaber}}", "{{strasse}}", "{{plz_ort}}", "{{anschrift}}",
// "{{telefon}}", "{{email}}", "{{website}}" with the practice's values, in
// that order; "unsere Praxis" / "(nicht hinterlegt)" where a value is empty.
QList<QPair<QString, QString>> placeholderValues(const std::optional<Office>& office);
QString replacePlaceholders(const QString& text, const std::optional<Office>& office);

// ---- consent blocks

struct ConsentBlock {
  QString id;
  QString title;
  QString content;
  QList<qint64> treatmentIds;
  Json toJson() const;
  bool operator==(const ConsentBlock&) const = default;
};

// A number taken as it is, a text read as an integer or a decimal number;
// only finite whole numbers count.
std::optional<qint64> parseTreatmentId(const Json& value);
// An object with a non-blank text "id"; none otherwise.
std::optional<ConsentBlock> parseConsentBlock(const Json& entry);
// A JSON list (or its text); anything else gives no blocks.
QList<ConsentBlock> parseConsentBlocks(const Json& stored);
QList<ConsentBlock> parseConsentBlocks(const std::optional<QString>& storedText);

// The live documents of the type, by id (a missing id counts 0). The first
// is "the" document of the type.
QList<OfficeDocument> documentsOfType(const QString& type, const QList<OfficeDocument>& documents);
// The consent document's blocks; none for any other type.
QList<ConsentBlock> consentBlocksOf(const QString& type, const QList<OfficeDocument>& documents);
// The blocks with content that name one of the treatments, in their order.
QList<ConsentBlock> selectConsentBlocks(const QList<ConsentBlock>& blocks, const QSet<qint64>& treatmentIds);
QList<ConsentBlock> applicableConsentBlocks(const QString& type, const QList<OfficeDocument>& documents,
                                            const QSet<qint64>& treatmentIds);

// ---- composed text

// The built-in default text of the type (from the program's resources).
QString builtInDocumentText(const QString& type);
// The practice's content of the type when not blank (untrimmed), else the
// built-in text.
QString documentBaseText(const QString& type, const QList<OfficeDocument>& documents);
// The selected blocks (each "## title" when titled, its content with the
// practice's values) where "{{bausteine}}" stands, else at the end.
QString insertConsentBlocks(const QString& text, const QList<ConsentBlock>& blocks, const std::optional<Office>& office);
// The full text a patient reads and signs.
QString composeDocumentText(const QString& type, const QList<OfficeDocument>& documents,
                            const std::optional<Office>& office, const QSet<qint64>& treatmentIds = {});

// ---- hashes and version ids (escapeVersionField, fnv1a32 and
// documentVersionId are in model/DocumentVersion.h)

QString hex8(quint32 value);
// "cb-" + the hash of the trimmed title and the content with the practice's values.
QString consentBlockHash(const ConsentBlock& block, const std::optional<Office>& office);

// "tolvane-2026-10" for the privacy text, "" for the fee agreement, else "2026-11-02".
QString baseVersionOf(const QString& type);
// The version id of the type's text as a patient with these treatments reads it today.
QString documentVersionOf(const QString& type, const QList<OfficeDocument>& documents,
                          const std::optional<Office>& office, const QSet<qint64>& treatmentIds = {});
// The privacy text under its earlier base "2026-09-03"; none for other types.
std::optional<QString> legacyDocumentVersionOf(const QString& type, const QList<OfficeDocument>& documents,
                                               const std::optional<Office>& office,
                                               const QSet<qint64>& treatmentIds = {});
std::optional<DateTime> documentContentChangedAt(const QString& type, const QList<OfficeDocument>& documents);
// Block id → hash of the blocks that apply (what a signature records).
QMap<QString, QString> documentFieldValues(const QString& type, const QList<OfficeDocument>& documents,
                                           const std::optional<Office>& office, const QSet<qint64>& treatmentIds);

// ---- signature currency

// The newest live signature of the type (equal instants: the first seen).
std::optional<PatientSignature> signaturesForDocument(const QString& type, const QList<PatientSignature>& signatures);
// The block map a signature recorded under "document_blocks" (text values only).
QMap<QString, QString> recordedDocumentBlocks(const PatientSignature& signature);
// Every required block recorded with the same hash.
bool coversBlocks(const QMap<QString, QString>& recorded, const QMap<QString, QString>& required);

// What a judgement needs of the practice's current text, computed once.
struct DocumentVersionFacts {
  QString current;
  std::optional<QString> legacy;
  std::optional<DateTime> changedAt;
};
DocumentVersionFacts documentVersionFacts(const QString& type, const QList<OfficeDocument>& documents,
                                          const std::optional<Office>& office, const QSet<qint64>& treatmentIds = {});
// The version rule alone: the stored version is today's or the legacy id,
// or the text has not changed since the signing.
bool passesVersionRule(const PatientSignature& signature, const DocumentVersionFacts& facts);

// Whether the signature still covers what the patient would sign today:
// the version rule, then every block that applies recorded with its hash.
bool signatureIsCurrent(const PatientSignature& signature, const QList<OfficeDocument>& documents,
                        const std::optional<Office>& office, const QSet<qint64>& treatmentIds);
ConsentStatus consentStatusFor(const QString& type, const QList<PatientSignature>& signatures,
                               const QList<OfficeDocument>& documents, const std::optional<Office>& office,
                               const QSet<qint64>& treatmentIds);

// Whether the patient must sign the document now (the fee agreement by its
// agreement id and the findings of the patient's prescriptions).
bool documentNeedsSignature(const QString& type, const QString& currentVersion, const std::optional<Office>& office,
                            const QList<OfficeDocument>& documents, const QHash<qint64, QString>& findings,
                            const QList<PatientSignature>& signatures, const QSet<qint64>& treatmentIds);

}  // namespace tolvane::officedocs
