#pragma once
// On-device text recognition with Tesseract: the lines of printed text in
// an image, in reading order, each with its box as fractions of the
// (upright, possibly scaled) image's width and height.
//
// Arguments are checked on the UI thread and answered there at once when
// unusable; the recognition itself runs on a bounded pool, one Tesseract
// instance per job (an instance must not be shared between threads), and
// every call is answered exactly once.

#include "core/NativeChannels.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;

namespace tolvane::devices {

namespace ocr {
inline const QString kInvalidImage = QStringLiteral("invalid_image");
inline const QString kNoImage = QStringLiteral("Es wurde kein Bild uebergeben.");
inline const QString kUnreadableImage = QStringLiteral("Das Bild konnte nicht gelesen werden.");
inline const QString kUnavailable = QStringLiteral("ocr_unavailable");
inline const QString kUnavailableText = QStringLiteral("Auf diesem System ist keine deutsche Texterkennung installiert.");
inline const QString kFailed = QStringLiteral("ocr_failed");
inline const QString kFailedPrefix = QStringLiteral("Text konnte nicht erkannt werden: ");
// Tesseract has no limit of its own, but its boxes hold 16-bit coordinates
// and a large photo costs seconds per megapixel: 10000 px keeps every A4
// scan at 600 dpi and every phone photo at full size.
inline constexpr int kMaxImageDimension = 10000;
}  // namespace ocr

struct RecognizeRequest {
  QByteArray image;
  QStringList languages;  // at least one
};

// The arguments of `recognize`; none when `image` is missing, no bytes or
// empty. Language entries that are no text are skipped; none gives "de-DE".
std::optional<RecognizeRequest> parseRecognizeArguments(const ChannelCall& call);

// Each tag, then its part before the first "-" (kept as they are, empty
// ones too).
QStringList engineCandidates(const QStringList& tags);

// The name of Tesseract's language data for a language tag ("de-DE" →
// "deu"), by its primary subtag; none for an empty or malformed tag or a
// language without data of that name.
std::optional<QString> tesseractLanguage(const QString& tag);

// The size an image of `size` is recognised at: scaled down so that its
// larger side is `maxDimension` (halves rounded away from zero, at least 1
// pixel), unchanged when it fits or `maxDimension` is 0.
QSize recognitionSize(QSize size, int maxDimension);

struct RecognizedLine {
  QString text;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// The box of a line: the union of its words' rectangles (in pixels) divided
// by the image's width and height; none for a line without words.
std::optional<RecognizedLine> lineFromWords(const QString& text, const QList<QRect>& words, QSize image);

// Reading order: by top, then into rows (a line joins the last row when half
// the smaller of the row's and its own height exceeds the distance of the
// tops), each row by left; both sorts stable.
QList<RecognizedLine> orderLines(QList<RecognizedLine> lines);

// The success value: {lines: [{text, left, top, width, height, confidence: null}]}.
QVariantMap recognitionResult(const QList<RecognizedLine>& lines);

// The recognition of one job (worker thread): the reply for the caller.
ChannelReply recognizeText(const RecognizeRequest& request, int maxDimension = ocr::kMaxImageDimension);

// The channel's handler state: the pool of recognition jobs.
class TextRecognition {
 public:
  TextRecognition();
  ~TextRecognition();  // waits for the running jobs
  TextRecognition(const TextRecognition&) = delete;
  TextRecognition& operator=(const TextRecognition&) = delete;

  QCoro::Task<ChannelReply> handle(const ChannelCall& call);

 private:
  std::unique_ptr<QThreadPool> pool_;
};

}  // namespace tolvane::devices
