#include "ui/theme/Fonts.h"

#include "core/Log.h"
#include "ui/theme/Assets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::ui {

namespace {

// A WOFF2 file is compressed: FreeType unpacks the whole font each time it
// opens it, when it is added and again at its first use. For the two icon
// fonts (4 and 5 MB) that was most of a start's time beyond a plain Qt
// window. The unpacked font is kept in the cache folder, named after the
// file with its size and change time (a changed asset gets a new copy), and
// added from there. Without a copy the file itself is added, as before, and
// the copy is made on a worker thread for the next start (making it here
// would cost the first start more than it saves).
QString unpackedCopyPath(const QFileInfo& source) {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (cache.isEmpty()) return {};
  return QDir(cache).filePath(QStringLiteral("fonts/%1-%2-%3.ttf")
                                  .arg(source.completeBaseName())
                                  .arg(source.size())
                                  .arg(source.lastModified().toMSecsSinceEpoch()));
}

// The font's tables as one uncompressed font file, written atomically.
bool unpackFont(const QString& source, const QString& target) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  bool written = false;
  FT_Face face = nullptr;
  if (FT_New_Face(library, QFile::encodeName(source).constData(), 0, &face) == 0) {
    FT_ULong length = 0;
    // Tag 0: the whole font rather than one table.
    if (FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) == 0 && length > 12) {
      std::vector<FT_Byte> bytes(length);
      if (FT_Load_Sfnt_Table(face, 0, 0, bytes.data(), &length) == 0) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        QSaveFile file(target);
        // Written in small pieces: the kernel keeps a file written in one
        // piece in the page cache in pages of up to 2 MB, and a process that
        // maps the file and touches one byte of such a page has all of it
        // mapped: 2 MB of an icon font resident for the few glyphs a screen
        // draws. Pages the size of a piece are mapped only around the bytes
        // read.
        constexpr qint64 kPiece = 64 * 1024;
        written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        for (qint64 at = 0; written && at < qint64(length); at += kPiece) {
          const qint64 piece = std::min(kPiece, qint64(length) - at);
          written = file.write(reinterpret_cast<const char*>(bytes.data()) + at, piece) == piece;
        }
        written = written && file.commit();
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return written;
}

// The copies the fonts of `paths` lack, made side by side before any face is
// added: a first start has none, and made one after the other on the UI
// thread they were most of that start's extra time (the two icon fonts
// alone about a hundred milliseconds). The largest go first, each worker
// takes the next file; the faces are added afterwards in their order, from
// the copies, as on every later start.
void makeMissingCopies(const QStringList& paths) {
  struct Missing {
    QString source, copy;
    qint64 size = 0;
  };
  std::vector<Missing> missing;
  for (const QString& path : paths) {
    const QFileInfo source(path);
    if (source.suffix().compare(QLatin1String("woff2"), Qt::CaseInsensitive) != 0) continue;
    const QString copy = unpackedCopyPath(source);
    if (!copy.isEmpty() && !QFileInfo::exists(copy)) missing.push_back({path, copy, source.size()});
  }
  if (missing.size() < 2) return;  // one copy is made where it is added
  std::sort(missing.begin(), missing.end(), [](const Missing& a, const Missing& b) { return a.size > b.size; });
  QDir().mkpath(QFileInfo(missing.front().copy).absolutePath());
  std::atomic<std::size_t> next{0};
  const std::size_t workers =
      std::min<std::size_t>(missing.size(), std::max(1, QThread::idealThreadCount()));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&missing, &next] {
      for (std::size_t i = next++; i < missing.size(); i = next++) (void)unpackFont(missing[i].source, missing[i].copy);
    });
  }
  for (std::thread& t : threads) t.join();
}

// Each thread that draws text opens a FreeType face of its own, and a face
// opened on a file maps the file anew: the icon fonts were mapped three
// times (the UI thread and the threads that paint the calendar's columns),
// each mapping with the same pages resident, 14 MB of the program's
// resident size. Added from one mapping of the file, kept for the process,
// every thread's face reads the same pages. -1 when the file is not a font.
int addMappedFont(const QString& path) {
  // The files stay open and mapped to the end of the process: the font
  // database and its faces read the mapping itself (raw data, no copy).
  static std::mutex mutex;
  static auto* kept = new std::vector<std::unique_ptr<QFile>>;
  auto file = std::make_unique<QFile>(path);
  uchar* bytes = file->open(QIODevice::ReadOnly) && file->size() > 0 ? file->map(0, file->size()) : nullptr;
  if (!bytes) return QFontDatabase::addApplicationFont(path);
  // A face reads a few pages of its file here and there (the tables' heads,
  // the glyphs drawn): read from the disk, the kernel reads each of them
  // alone rather than the pages ahead of it, which it would keep mapped.
  ::madvise(bytes, size_t(file->size()), MADV_RANDOM);
  const int id = QFontDatabase::addApplicationFontFromData(
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(file->size())));
  // A file that is not a font is not held by the database.
  if (id < 0) return id;
  std::lock_guard lock(mutex);
  kept->push_back(std::move(file));
  return id;
}

}  // namespace

