/*
 * Sets owner-only modes by an explicit chmod or fchmod instead of relying on the mode given at
 * creation. New files are changed through their open descriptor, folders and existing files by
 * name. The functions share no state and report failure as false or std::runtime_error, except
 * makePrivateFile, which reports nothing.
 */
#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace tolvane::backend {

bool makePrivateDir(const QString& path, const QString& privateFrom) {
  if (!QDir().mkpath(path)) return false;
  const QString stop = privateFrom.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(privateFrom).absoluteFilePath());
  QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Each folder is changed before the stop test: for /d/a/b with privateFrom /d, b, a and then /d
  // itself become 0700. The added slash keeps /d2 from counting as below /d; a path outside
  // privateFrom changes alone.
  while (true) {
    if (::chmod(QFile::encodeName(dir).constData(), 0700) != 0) return false;
    if (stop.isEmpty() || dir == stop || !dir.startsWith(stop + QLatin1Char('/'))) break;
    dir = QFileInfo(dir).absolutePath();
  }
  return true;
}

void makePrivateFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is left alone.
  if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(name.constData(), 0600);
}

void createPrivateFile(const QString& path) {
  // Without O_TRUNC an existing file keeps its content, though its mode is still reset; O_NOFOLLOW
  // makes a symbolic link at the name fail.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path.toStdString());
  // The umask may have taken bits the mode asked for; set it as meant.
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot protect " + path.toStdString());
}

bool createPrivateFileWith(const QString& path, const QByteArray& content) {
  // Written whole into a file of its own beside the target, then linked
  // under the target's name, which fails when that name exists.
  QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::runtime_error("cannot create a file beside " + path.toStdString());
  bool written = ::fchmod(fd, 0600) == 0;
  // write may take fewer bytes than offered, so the loop goes on from what is done; empty content
  // skips it.
  for (qsizetype done = 0; written && done < content.size();) {
    const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
    if (n <= 0) written = false;
    else done += n;
  }
  // Flushed before linking, so that the name never appears ahead of its content.
  written = written && ::fsync(fd) == 0;
  ::close(fd);
  const int linked = written ? ::link(temp.constData(), QFile::encodeName(path).constData()) : -1;
  // Kept now, because unlink may overwrite errno.
  const int linkError = errno;
  ::unlink(temp.constData());
  if (!written) throw std::runtime_error("cannot write " + path.toStdString());
  if (linked == 0) return true;
  if (linkError == EEXIST) return false;
  throw std::runtime_error("cannot create " + path.toStdString());
}

bool makePrivate(int fd) { return fd >= 0 && ::fchmod(fd, 0600) == 0; }

}  // namespace tolvane::backend
