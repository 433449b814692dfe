/*
 * Turns the bytes of an encoded image into text lines with relative boxes. `handle` checks the
 * method and the arguments on the caller's thread; `recognizeJob` then runs on a pool thread and
 * leaves the work to `recognizeText`. There the engine is set up before the image is decoded, so a
 * system without language data is answered without that cost. Tesseract's result is walked word by
 * word: the words of a line give its box, and the finished lines are put into reading order last.
 * Jobs share the table of library functions and the table of language codes, both only read once
 * built; engine and image belong to one job.
 */
#include "TextRecognition.h"

#include "DeviceChannels.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QVariantList>
#include <QtConcurrent>

// Declarations only: the library itself is opened at the first recognition.
#include <tesseract/capi.h>
// The library's file name (its installed major version), from the build.
#include "TesseractLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tolvane::devices {

namespace {

const QString kRecognize = QStringLiteral("recognize");
const QString kImageKey = QStringLiteral("image");
const QString kLanguagesKey = QStringLiteral("languages");
const QString kDefaultLanguage = QStringLiteral("de-DE");

// Tesseract names its language data with three-letter codes.
const QHash<QString, QString>& tesseractCodes() {
  // Built at the first call and only read afterwards, so the pool's threads use it without a lock.
  // Keys are lower case and `constFind` is exact: the tag has to be lowered before the lookup.
  static const QHash<QString, QString> codes{
      {QStringLiteral("de"), QStringLiteral("deu")}, {QStringLiteral("en"), QStringLiteral("eng")},
      {QStringLiteral("fr"), QStringLiteral("fra")}, {QStringLiteral("it"), QStringLiteral("ita")},
      {QStringLiteral("es"), QStringLiteral("spa")}, {QStringLiteral("nl"), QStringLiteral("nld")},
      {QStringLiteral("pl"), QStringLiteral("pol")}, {QStringLiteral("tr"), QStringLiteral("tur")},
      {QStringLiteral("pt"), QStringLiteral("por")}, {QStringLiteral("cs"), QStringLiteral("ces")},
      {QStringLiteral("da"), QStringLiteral("dan")}, {QStringLiteral("sv"), QStringLiteral("swe")},
      {QStringLiteral("nb"), QStringLiteral("nor")}, {QStringLiteral("no"), QStringLiteral("nor")},
      {QStringLiteral("fi"), QStringLiteral("fin")}, {QStringLiteral("hu"), QStringLiteral("hun")},
      {QStringLiteral("ru"), QStringLiteral("rus")}, {QStringLiteral("uk"), QStringLiteral("ukr")},
      {QStringLiteral("el"), QStringLiteral("ell")}, {QStringLiteral("ro"), QStringLiteral("ron")},
      {QStringLiteral("hr"), QStringLiteral("hrv")}, {QStringLiteral("sk"), QStringLiteral("slk")},
      {QStringLiteral("sl"), QStringLiteral("slv")}, {QStringLiteral("bg"), QStringLiteral("bul")},
      {QStringLiteral("sr"), QStringLiteral("srp")}, {QStringLiteral("ar"), QStringLiteral("ara")},
      {QStringLiteral("fa"), QStringLiteral("fas")}, {QStringLiteral("he"), QStringLiteral("heb")},
      {QStringLiteral("sq"), QStringLiteral("sqi")}, {QStringLiteral("lt"), QStringLiteral("lit")},
      {QStringLiteral("lv"), QStringLiteral("lav")}, {QStringLiteral("et"), QStringLiteral("est")},
  };
  return codes;
}

// Tesseract, and with it Leptonica, libarchive, libcurl and OpenMP (about
// forty libraries), is opened at the first recognition instead of at every
// start of the program: the dynamic loader spent about 16 ms of each start
// on them before `main`, for a feature most sessions never use.
struct TesseractLibrary {
  // `decltype` only takes the type of the declared function and does not use the function itself,
  // so these fields make no link-time reference to the library.
  decltype(&TessBaseAPICreate) create = nullptr;
  decltype(&TessBaseAPIDelete) destroy = nullptr;
  decltype(&TessBaseAPIInit2) init = nullptr;
  decltype(&TessBaseAPISetImage) setImage = nullptr;
  decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
  decltype(&TessBaseAPIRecognize) recognize = nullptr;
  decltype(&TessBaseAPIGetIterator) iterator = nullptr;
  decltype(&TessBaseAPIEnd) end = nullptr;
  decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
  decltype(&TessResultIteratorGetPageIterator) pageIterator = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
  decltype(&TessResultIteratorNext) next = nullptr;
  decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
  decltype(&TessPageIteratorIsAtBeginningOf) isAtBeginningOf = nullptr;
  decltype(&TessDeleteText) deleteText = nullptr;
  // OpenMP's, from the run-time library Tesseract was built with (none
  // when it was built without).
  void (*setMaxActiveLevels)(int) = nullptr;

