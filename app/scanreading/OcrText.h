#pragma once
// What text recognition returns for one image: its lines in reading order
// (rows top to bottom, each left to right), each with its box as fractions
// of the image's width and height from the top left corner.

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tolvane::scanreading {

struct OcrLine {
  QString text;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  std::optional<double> confidence;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  double centre() const { return top + height / 2; }
  bool operator==(const OcrLine&) const = default;
};

struct OcrResult {
  QList<OcrLine> lines;
  bool isEmpty() const { return lines.isEmpty(); }
  QString text() const;  // the lines joined by line breaks
  bool operator==(const OcrResult&) const = default;
};

// One entry of the host's answer: numbers or numeric text (missing or
// unreadable → 0), the confidence only when given and not null.
OcrLine ocrLineFromMap(const QVariantMap& map);
// The answer's `lines` list, blank lines dropped; empty without a list.
OcrResult ocrResultFromAnswer(const QVariant& answer);

}  // namespace tolvane::scanreading
