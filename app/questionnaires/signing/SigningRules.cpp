/*
 * Decides, from the values passed in and without keeping state, how far signing has come and what
 * is recorded and printed. The required-field check and the answers payload both walk the blocks
 * parsed from a document's text, so an answer counts there only if that text contains its field
 * id. The payload in turn becomes part of a signature's proposed data. The small formatters give
 * amounts, dates, addresses and answer marks.
 */
#include "questionnaires/signing/SigningRules.h"

#include "model/PracticeDocumentText.h"

#include <QSet>

#include <algorithm>

namespace tolvane::questionnaires {

using officedocs::checkboxAnswer;
using officedocs::DocumentBlock;
using officedocs::parseDocumentBlocks;
using officedocs::trimText;
using officedocs::yesNoAnswer;

// Clamping lets a stored index outlive a shrinking list: count 3 and index 7 give index 2, number
// 3 and isLast true. Count 0 returns early, because std::clamp needs an upper bound that is not
// below the lower one.
SigningPosition signingPosition(int count, int currentIndex) {
  SigningPosition p;
  p.count = std::max(count, 0);
  if (p.count == 0) return p;
  const int index = std::clamp(currentIndex, 0, p.count - 1);
  p.index = index;
  p.number = index + 1;
  p.isLast = p.number >= p.count;
  return p;
}

QString signingPageTitle(int pagesAfter, const std::optional<PendingDocument>& current, int number, int count) {
  // The 2 stands for the pages up to and including this one, so three pages after it give "2/5".
  const QString counter = QStringLiteral("2/%1  ").arg(pagesAfter + 2);
  if (!current) return counter + QStringLiteral("Dokumente");
  return counter + QStringLiteral("%1 (%2 von %3)").arg(current->title).arg(number).arg(count);
}

QStringList missingRequiredFields(const QString& text, const DocumentAnswers& answers) {
  QStringList missing;
  for (const DocumentBlock& block : parseDocumentBlocks(text)) {
    if (!block.fieldId) continue;
    const QString& id = *block.fieldId;
    if (block.kind == DocumentBlockKind::checkbox && !checkboxAnswer(answers, id)) missing << id;
    // Tests whether there is an answer, not which one: a question answered with no is complete,
    // while a check box must be true.
    if (block.kind == DocumentBlockKind::yesNo && !yesNoAnswer(answers, id)) missing << id;
  }
  return missing;
}

// The order decides which block is reported when several apply: an unread text without a place
// gives unread. A scribble or empty verdict counts as unsigned even though a signature exists, and
// it is tested before the running check, so verifying appears only when nothing else is left.
std::optional<DocumentSigningBlock> signingBlockOf(const SigningFacts& facts) {
  if (!facts.readToEnd) return DocumentSigningBlock::unread;
  if (!facts.answersComplete) return DocumentSigningBlock::answersMissing;
  if (trimText(facts.place).isEmpty()) return DocumentSigningBlock::placeMissing;
  if (!facts.hasSignature) return DocumentSigningBlock::unsigned_;
  if (facts.verdict == SignatureVerdict::scribble || facts.verdict == SignatureVerdict::empty) {
    return DocumentSigningBlock::unsigned_;
  }
  if (facts.checking) return DocumentSigningBlock::verifying;
  return std::nullopt;
}

std::optional<QString> placeFromOffice(bool placeEdited, const QString& place, const std::optional<Office>& office) {
  if (placeEdited || !place.isEmpty() || !office) return std::nullopt;
  const QString city = trimText(office->city.value_or(QString()));
  // The place is empty at this point, so this catches an office whose city is missing or blank.
  if (city == place) return std::nullopt;
  return city;
}

QStringList typesWithChangedText(const QList<PendingDocument>& before, const QList<PendingDocument>& after) {
  QStringList changed;
  for (const PendingDocument& old : before) {
    const auto now = std::find_if(after.begin(), after.end(),
                                  [&old](const PendingDocument& d) { return d.type == old.type; });
    // The end test must come first, as the end iterator may not be dereferenced. Types found only
    // in the new list are not reported.
    if (now == after.end() || now->version != old.version) changed << old.type;
  }
  return changed;
}

std::optional<Json> documentAnswersPayload(const QString& text, const DocumentAnswers& answers) {
  Json out = Json::object();
  for (const DocumentBlock& block : parseDocumentBlocks(text)) {
    if (!block.fieldId || !answers.contains(*block.fieldId)) continue;
    const std::string key = block.fieldId->toStdString();
    const QVariant& answer = answers.value(*block.fieldId);
    if (block.kind == DocumentBlockKind::freeText) {
      if (answer.typeId() != QMetaType::QString) continue;
      const QString value = trimText(answer.toString());
      if (!value.isEmpty()) out[key] = value.toStdString();
    } else if (answer.typeId() == QMetaType::Bool) {
      // False is recorded too, so a question answered with no stays distinct from an open one,
      // whose key is absent.
      out[key] = answer.toBool();
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<Json> signatureProposedData(const QString& type, const QString& text, const DocumentAnswers& answers,
                                          const QMap<QString, QString>& blockValues) {
  if (type == QLatin1String(officedocs::kFeeAgreementType)) return std::nullopt;
  Json out = Json::object();
  if (auto given = documentAnswersPayload(text, answers)) out["document_answers"] = std::move(*given);
  if (!blockValues.isEmpty()) {
    Json blocks = Json::object();
    for (auto it = blockValues.begin(); it != blockValues.end(); ++it) {
      blocks[it.key().toStdString()] = it.value().toStdString();
    }
    out["document_blocks"] = std::move(blocks);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

QString signatureStoragePath(qint64 officeId, qint64 patientId, qint64 signedAtMs, const QString& type) {
  return QStringLiteral("%1/%2/signature_%3_%4.png").arg(officeId).arg(patientId).arg(signedAtMs).arg(type);
}

QString signedDocumentTitle(const QString& title, const QDate& signedOn) {
  return title + QStringLiteral(" vom ") + signedOn.toString(QStringLiteral("dd.MM.yyyy"));
}

QString pdfMoney(qint64 cents) {
  // The sign is split off first because integer division would lose it for small amounts: -5 / 100
  // is 0, yet -5 cents must print as "-0,05 EUR". The remainder is padded to two digits.
  const bool negative = cents < 0;
  const qint64 magnitude = negative ? -cents : cents;
  return QStringLiteral("%1%2,%3 EUR")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString pdfDashes(QString text) {
  text.replace(QChar(0x2013), QLatin1Char('-'));
  text.replace(QChar(0x2014), QLatin1Char('-'));
  return text;
}

namespace {

QString joinTrimmed(const QStringList& parts) {
  QStringList kept;
  for (const QString& part : parts) {
    const QString t = trimText(part);
    // Dropping empty parts avoids stray blanks, so a street without a house number gives just the
    // street.
    if (!t.isEmpty()) kept << t;
  }
  return kept.join(QLatin1Char(' '));
}

}  // namespace

AddressLines patientAddressLines(const Patient& patient) {
  return {joinTrimmed({patient.firstName, patient.lastName}),
          joinTrimmed({patient.street.value_or(QString()), patient.houseNumber.value_or(QString())}),
          joinTrimmed({patient.zip.value_or(QString()), patient.city.value_or(QString())})};
}

QString answerMark(DocumentBlockKind kind, const DocumentAnswers& answers, const QString& fieldId) {
  if (kind == DocumentBlockKind::yesNo) {
    const std::optional<bool> answer = yesNoAnswer(answers, fieldId);
    // An open question prints the same empty box as an unticked check box; only an answered one
    // gives a word.
    if (!answer) return QStringLiteral("[ ]");
    return *answer ? QStringLiteral("Ja") : QStringLiteral("Nein");
  }
  return checkboxAnswer(answers, fieldId) ? QStringLiteral("[X]") : QStringLiteral("[ ]");
}

QString freeTextAnswerText(const DocumentAnswers& answers, const QString& fieldId) {
  const QVariant answer = answers.value(fieldId);
  if (answer.typeId() != QMetaType::QString) return QStringLiteral("-");
  const QString text = trimText(answer.toString());
  return text.isEmpty() ? QStringLiteral("-") : text;
}

QString signoffPlaceAndDate(const QString& place, const QDate& signedOn) {
  QStringList parts;
  const QString trimmed = trimText(pdfDashes(place));
  if (!trimmed.isEmpty()) parts << trimmed;
  // An invalid date is left out together with its separator, so the place then stands alone
  // without a comma.
  if (signedOn.isValid()) parts << signedOn.toString(QStringLiteral("dd.MM.yyyy"));
  return parts.join(QStringLiteral(", "));
}

}  // namespace tolvane::questionnaires