  // Has to be true before any of these pointers is called, as the calls themselves do not check.
  // `setMaxActiveLevels` is left out because a library without OpenMP is still complete.
  bool usable() const {
    return create && destroy && init && setImage && setSourceResolution && recognize && iterator && end &&
           deleteIterator && pageIterator && text && next && boundingBox && isAtBeginningOf && deleteText;
  }
};

// `dlsym` gives null for a missing name, which leaves the field null for `usable` to notice. The
// cast takes its type from the field, but nothing compares it with the name given as text: a name
// paired with the wrong field still compiles.
template <class F>
void resolve(void* library, const char* name, F& into) {
  into = reinterpret_cast<F>(dlsym(library, name));
}

// Opened once, on the first job's thread; kept open until the process ends.
// Without the library (or with one lacking a function) nothing is usable,
// which a job answers as recognition that is not installed.
const TesseractLibrary& tesseractLibrary() {
  // The initialisation of a local static runs once; jobs that arrive meanwhile wait for it and
  // then see the finished table.
  static const TesseractLibrary library = [] {
    TesseractLibrary l;
    // `RTLD_NOW` binds the functions while loading, so an unresolved one fails here and not in the
    // middle of a recognition. `RTLD_LOCAL` keeps the library's symbols out of the lookups of
    // libraries loaded later.
    void* handle = dlopen(TOLVANE_TESSERACT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // The empty table is kept like a filled one: a library installed later is found only after a
    // restart of the program.
    if (!handle) return l;
    resolve(handle, "TessBaseAPICreate", l.create);
    resolve(handle, "TessBaseAPIDelete", l.destroy);
    resolve(handle, "TessBaseAPIInit2", l.init);
    resolve(handle, "TessBaseAPISetImage", l.setImage);
    resolve(handle, "TessBaseAPISetSourceResolution", l.setSourceResolution);
    resolve(handle, "TessBaseAPIRecognize", l.recognize);
    resolve(handle, "TessBaseAPIGetIterator", l.iterator);
    resolve(handle, "TessBaseAPIEnd", l.end);
    resolve(handle, "TessResultIteratorDelete", l.deleteIterator);
    resolve(handle, "TessResultIteratorGetPageIterator", l.pageIterator);
    resolve(handle, "TessResultIteratorGetUTF8Text", l.text);
    resolve(handle, "TessResultIteratorNext", l.next);
    resolve(handle, "TessPageIteratorBoundingBox", l.boundingBox);
    resolve(handle, "TessPageIteratorIsAtBeginningOf", l.isAtBeginningOf);
    resolve(handle, "TessDeleteText", l.deleteText);
    // A lookup through a handle also searches the libraries that one depends on, which is how
    // OpenMP's function is found by way of Tesseract's handle.
    resolve(handle, "omp_set_max_active_levels", l.setMaxActiveLevels);
    return l;
  }();
  return library;
}

// `unique_ptr` calls its deleter only for a pointer that is not null, so `destroy` is not reached
// when no engine was created.
struct EngineDeleter {
  void operator()(TessBaseAPI* engine) const { tesseractLibrary().destroy(engine); }
};
using Engine = std::unique_ptr<TessBaseAPI, EngineDeleter>;

struct IteratorDeleter {
  void operator()(TessResultIterator* it) const { tesseractLibrary().deleteIterator(it); }
};

// A Tesseract instance set up for the first candidate whose language data
// is installed, then for the user's languages.
Engine createEngine(const TesseractLibrary& tess, const QStringList& tags) {
  QStringList candidates = engineCandidates(tags);
  // The request's languages come first, the system's are the fallback: for "de-DE" the order is
  // "de-DE", "de", then the system's list.
  candidates += QLocale::system().uiLanguages();
  for (const QString& candidate : candidates) {
    const auto language = tesseractLanguage(candidate);
    // Skips what has no language data name, such as the system language "C", whose single letter
    // is no well-formed tag.
    if (!language) continue;
    Engine engine(tess.create());
    // Zero means success. The null path lets Tesseract look in its default data directory. An
    // engine whose set-up fails is destroyed at the end of this pass, and the next candidate gets
    // a new one.
    if (engine && tess.init(engine.get(), nullptr, language->toLatin1().constData(), tesseract::OEM_LSTM_ONLY) == 0)
      return engine;
  }
  return nullptr;
}

// The image upright (EXIF orientation applied), scaled to fit, as 8-bit
// grey or RGB; null when it cannot be read.
QImage decodeImage(const QByteArray& bytes, int maxDimension) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Has to be set before `read`. The turn can swap width and height, and the size limit and the
  // line boxes both refer to the upright image.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  const QSize size = recognitionSize(image.size(), maxDimension);
  // `size` already has the image's proportions, rounded; keeping the ratio here could round a side
  // a second time.
  if (size != image.size()) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // `recognizeText` derives the bytes per pixel from these two formats, so a further format needs
  // a change there too.
  return image.convertToFormat(image.allGray() ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
}

ChannelReply failed(const QString& why) { return ChannelReply::error(ocr::kFailed, ocr::kFailedPrefix + why); }

// Takes over `text`: it is copied first and then given back to the library that allocated it. Null
// gives an empty text. The newlines Tesseract puts after a text line are cut off.
QString takeText(const TesseractLibrary& tess, char* text) {
  QString result = QString::fromUtf8(text ? text : "");
  if (text) tess.deleteText(text);
  while (result.endsWith(QLatin1Char('\n'))) result.chop(1);
  return result;
}

// No exception leaves the job: each one becomes an `ocr::kFailed` reply, so the caller gets an
// answer in that case too.
ChannelReply recognizeJob(const RecognizeRequest& request, int maxDimension) {
  // The pool runs the jobs in parallel already: Tesseract's own OpenMP
  // threads on top of it (it asks for a fixed number per region) wait
  // actively and starve each other (two jobs at once took twenty times as
  // long), so no region of Tesseract's runs in parallel.
  try {
    const TesseractLibrary& tess = tesseractLibrary();
    // The pointer is null without OpenMP and also when the library could not be opened;
    // `recognizeText` answers the latter.
    if (tess.setMaxActiveLevels) tess.setMaxActiveLevels(0);
    return recognizeText(request, maxDimension);
  } catch (const std::exception& e) {
    return failed(QString::fromUtf8(e.what()));
  } catch (...) {
    return failed(QStringLiteral("unbekannter Fehler"));
  }
}

}  // namespace

std::optional<RecognizeRequest> parseRecognizeArguments(const ChannelCall& call) {
  auto image = call.bytes(kImageKey);
  if (!image || image->isEmpty()) return std::nullopt;
  RecognizeRequest request{*image, {}};
  for (const QVariant& entry : call.list(kLanguagesKey).value_or(QVariantList{})) {
    // Tests the stored type instead of converting, since a number would otherwise turn into a
    // text. From ["", 5] the empty text stays and 5 is dropped; the list is then not empty, and
    // the default below is not added.
    if (entry.metaType().id() == QMetaType::QString) request.languages.append(entry.toString());
  }
  if (request.languages.isEmpty()) request.languages.append(kDefaultLanguage);
  return request;
}

// "de-AT-1996" gives "de-AT-1996" and "de", without the step "de-AT" between them. Duplicates are
// kept.
QStringList engineCandidates(const QStringList& tags) {
  QStringList candidates;
  for (const QString& tag : tags) {
    candidates.append(tag);
    const qsizetype dash = tag.indexOf(QLatin1Char('-'));
    if (dash >= 0) candidates.append(tag.left(dash));
  }
  return candidates;
}

std::optional<QString> tesseractLanguage(const QString& tag) {
  // Subtags are separated by "-" only, so "de_DE" does not match.
  static const QRegularExpression wellFormed(QStringLiteral("^([A-Za-z]{2,3})(-[A-Za-z0-9]{1,8})*$"));
  const auto match = wellFormed.match(tag);
  if (!match.hasMatch()) return std::nullopt;
  const QString primary = match.captured(1).toLower();
  // Passed on without a look at the table: "DEU-DE" gives "deu". Whether data of that name is
  // installed shows only when the engine is set up.
  if (primary.size() == 3) return primary;  // already a three-letter code
  auto it = tesseractCodes().constFind(primary);
  if (it == tesseractCodes().constEnd()) return std::nullopt;
  return *it;
}

QSize recognitionSize(QSize size, int maxDimension) {
  const int larger = std::max(size.width(), size.height());
  if (maxDimension == 0 || larger <= maxDimension) return size;
  // 12000 x 3000 with a limit of 10000 gives 10000 x 2500. At 30000 x 1 the short side would round
  // to 0, and the lower bound keeps it at 1.
  const double scale = double(maxDimension) / double(larger);
  auto side = [scale](int length) { return std::max(1, int(std::lround(double(length) * scale))); };
  return {side(size.width()), side(size.height())};
}

std::optional<RecognizedLine> lineFromWords(const QString& text, const QList<QRect>& words, QSize image) {
  // The second test also keeps the divisions below from dividing by zero.
  if (words.isEmpty() || image.isEmpty()) return std::nullopt;
  double minX = words.first().x();
  double minY = words.first().y();
  double maxRight = minX + words.first().width();
  double maxBottom = minY + words.first().height();
  // The right edge is x plus width, since `QRect::right()` is one less. Words (100, 50, 200 x 40)
  // and (320, 48, 80 x 44) in an image of 1000 x 500 span 100 to 400 and 48 to 92: left 0.1, top
  // 0.096, width 0.3, height 0.088.
  for (const QRect& word : words) {
    minX = std::min(minX, double(word.x()));
    minY = std::min(minY, double(word.y()));
    maxRight = std::max(maxRight, double(word.x()) + word.width());
    maxBottom = std::max(maxBottom, double(word.y()) + word.height());
  }
  const double w = image.width();
  const double h = image.height();
  return RecognizedLine{text, minX / w, minY / h, (maxRight - minX) / w, (maxBottom - minY) / h};
}

QList<RecognizedLine> orderLines(QList<RecognizedLine> lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const RecognizedLine& a, const RecognizedLine& b) { return a.top < b.top; });
  struct Row {
    double top;
    double height;
    QList<RecognizedLine> lines;
  };
  QList<Row> rows;
  for (RecognizedLine& line : lines) {
    if (!rows.isEmpty()) {
      // The lines come sorted by top, so comparing with the last row is enough.
      Row& row = rows.last();
      // A row keeps the top and height of its first line, so slightly slanted text cannot pull it
      // downwards. With heights of 0.02 and tops of 0.100, 0.108 and 0.112, the second line joins
      // (0.008 is below 0.01) and the third starts a new row, although it is close to the second.
      if (0.5 * std::min(row.height, line.height) > std::abs(line.top - row.top)) {
        row.lines.append(std::move(line));
        continue;
      }
    }
    // Top and height are copied before the line itself is moved into the row.
    rows.append(Row{line.top, line.height, {}});
    rows.last().lines.append(std::move(line));
  }
  QList<RecognizedLine> ordered;
  ordered.reserve(lines.size());
  for (Row& row : rows) {
    std::stable_sort(row.lines.begin(), row.lines.end(),
                     [](const RecognizedLine& a, const RecognizedLine& b) { return a.left < b.left; });
    ordered.append(row.lines);
  }
  return ordered;
}

