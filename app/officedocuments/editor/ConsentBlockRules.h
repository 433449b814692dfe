#pragma once
// What the consent editor decides about its blocks before anything is
// written: fresh ids, the blocks as they would be saved, whether they differ
// from the stored ones, the first reason a block cannot be saved, and the
// text stored in the document's consent_blocks field.

#include "model/PracticeDocumentText.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::officedocs {

// "b" + the time in ms; while taken, "b" + the time read again + "_" + n
// with n counting from 1. Ids of stored blocks belong in `taken` too: a
// block deleted in the editor keeps its id until the consent is saved.
QString nextConsentBlockId(const QSet<QString>& taken, const std::function<qint64()>& nowMs);

// The block with trimmed title and content; none for a block that has
// neither and no treatments (an untouched new block is dropped).
std::optional<ConsentBlock> savedFormOf(const ConsentBlock& edited);
QList<ConsentBlock> currentConsentBlocks(const QList<ConsentBlock>& edited);

// Different length or any pair at the same place unequal (the order of a
// block's treatments counts).
bool consentBlocksDiffer(const QList<ConsentBlock>& current, const QList<ConsentBlock>& stored);

// "„title\"" or "Ein Textbaustein", then " hat keinen Text." or
// " gilt noch für keine Behandlung."; none when the block can be saved.
std::optional<QString> consentBlockProblem(const ConsentBlock& block);
// The first problem among the blocks in their order.
std::optional<QString> firstConsentBlockProblem(const QList<ConsentBlock>& blocks);

// A JSON array of the blocks in display order; no blocks are "[]".
QString consentBlocksStoredForm(const QList<ConsentBlock>& blocks);

// The block's treatments become the chosen ids in the picker's order; an
// unknown block id changes nothing. Answers whether a block was found.
bool setConsentBlockTreatments(QList<ConsentBlock>& blocks, const QString& blockId, const QList<qint64>& treatmentIds);
// Removes the first block with the id; answers whether one was removed.
bool removeConsentBlockById(QList<ConsentBlock>& blocks, const QString& blockId);

}  // namespace tolvane::officedocs
