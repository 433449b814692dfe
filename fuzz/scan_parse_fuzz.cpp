// Recognised lines as a camera or a scanner may bring them: the prescription
// text parser answers every page, its score is never negative and its
// plausible flag agrees with the score. Each input line is "left top width
// height|text"; lines without the numbers are placed one under the other.
#include "scanreading/PrescriptionTextParser.h"

#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QString text = QString::fromUtf8(fuzz::bytes(data, size));
  scanreading::OcrResult page;
  double top = 0;
  for (const QString& raw : text.split(u'\n')) {
    scanreading::OcrLine line{raw, 0.05, top, 0.5, 0.02, std::nullopt};
    const qsizetype bar = raw.indexOf(u'|');
    if (bar > 0) {
      const QStringList numbers = raw.left(bar).split(u' ', Qt::SkipEmptyParts);
      if (numbers.size() == 4) {
        line = {raw.mid(bar + 1), numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(),
                numbers[3].toDouble(), std::nullopt};
      }
    }
    page.lines << line;
    top += 0.03;
  }
  const scanreading::PrescriptionOcrResult result =
      scanreading::parsePrescriptionOcr(page, QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
  if (result.score < 0 || result.plausible != (result.score >= scanreading::kPlausibleScore)) {
    std::fprintf(stderr, "score %d and plausible %d disagree\n", result.score, int(result.plausible));
    std::abort();
  }
  return 0;
}
