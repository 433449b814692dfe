#include "examinations/recording/ExaminationRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::examinations {

RecordingFormat recordingFormat() { return RecordingFormat{}; }

std::optional<QString> createRecordingFile(const QString& folder, qint64 nowMs, const QString& extension) {
  // A taken name moves on to the next number rather than gaining a suffix:
  // the sign-out clean-up knows recordings by "examination_<digits>.<ext>".
  for (qint64 n = 0; n < 1000; ++n) {
    const QString name = QStringLiteral("examination_") + QString::number(nowMs + n) + QLatin1Char('.') + extension;
    const QString path = QDir(folder).filePath(name);
    // O_EXCL: never an existing file, never through a link someone placed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool deleteRecordingFile(const QString& path) {
  if (path.isEmpty()) return true;
  return !QFileInfo::exists(path) || QFile::remove(path);
}

}  // namespace tolvane::examinations
