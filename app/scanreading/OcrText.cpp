/*
 * Turns the host's untyped answer into OcrLine and OcrResult values. ocrResultFromAnswer unpacks
 * the list and hands each entry to ocrLineFromMap, so a bad entry costs at most its own line.
 */
#include "scanreading/OcrText.h"

#include <QStringList>

namespace tolvane::scanreading {

namespace {

double numberOf(const QVariant& v) {
  bool ok = false;
  const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
  return ok ? d : 0;
}

}  // namespace

QString OcrResult::text() const {
  QStringList out;
  for (const OcrLine& l : lines) out << l.text;
  return out.join(u'\n');
}

OcrLine ocrLineFromMap(const QVariantMap& map) {
  OcrLine line;
  line.text = map.value(QStringLiteral("text")).toString();
  line.left = numberOf(map.value(QStringLiteral("left")));
  line.top = numberOf(map.value(QStringLiteral("top")));
  line.width = numberOf(map.value(QStringLiteral("width")));
  line.height = numberOf(map.value(QStringLiteral("height")));
  const QVariant confidence = map.value(QStringLiteral("confidence"));
  // Text that is given but can't be read as a number sets the confidence to 0, which differs from
  // leaving it unset.
  if (confidence.isValid() && !confidence.isNull()) line.confidence = numberOf(confidence);
  return line;
}

OcrResult ocrResultFromAnswer(const QVariant& answer) {
  OcrResult result;
  const QVariant lines = answer.toMap().value(QStringLiteral("lines"));
  if (lines.typeId() != QMetaType::QVariantList) return result;
  for (const QVariant& entry : lines.toList()) {
    OcrLine line = ocrLineFromMap(entry.toMap());
    // Trimming serves the test only; a kept line keeps its outer blanks.
    if (!line.text.trimmed().isEmpty()) result.lines << std::move(line);
  }
  return result;
}

}  // namespace tolvane::scanreading
