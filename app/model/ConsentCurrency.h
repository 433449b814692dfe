#pragma once
// The practice-wide consent facts the appointment list flags with: which
// patients' privacy and consent signatures are both current by the version
// rule, and per consent block with treatments the block map each patient's
// newest consent signature recorded. The index keeps them between changes:
// the practice's texts are composed and hashed once per rebuild (never per
// patient), and a written signature re-judges only its own patient.
// Pure; one thread at a time.

#include "core/DateTime.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/PatientRecords.h"
#include "model/PracticeDocumentText.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::officedocs {

struct ConsentBlockEntry {
  QString id;
  QString hash;
  QSet<qint64> treatmentIds;
  bool operator==(const ConsentBlockEntry&) const = default;
};

struct ConsentBlockStatus {
  QList<ConsentBlockEntry> blocks;
  QHash<qint64, QMap<QString, QString>> signedBlocksByPatient;
  bool operator==(const ConsentBlockStatus&) const = default;
};

// The consent document's blocks with content and treatments, in their order.
QList<ConsentBlockEntry> consentBlockEntries(const QList<OfficeDocument>& documents, const std::optional<Office>& office);

class ConsentCurrencyIndex {
 public:
  // Everything again: the texts' facts and every signature (soft-deleted
  // rows may be given; they count as absent).
  void rebuild(const QList<OfficeDocument>& documents, const std::optional<Office>& office,
               const QList<PatientSignature>& signatures);
  // Only these signature rows changed (their rows as they are now) or left
  // the table (their ids); each touched patient is judged again.
  void update(const QList<PatientSignature>& written, const QList<qint64>& removed);

  // Ascending.
  const QList<qint64>& currentPatientIds() const { return current_; }
  // Empty when the consent document has no block with treatments, else one.
  QList<ConsentBlockStatus> blockStatus() const;

 private:
  struct Entry {
    qint64 id = 0;
    qint64 patientId = 0;
    bool privacy = false;  // else the consent
    bool deleted = false;
    QString version;
    DateTime signedAt;
    QMap<QString, QString> blocks;  // the consent's recorded map
  };
  void put(const PatientSignature& signature);
  void drop(qint64 signatureId);
  void judge(qint64 patientId);

  DocumentVersionFacts privacy_;
  DocumentVersionFacts consent_;
  QList<ConsentBlockEntry> blocks_;
  QHash<qint64, Entry> entries_;
  QHash<qint64, QList<qint64>> byPatient_;
  QList<qint64> current_;
  QHash<qint64, QMap<QString, QString>> signedBlocks_;
};

}  // namespace tolvane::officedocs