QVariantMap recognitionResult(const QList<RecognizedLine>& lines) {
  QVariantList list;
  list.reserve(lines.size());
  for (const RecognizedLine& line : lines) {
    list.append(QVariantMap{{QStringLiteral("text"), line.text},
                            {QStringLiteral("left"), line.left},
                            {QStringLiteral("top"), line.top},
                            {QStringLiteral("width"), line.width},
                            {QStringLiteral("height"), line.height},
                            {QStringLiteral("confidence"), QVariant()}});
  }
  return {{QStringLiteral("lines"), list}};
}

ChannelReply recognizeText(const RecognizeRequest& request, int maxDimension) {
  const TesseractLibrary& tess = tesseractLibrary();
  if (!tess.usable()) return ChannelReply::error(ocr::kUnavailable, ocr::kUnavailableText);
  Engine engine = createEngine(tess, request.languages);
  if (!engine) return ChannelReply::error(ocr::kUnavailable, ocr::kUnavailableText);
  const QImage image = decodeImage(request.image, maxDimension);
  if (image.isNull()) return ChannelReply::error(ocr::kInvalidImage, ocr::kUnreadableImage);

  const int bytesPerPixel = image.format() == QImage::Format_Grayscale8 ? 1 : 3;
  // The line length is passed on because `QImage` pads its lines to four bytes: 101 RGB pixels
  // take 303 bytes but occupy 304.
  tess.setImage(engine.get(), image.constBits(), image.width(), image.height(), bytesPerPixel,
                int(image.bytesPerLine()));
  // A resolution the image does not state: Tesseract's estimate then only
  // produces a warning.
  const int dpi = int(std::lround(image.dotsPerMeterX() * 0.0254));
  // An inch is 0.0254 metres: 11811 dots per metre give 300 dpi. Values outside 70 to 2400, 0
  // included, are replaced by 300.
  tess.setSourceResolution(engine.get(), dpi >= 70 && dpi <= 2400 ? dpi : 300);
  if (tess.recognize(engine.get(), nullptr) != 0) return failed(QStringLiteral("Die Erkennung ist abgebrochen."));

  QList<RecognizedLine> lines;
  std::unique_ptr<TessResultIterator, IteratorDeleter> it(tess.iterator(engine.get()));
  // Without an iterator the reply is still a success, with an empty list of lines.
  if (it) {
    // A view of `it` at the same position: it moves along with `next` and is not deleted
    // separately.
    TessPageIterator* page = tess.pageIterator(it.get());
    // The box of the word at the iterator; none where it stands on no word
    // (Tesseract answers a box only for a word that is there).
    auto wordBox = [&tess, page]() -> std::optional<QRect> {
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!tess.boundingBox(page, tesseract::RIL_WORD, &left, &top, &right, &bottom)) return std::nullopt;
      return QRect(left, top, right - left, bottom - top);
    };
    // On a page without text the iterator stands on no word, and the loop is not entered.
    bool more = wordBox().has_value();
    while (more) {
      // Read while the iterator is still on the line's first word; after the inner loop it stands
      // on the next line.
      const QString text = takeText(tess, tess.text(it.get(), tesseract::RIL_TEXTLINE));
      QList<QRect> words;
      do {
        if (const auto box = wordBox()) words.append(*box);
        more = tess.next(it.get(), tesseract::RIL_WORD);
      } while (more && !tess.isAtBeginningOf(page, tesseract::RIL_TEXTLINE));
      // The iterator has already moved on, so skipping here cannot repeat the line. `continue`
      // goes on to the test of `more`, which is false after the page's last word.
      if (text.isEmpty()) continue;
      if (auto line = lineFromWords(text, words, image.size())) lines.append(std::move(*line));
    }
  }
  tess.end(engine.get());
  return ChannelReply::success(recognitionResult(orderLines(std::move(lines))));
}

TextRecognition::TextRecognition() : pool_(std::make_unique<QThreadPool>()) {
  // At least one thread, whatever the system reports: a pool without threads would leave jobs
  // waiting in the queue.
  pool_->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

// Waits without a time limit, for queued jobs as well as running ones, so closing can take as long
// as the recognitions still due.
TextRecognition::~TextRecognition() { pool_->waitForDone(); }

QCoro::Task<ChannelReply> TextRecognition::handle(const ChannelCall& call) {
  if (call.method != kRecognize) return answerNow(ChannelReply::notImplemented());
  auto request = parseRecognizeArguments(call);
  if (!request) return answerNow(ChannelReply::error(ocr::kInvalidImage, ocr::kNoImage));
  // The job owns its request, because `call` is only a reference and need not outlive this
  // function. It does not capture `this` either.
  return awaitReply(QtConcurrent::run(pool_.get(), [job = std::move(*request)] {
    return recognizeJob(job, ocr::kMaxImageDimension);
  }));
}

}  // namespace tolvane::devices