QThreadPool& fontUnpacking() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    // A copy still being made when the application object goes is finished
    // first: the process's globals must not end under the writing thread.
    qAddPostRoutine([] { fontUnpacking().waitForDone(); });
    return p;
  }();
  return *pool;
}

int addFontFile(const QString& path) {
  const QFileInfo source(path);
  if (source.suffix().compare(QLatin1String("woff2"), Qt::CaseInsensitive) == 0) {
    const QString copy = unpackedCopyPath(source);
    if (!copy.isEmpty()) {
      if (QFileInfo::exists(copy)) {
        const int id = addMappedFont(copy);
        if (id >= 0) return id;
        // An unreadable copy is made again.
        QFile::remove(copy);
      }
      // Made now rather than beside the start: a packed face added directly
      // is matched by other weights than its unpacked copy, so the first
      // start would draw headings from another face than every later one.
      if (unpackFont(path, copy)) {
        const int id = addMappedFont(copy);
        if (id >= 0) return id;
      }
    }
  }
  return QFontDatabase::addApplicationFont(path);
}

namespace {
// "montserrat-latin-ext-500-normal.woff2" → "Montserrat"; other names: "".
QString familyFromFileName(const QString& file) {
  const int cut = int(file.indexOf(QStringLiteral("-latin")));
  if (cut <= 0) return {};
  QStringList words = file.left(cut).split(QLatin1Char('-'), Qt::SkipEmptyParts);
  for (QString& w : words) w[0] = w[0].toUpper();
  return words.join(QLatin1Char(' '));
}
}  // namespace

QStringList applicationFontFiles(const QStringList& names) {
  static const QString extended = QStringLiteral("-latin-ext-");
  QStringList chosen;
  for (const QString& name : names) {
    if (name.contains(extended)) {
      QString basic = name;
      basic.replace(extended, QStringLiteral("-latin-"));
      if (names.contains(basic)) continue;
    }
    chosen << name;
  }
  return chosen;
}

namespace {

struct AddedFonts {
  QStringList families;
  // (the family the theme asks for, the family the file holds)
  QList<std::pair<QString, QString>> substitutions;
};

// May run on a thread of its own: the font database guards itself, the
// substitution table does not, so the substitutions are only collected here.
AddedFonts addApplicationFonts() {
  AddedFonts added;
  QSet<QString> found;
  const QDir dir(assetPath(QStringLiteral("fonts")));
  const QStringList files =
      dir.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.woff"), QStringLiteral("*.ttf"),
                     QStringLiteral("*.otf")},
                    QDir::Files, QDir::Name);
  if (files.isEmpty()) {
    logf(QStringLiteral("⚠️ Schriften fehlen in %1 (scripts/install-deps installiert sie)"), dir.path());
  }
  const QStringList chosen = applicationFontFiles(files);
  QStringList paths;
  for (const QString& file : chosen) paths << dir.filePath(file);
  makeMissingCopies(paths);
  for (const QString& file : chosen) {
    const int id = addFontFile(dir.filePath(file));
    if (id < 0) {
      logf(QStringLiteral("⚠️ Schrift nicht ladbar: %1"), file);
      continue;
    }
    // The static files of a variable font may name their family after its
    // default instance ("Montserrat Thin", "Newsreader 16pt 16pt"): the
    // file's own name says which family the theme asks for.
    const QString wanted = familyFromFileName(file);
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      found.insert(family);
      if (!wanted.isEmpty() && family != wanted) added.substitutions.append({wanted, family});
    }
  }
  added.families = QStringList(found.begin(), found.end());
  added.families.sort();
  return added;
}

// The one loading of the process: begun on its own thread or, without that,
// by the first caller, whom every later caller waits for.
std::shared_future<AddedFonts> fontLoading(bool beside) {
  static std::mutex mutex;
  static std::shared_future<AddedFonts> loading;
  std::lock_guard lock(mutex);
  if (!loading.valid()) {
    if (beside) {
      loading = std::async(std::launch::async, &addApplicationFonts).share();
    } else {
      std::promise<AddedFonts> here;
      loading = here.get_future().share();
      here.set_value(addApplicationFonts());
    }
  }
  return loading;
}

}  // namespace

void startLoadingApplicationFonts() { (void)fontLoading(true); }

QStringList loadApplicationFonts() {
  const AddedFonts& added = fontLoading(false).get();
  // Entered by the first caller, on the UI thread, before any text is drawn.
  static std::once_flag substituted;
  std::call_once(substituted, [&added] {
    for (const auto& [wanted, family] : added.substitutions)
      if (!QFont::substitutes(wanted).contains(family)) QFont::insertSubstitution(wanted, family);
  });
  return added.families;
}

}  // namespace tolvane::ui
