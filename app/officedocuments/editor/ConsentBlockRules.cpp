/*
 * Turns the blocks being edited into what a save would write, and says what stands in the way.
 * savedFormOf trims a block and drops an empty one, and currentConsentBlocks does so for a whole
 * list. Its result can then go through consentBlocksDiffer, firstConsentBlockProblem and
 * consentBlocksStoredForm. The functions keep no state; the two that change a list work in place.
 */
#include "officedocuments/editor/ConsentBlockRules.h"

#include "core/Json.h"

namespace tolvane::officedocs {

QString nextConsentBlockId(const QSet<QString>& taken, const std::function<qint64()>& nowMs) {
  QString candidate = QStringLiteral("b") + QString::number(nowMs());
  // With a clock standing at 5 and b5 and b5_1 taken, this tries b5, then b5_1, and returns b5_2.
  for (int n = 1; taken.contains(candidate); ++n)
    candidate = QStringLiteral("b%1_%2").arg(nowMs()).arg(n);
  return candidate;
}

std::optional<ConsentBlock> savedFormOf(const ConsentBlock& edited) {
  ConsentBlock block{edited.id, trimText(edited.title), trimText(edited.content), edited.treatmentIds};
  // Tested after trimming, so a block holding nothing but blanks counts as empty too.
  if (block.title.isEmpty() && block.content.isEmpty() && block.treatmentIds.isEmpty()) return std::nullopt;
  return block;
}

QList<ConsentBlock> currentConsentBlocks(const QList<ConsentBlock>& edited) {
  QList<ConsentBlock> out;
  for (const ConsentBlock& b : edited)
    if (auto saved = savedFormOf(b)) out.append(std::move(*saved));
  return out;
}

bool consentBlocksDiffer(const QList<ConsentBlock>& current, const QList<ConsentBlock>& stored) {
  return current != stored;
}

std::optional<QString> consentBlockProblem(const ConsentBlock& block) {
  const QString title = trimText(block.title);
  const QString name = title.isEmpty() ? QStringLiteral("Ein Textbaustein") : QStringLiteral("„") + title + u'"';
  // Missing text is reported before missing treatments, so a block lacking both names the text
  // first.
  if (trimText(block.content).isEmpty()) return name + QStringLiteral(" hat keinen Text.");
  if (block.treatmentIds.isEmpty()) return name + QStringLiteral(" gilt noch für keine Behandlung.");
  return std::nullopt;
}

std::optional<QString> firstConsentBlockProblem(const QList<ConsentBlock>& blocks) {
  for (const ConsentBlock& b : blocks)
    if (auto problem = consentBlockProblem(b)) return problem;
  return std::nullopt;
}

QString consentBlocksStoredForm(const QList<ConsentBlock>& blocks) {
  if (blocks.isEmpty()) return QStringLiteral("[]");
  Json list = Json::array();
  for (const ConsentBlock& b : blocks) list.push_back(b.toJson());
  return jsonText(list);
}

bool setConsentBlockTreatments(QList<ConsentBlock>& blocks, const QString& blockId, const QList<qint64>& treatmentIds) {
  for (ConsentBlock& b : blocks) {
    if (b.id != blockId) continue;
    b.treatmentIds = treatmentIds;
    return true;
  }
  return false;
}

bool removeConsentBlockById(QList<ConsentBlock>& blocks, const QString& blockId) {
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    if (blocks[i].id != blockId) continue;
    // Removing shifts the later blocks down by one, so the loop ends here and i is not used again.
    blocks.removeAt(i);
    return true;
  }
  return false;
}

}  // namespace tolvane::officedocs
