#include "shell/ToolkitHooks.h"

#include "core/Log.h"
#include "shell/AppGeneration.h"
#include "shell/ErrorReporting.h"
#include "shell/ErrorSurface.h"
#include "ui/ErrorText.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tolvane::shell {
namespace {

QString demangledSymbol(const QByteArray& mangled) {
  if (mangled.isEmpty()) return QStringLiteral("??");
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
  QString out = status == 0 && readable ? QString::fromUtf8(readable) : QString::fromUtf8(mangled);
  std::free(readable);
  return out;
}

struct Frame {
  QString module;
  QByteArray function;    // mangled; empty when the dynamic symbols do not name it
  qulonglong offset = 0;  // from the function's start, or from the module's when unnamed
};

// "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x2b) [0x7f…]"
// → module "libQt6Core.so.6", function "_ZN7QObject5eventEP6QEvent", offset 43.
Frame parseFrame(const char* symbol) {
  const QByteArray line(symbol);
  const qsizetype open = line.indexOf('(');
  const qsizetype close = open >= 0 ? line.indexOf(')', open) : -1;
  Frame frame;
  frame.module = QFileInfo(QString::fromUtf8(open >= 0 ? line.left(open) : line.left(line.indexOf(' ')))).fileName();
  if (open >= 0 && close > open) {
    const QByteArray inside = line.mid(open + 1, close - open - 1);
    const qsizetype plus = inside.lastIndexOf('+');
    frame.function = plus >= 0 ? inside.left(plus) : inside;
    if (plus >= 0) frame.offset = inside.mid(plus + 1).toULongLong(nullptr, 16);
  }
  return frame;
}

// → "QObject::event(QEvent*) (libQt6Core.so.6:43)".
QString frameText(const Frame& frame) {
  return demangledSymbol(frame.function) + QStringLiteral(" (") +
         (frame.module.isEmpty() ? QStringLiteral("??") : frame.module) + QLatin1Char(':') +
         QString::number(frame.offset) + QLatin1Char(')');
}

// The load bias of the program (the difference between its addresses in
// memory and in its file) when the address lies in the program itself.
std::optional<ElfW(Addr)> programBiasAt(const void* address) {
  struct Search {
    ElfW(Addr) address;
    std::optional<ElfW(Addr)> bias;
  } search{reinterpret_cast<ElfW(Addr)>(address), std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
          if (s->address < start || s->address - start >= segment.p_memsz) continue;
          // The program itself is the list's entry without a name.
          if (!info->dlpi_name || !*info->dlpi_name) s->bias = info->dlpi_addr;
          return 1;
        }
        return 0;
      },
      &search);
  return search.bias;
}

struct Unnamed {
  ElfW(Addr) fileAddress;  // the return address as the file numbers it
  Frame* frame;
};

// Names the frames' functions from a file's full symbol table (.symtab),
// which stays in the file and is never loaded: the program exports no
// symbols (its dynamic symbol tables held about 3.5 MB of the settled
// program's resident size), so backtrace_symbols, which reads only the
// dynamic ones, names none of its functions. Read for the program alone,
// through /proc/self/exe, which is the file that runs even when a build has
// replaced it since (a library's path could name a newer file). A stripped
// file, or one that cannot be read, leaves them unnamed. Called only for a
// report: the file is mapped for the one pass and unmapped again.
void nameFromSymbolTable(const QByteArray& path, std::vector<Unnamed>& unnamed) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  void* mapped = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return;
  const auto* bytes = static_cast<const unsigned char*>(mapped);
  const size_t size = size_t(st.st_size);
  const auto holds = [size](size_t offset, size_t length, size_t alignment) {
    return offset <= size && length <= size - offset && offset % alignment == 0;
  };
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
  constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (holds(0, sizeof(ElfW(Ehdr)), 1) && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
      header->e_ident[EI_CLASS] == kClass && header->e_shentsize == sizeof(ElfW(Shdr)) &&
      holds(header->e_shoff, size_t(header->e_shnum) * sizeof(ElfW(Shdr)), alignof(ElfW(Shdr)))) {
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
    for (ElfW(Half) s = 0; s < header->e_shnum; ++s) {
      const ElfW(Shdr)& table = sections[s];
      if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(ElfW(Sym)) || table.sh_link >= header->e_shnum)
        continue;
      const ElfW(Shdr)& strings = sections[table.sh_link];
      if (!holds(table.sh_offset, table.sh_size, alignof(ElfW(Sym))) || !holds(strings.sh_offset, strings.sh_size, 1))
        continue;
      const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + table.sh_offset);
      const char* names = reinterpret_cast<const char*>(bytes + strings.sh_offset);
      for (size_t i = 0; i < table.sh_size / sizeof(ElfW(Sym)); ++i) {
        const ElfW(Sym)& symbol = symbols[i];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0 ||
            symbol.st_name == 0 || symbol.st_name >= strings.sh_size)
          continue;
        for (Unnamed& u : unnamed) {
          if (!u.frame->function.isEmpty() || u.fileAddress < symbol.st_value ||
              u.fileAddress - symbol.st_value >= symbol.st_size)
            continue;
          const char* name = names + symbol.st_name;
          u.frame->function = QByteArray(name, qsizetype(::strnlen(name, strings.sh_size - symbol.st_name)));
          u.frame->offset = u.fileAddress - symbol.st_value;
        }
      }
    }
  }
  ::munmap(mapped, size);
}

