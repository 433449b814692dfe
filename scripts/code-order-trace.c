// Preloaded into a run of the program by scripts/code-order: notes each
// 4 KiB page of the program's code the first time it is run or read, in that
// order. The program's code segment is made inaccessible before the
// program's own initialisers run; the first touch of a page faults, the
// handler notes the page and gives it back its access, and the instruction
// runs again. (The kernel maps a file's pages sixteen at a time around a
// fault, so the resident size says nothing about which pages were used:
// this does.)
//
// CODE_ORDER_TRACE names the output; the file written is
// <name>.<start time in ns>.<pid>, a little-endian uint32 count followed by
// that many page numbers (the page's address less the program's load
// address, over 4096). Only the process
// whose executable is CODE_ORDER_PROGRAM is traced; every other process that
// inherits the preload (the benchmark, its helpers) runs untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPages = 1 << 20 };

static uintptr_t codeStart, codeEnd, loadAddress;
// Shared with the file: a run ended by a signal leaves its pages written.
static uint32_t* pages;

static void touched(int signal, siginfo_t* info, void* context) {
  (void)context;
  const uintptr_t address = (uintptr_t)info->si_addr;
  if (address >= codeStart && address < codeEnd) {
    const uintptr_t page = address & ~(uintptr_t)4095;
    mprotect((void*)page, 4096, PROT_READ | PROT_EXEC);
    const uint32_t n = __atomic_add_fetch(&pages[0], 1, __ATOMIC_SEQ_CST);
    if (n < kMaxPages) pages[n] = (uint32_t)((page - loadAddress) / 4096);
    return;
  }
  // A fault of the program's own: its default action.
  struct sigaction fallback;
  memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, NULL);
  raise(signal);
}

static int findProgram(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  (void)data;
  // The first object listed is the program itself.
  loadAddress = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type == PT_LOAD && (segment->p_flags & PF_X)) {
      codeStart = (loadAddress + segment->p_vaddr) & ~(uintptr_t)4095;
      codeEnd = (loadAddress + segment->p_vaddr + segment->p_memsz + 4095) & ~(uintptr_t)4095;
    }
  }
  return 1;
}

// The program's own handler of SIGSEGV would take the faults this relies on:
// while tracing, it is not installed.
int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
  static int (*next)(int, const struct sigaction*, struct sigaction*);
  if (!next) next = (int (*)(int, const struct sigaction*, struct sigaction*))dlsym(RTLD_NEXT, "sigaction");
  if (pages && signal == SIGSEGV && action && action->sa_sigaction != touched) {
    if (old) memset(old, 0, sizeof *old);
    return 0;
  }
  return next(signal, action, old);
}

__attribute__((constructor)) static void startTracing(void) {
  const char* output = getenv("CODE_ORDER_TRACE");
  const char* program = getenv("CODE_ORDER_PROGRAM");
  if (!output || !program) return;
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return;
  executable[length] = 0;
  char wanted[PATH_MAX];
  if (!realpath(program, wanted) || strcmp(wanted, executable) != 0) return;
  dl_iterate_phdr(findProgram, NULL);
  if (codeEnd <= codeStart) return;
  char name[PATH_MAX];
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  snprintf(name, sizeof name, "%s.%020lld.%d", output,
           (long long)now.tv_sec * 1000000000LL + now.tv_nsec, (int)getpid());
  const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const size_t bytes = (size_t)kMaxPages * sizeof(uint32_t);
  if (ftruncate(fd, (off_t)bytes) != 0) {
    close(fd);
    return;
  }
  void* shared = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (shared == MAP_FAILED) return;
  pages = shared;
  struct sigaction handler;
  memset(&handler, 0, sizeof handler);
  handler.sa_sigaction = touched;
  handler.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  sigaction(SIGSEGV, &handler, NULL);
  mprotect((void*)codeStart, codeEnd - codeStart, PROT_NONE);
}