bool isCoreLibrary(const QString& file) {
  const QString name = QFileInfo(file).fileName();
  static const QStringList prefixes{QStringLiteral("libc.so"),   QStringLiteral("libc-"),
                                    QStringLiteral("libstdc++"), QStringLiteral("libgcc_s"),
                                    QStringLiteral("ld-linux"),  QStringLiteral("libQt6")};
  for (const QString& p : prefixes) {
    if (name.startsWith(p)) return true;
  }
  return false;
}

void logError(const ToolkitErrorDetails& d) {
  log(QStringLiteral("❌ Unhandled error (") + libraryName(d.library) + QStringLiteral("): ") + d.typeName +
      QStringLiteral(": ") + ui::sanitizeErrorForAssistant(d.text));
}

void defaultAfterNextFrame(std::function<void()> callback) {
  // Ask for a frame; the paint events are delivered before a zero timer
  // posted after them fires.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->update();
  }
  QTimer::singleShot(0, qApp, std::move(callback));
}

std::shared_ptr<ToolkitHooks>& installedHooks() {
  static std::shared_ptr<ToolkitHooks> hooks;
  return hooks;
}

}  // namespace

QString libraryName(ToolkitLibrary library) {
  switch (library) {
    case ToolkitLibrary::Widgets: return QStringLiteral("widgets");
    case ToolkitLibrary::Rendering: return QStringLiteral("rendering");
    case ToolkitLibrary::Other: return QStringLiteral("other");
  }
  return QStringLiteral("other");
}

ToolkitLibrary libraryOfEvent(const QEvent* event) {
  if (!event) return ToolkitLibrary::Other;
  switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::Resize:
    case QEvent::LayoutRequest: return ToolkitLibrary::Rendering;
    default: return ToolkitLibrary::Widgets;
  }
}

QStringList captureFrames(int skip) {
  void* addresses[64];
  const int n = backtrace(addresses, 64);
  QStringList frames;
  char** symbols = backtrace_symbols(addresses, n);
  if (!symbols) return frames;
  // Frame 0 is this function.
  const int first = 1 + std::max(skip, 0);
  std::vector<Frame> parsed;
  for (int i = first; i < n; ++i) parsed.push_back(parseFrame(symbols[i]));
  std::free(symbols);
  // The program's frames the dynamic symbols leave unnamed.
  std::vector<Unnamed> unnamed;
  for (int i = first; i < n; ++i) {
    Frame& frame = parsed[size_t(i - first)];
    if (!frame.function.isEmpty()) continue;
    if (const std::optional<ElfW(Addr)> bias = programBiasAt(addresses[i]))
      unnamed.push_back({reinterpret_cast<ElfW(Addr)>(addresses[i]) - *bias, &frame});
  }
  if (!unnamed.empty()) nameFromSymbolTable(QByteArrayLiteral("/proc/self/exe"), unnamed);
  for (const Frame& frame : parsed) frames.append(frameText(frame));
  return frames;
}

ToolkitErrorDetails ToolkitErrorDetails::current(ToolkitLibrary library, std::exception_ptr error) {
  ToolkitErrorDetails d;
  d.library = library;
  d.exception = error;
  d.typeName = QStringLiteral("unknown exception");
  try {
    if (d.exception) std::rethrow_exception(d.exception);
  } catch (const std::exception& e) {
    d.typeName = currentExceptionTypeName();
    d.text = QString::fromUtf8(e.what());
  } catch (...) {
    d.typeName = currentExceptionTypeName();
  }
  d.frames = captureFrames(1);
  if (!d.frames.isEmpty()) d.stack = d.frames.join(QLatin1Char('\n'));
  return d;
}

std::optional<QString> stackFrameOrigin(const std::optional<QString>& stack) {
  if (!stack) return std::nullopt;
  static const QRegularExpression location(QStringLiteral(R"(\(([^()\s]+?):\d+(?::\d+)?\))"));
  for (const QString& line : stack->split(QLatin1Char('\n'))) {
    const auto m = location.match(line);
    if (!m.hasMatch()) continue;
    const QString file = m.captured(1);
    if (!isCoreLibrary(file)) return file;
  }
  return std::nullopt;
}

bool LayoutErrorWindow::record(TimePoint now) {
  stamps_.append(now);
  stamps_.removeIf([now](TimePoint t) { return now - t > kWindow; });
  while (stamps_.size() > kLimit) stamps_.removeFirst();
  return stamps_.size() >= kLimit;
}

struct ToolkitHooks::Impl {
  Options options;
  Handler previous = logError;
  QSet<QString> reportedTypes;
  LayoutErrorWindow window;

  void report(const std::function<void(ui::ErrorReporter&)>& send) {
    try {
      const auto reporter = options.reporter ? options.reporter() : registeredErrorReporter();
      if (reporter) send(*reporter);
    } catch (...) {
      // Nothing is lost: a report that fails has nobody to tell; the error itself is handled by the caller.
    }
  }
};

ToolkitHooks::ToolkitHooks() : ToolkitHooks(Options{}) {}

ToolkitHooks::ToolkitHooks(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.clock) impl_->options.clock = [] { return std::chrono::steady_clock::now(); };
  if (!impl_->options.afterNextFrame) impl_->options.afterNextFrame = defaultAfterNextFrame;
}

ToolkitHooks::~ToolkitHooks() = default;

void ToolkitHooks::install(std::shared_ptr<ToolkitHooks> hooks) { installedHooks() = std::move(hooks); }

std::shared_ptr<ToolkitHooks> ToolkitHooks::installed() { return installedHooks(); }

void ToolkitHooks::setPreviousHandler(Handler previous) { impl_->previous = std::move(previous); }

void ToolkitHooks::onEventException(QObject*, QEvent* event, std::exception_ptr error) {
  try {
    const ToolkitErrorDetails details = ToolkitErrorDetails::current(libraryOfEvent(event), error);
    impl_->report([&details](ui::ErrorReporter& r) { r.captureCaughtException(details.exception, details.frames); });
    onToolkitError(details);
  } catch (...) {
    // Nothing is lost: the hooks never raise errors of their own (an event handler already failed).
  }
}

void ToolkitHooks::onToolkitError(const ToolkitErrorDetails& details) {
  if (impl_->previous) {
    try {
      impl_->previous(details);
    } catch (...) {
      // Nothing is lost: the previous handler only logs; the hooks go on with their own handling below.
    }
  }
  if (AppGeneration::instance().crashScreenShown()) return;
  if (!isFatalLayoutError(details)) return;
  // The hooks live for the whole run (installed once); tests keep theirs
  // alive until the frame has run.
  impl_->options.afterNextFrame([this, details] { switchToCrashScreen(details); });
}

bool ToolkitHooks::isFatalLayoutError(const ToolkitErrorDetails& details) {
  if (details.silent) return false;
  if (details.library != ToolkitLibrary::Rendering) return false;
  return impl_->window.record(impl_->options.clock());
}

QWidget* ToolkitHooks::buildErrorWidget(const ToolkitErrorDetails& details, QWidget* parent) {
  const QString type = details.typeName;
  if (!impl_->reportedTypes.contains(type)) {
    impl_->reportedTypes.insert(type);
    impl_->report([&](ui::ErrorReporter& r) {
      ui::ReportScope scope;
      scope.tags.insert(QStringLiteral("source"), QStringLiteral("error_surface"));
      const QStringList lines = details.stack ? details.stack->split(QLatin1Char('\n')) : QStringList();
      scope.contexts.insert(kContextName,
                            QVariantMap{{QStringLiteral("exception_type"), type},
                                        {QStringLiteral("library"), libraryName(details.library)},
                                        {QStringLiteral("stack"), lines.mid(0, kStackLines).join(QLatin1Char('\n'))}});
      r.captureMessage(QStringLiteral("Fehlerfläche angezeigt: ") + type, ui::ReportLevel::Error, scope);
    });
  }
  return new ErrorSurface(parent);
}

QWidget* ToolkitHooks::guardBuild(const std::function<QWidget*()>& factory, QWidget* parent) {
  try {
    return factory();
  } catch (...) {
    return buildErrorWidget(ToolkitErrorDetails::current(ToolkitLibrary::Widgets), parent);
  }
}

void ToolkitHooks::switchToCrashScreen(const ToolkitErrorDetails& details) {
  AppGeneration& generation = AppGeneration::instance();
  if (generation.crashScreenShown()) return;
  generation.setCrashScreenShown(true);
  impl_->window.clear();
  impl_->report([&details](ui::ErrorReporter& r) {
    ui::ReportScope scope;
    scope.tags.insert(QStringLiteral("source"), QStringLiteral("crash_screen"));
    scope.contexts.insert(kContextName,
                          QVariantMap{{QStringLiteral("library"), libraryName(details.library)},
                                      {QStringLiteral("origin"), stackFrameOrigin(details.stack).value_or(QString())}});
    r.captureMessage(QStringLiteral("Absturz-Bildschirm angezeigt"), ui::ReportLevel::Error, scope);
  });
}

const LayoutErrorWindow& ToolkitHooks::layoutErrorWindow() const { return impl_->window; }

void handleEventHandlerException(QObject* receiver, QEvent* event, std::exception_ptr error) {
  try {
    if (const auto hooks = ToolkitHooks::installed()) {
      hooks->onEventException(receiver, event, error);
    } else {
      logError(ToolkitErrorDetails::current(libraryOfEvent(event), error));
    }
  } catch (...) {
    // Nothing is lost: called from notify's catch block: nothing may escape it.
  }
}

void installToolkitHooks() { ToolkitHooks::install(std::make_shared<ToolkitHooks>()); }

}  // namespace tolvane::shell
