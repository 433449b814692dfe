/*
 * Supplies a SQLite file system (VFS) that splits files by whether they have a name. A nameless
 * open gets a growing memory block served by the memory functions below, while a named one is
 * handed to the default file system, which then serves that file itself. The remaining file system
 * calls are thin forwards to the default one, found through pAppData. Registration happens once,
 * on first use, and the same object later identifies connections that use it.
 */
#include "db/MemoryTempFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tolvane::db {

namespace {

// One temporary file: its bytes in one growing block.
struct MemoryFile {
  sqlite3_file base;  // first, as SQLite's file objects begin
  unsigned char* data;
  sqlite3_int64 size;
  sqlite3_int64 capacity;
};

// The cast holds because base is the first member and szOsFile makes SQLite allocate at least
// sizeof(MemoryFile) bytes per file.
MemoryFile* memoryFile(sqlite3_file* f) { return reinterpret_cast<MemoryFile*>(f); }

// Frees the byte block only; the MemoryFile itself lies in memory that SQLite allocated. A file
// that was never written has a null block, which sqlite3_free accepts.
int memoryClose(sqlite3_file* f) {
  MemoryFile* m = memoryFile(f);
  sqlite3_free(m->data);
  m->data = nullptr;
  m->size = m->capacity = 0;
  return SQLITE_OK;
}

int memoryRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  const MemoryFile* m = memoryFile(f);
  if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  // With size 100, offset 80 and amount 50, 20 bytes are available, the other 30 are zeroed and a
  // short read is reported. An offset past the end gives a negative difference, clamped to 0.
  const sqlite3_int64 available = std::clamp<sqlite3_int64>(m->size - offset, 0, amount);
  if (available > 0) std::memcpy(out, m->data + offset, size_t(available));
  if (available < amount) {
    // SQLite expects the rest zeroed on a short read.
    std::memset(static_cast<unsigned char*>(out) + available, 0, size_t(amount - available));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int memoryWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
  MemoryFile* m = memoryFile(f);
  if (amount < 0 || offset < 0) return SQLITE_IOERR_WRITE;
  const sqlite3_int64 end = offset + amount;
  if (end > m->capacity) {
    // At least doubling keeps the number of copies low for a file written piece by piece. A first
    // write of 4096 bytes reserves 65536; a later one ending at 70000 raises that to 131072.
    const sqlite3_int64 capacity = std::max<sqlite3_int64>({end, m->capacity * 2, 64 * 1024});
    auto* grown = static_cast<unsigned char*>(sqlite3_realloc64(m->data, sqlite3_uint64(capacity)));
    // A failed realloc leaves the old block valid, so data, size and capacity still belong
    // together when this returns.
    if (!grown) return SQLITE_IOERR_NOMEM;
    m->data = grown;
    m->capacity = capacity;
  }
  // A write past the end leaves a hole that reads as zeros, as in a file.
  if (offset > m->size) std::memset(m->data + m->size, 0, size_t(offset - m->size));
  std::memcpy(m->data + offset, in, size_t(amount));
  // Overwriting inside the file must not shorten it, hence the maximum.
  m->size = std::max(m->size, end);
  return SQLITE_OK;
}

int memoryTruncate(sqlite3_file* f, sqlite3_int64 size) {
  MemoryFile* m = memoryFile(f);
  if (size < 0) return SQLITE_IOERR_TRUNCATE;
  // Only shortens; a larger size changes nothing. The capacity stays for reuse, and the stale
  // bytes past the new end are overwritten or zeroed by memoryWrite before they can be read.
  m->size = std::min(m->size, size);
  return SQLITE_OK;
}

int memorySync(sqlite3_file*, int) { return SQLITE_OK; }

int memoryFileSize(sqlite3_file* f, sqlite3_int64* size) {
  *size = memoryFile(f)->size;
  return SQLITE_OK;
}

// Nobody else sees the file: every lock is granted.
int memoryLock(sqlite3_file*, int) { return SQLITE_OK; }

int memoryCheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}

// SQLITE_NOTFOUND is the answer for a control code the file does not handle.
int memoryFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int memorySectorSize(sqlite3_file*) { return 4096; }

int memoryDeviceCharacteristics(sqlite3_file*) { return 0; }

// Version 1: no shared memory and no mapping (the sorter then reads its
// runs back through xRead).
const sqlite3_io_methods kMemoryMethods = {
    1,
    memoryClose,
    memoryRead,
    memoryWrite,
    memoryTruncate,
    memorySync,
    memoryFileSize,
    memoryLock,
    memoryLock,
    memoryCheckReservedLock,
    memoryFileControl,
    memorySectorSize,
    memoryDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Set at registration; each forward depends on it.
sqlite3_vfs* rootOf(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// The default file system installs its own methods in a named file, so reads and writes on it
// bypass the memory functions.
int openFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  // SQLite names every file it keeps (the database, its log, a journal);
  // the temporary ones it opens without a name and deletes on closing.
  if (name) return rootOf(vfs)->xOpen(rootOf(vfs), name, file, flags, outFlags);
  MemoryFile* m = memoryFile(file);
  m->data = nullptr;
  m->size = m->capacity = 0;
  // SQLite calls the file's methods through this pointer, so it must be set before a successful
  // return.
  m->base.pMethods = &kMemoryMethods;
  if (outFlags) *outFlags = flags;
  return SQLITE_OK;
}

// Here and in the forwards below the root is passed as the first argument, not this vfs, because
// the default file system's functions expect their own object and its pAppData.
int deleteFile(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return rootOf(vfs)->xDelete(rootOf(vfs), name, syncDir);
}
int access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return rootOf(vfs)->xAccess(rootOf(vfs), name, flags, out);
}
int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return rootOf(vfs)->xFullPathname(rootOf(vfs), name, size, out);
}
void* dlOpen(sqlite3_vfs* vfs, const char* name) { return rootOf(vfs)->xDlOpen(rootOf(vfs), name); }
void dlError(sqlite3_vfs* vfs, int size, char* out) { rootOf(vfs)->xDlError(rootOf(vfs), size, out); }
void (*dlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return rootOf(vfs)->xDlSym(rootOf(vfs), handle, symbol);
}
void dlClose(sqlite3_vfs* vfs, void* handle) { rootOf(vfs)->xDlClose(rootOf(vfs), handle); }
int randomness(sqlite3_vfs* vfs, int size, char* out) { return rootOf(vfs)->xRandomness(rootOf(vfs), size, out); }
int sleepFor(sqlite3_vfs* vfs, int microseconds) { return rootOf(vfs)->xSleep(rootOf(vfs), microseconds); }
int currentTime(sqlite3_vfs* vfs, double* out) { return rootOf(vfs)->xCurrentTime(rootOf(vfs), out); }
int vfsLastError(sqlite3_vfs* vfs, int size, char* out) { return rootOf(vfs)->xGetLastError(rootOf(vfs), size, out); }
int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return rootOf(vfs)->xCurrentTimeInt64(rootOf(vfs), out);
}
int setSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return rootOf(vfs)->xSetSystemCall(rootOf(vfs), name, call);
}
sqlite3_syscall_ptr getSystemCall(sqlite3_vfs* vfs, const char* name) {
  return rootOf(vfs)->xGetSystemCall(rootOf(vfs), name);
}
const char* nextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return rootOf(vfs)->xNextSystemCall(rootOf(vfs), name);
}

sqlite3_vfs* memoryTempFilesVfs() {
  // The static initialiser runs once even with concurrent first calls; if it throws, the next call
  // tries again.
  static sqlite3_vfs* const registered = [] {
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    if (!root) throw std::runtime_error("SQLite has no default file system");
    // Static because SQLite keeps the pointer to a registered file system instead of copying the
    // object.
    static sqlite3_vfs vfs{};
    // Version 2 and 3 calls only where the default file system has them.
    vfs.iVersion = std::min(root->iVersion, 3);
    // SQLite allocates one size for both kinds of file, so it has to fit the larger of the two.
    vfs.szOsFile = std::max(root->szOsFile, int(sizeof(MemoryFile)));
    vfs.mxPathname = root->mxPathname;
    vfs.zName = "tolvane-memory-temp";
    vfs.pAppData = root;
    vfs.xOpen = openFile;
    vfs.xDelete = deleteFile;
    vfs.xAccess = access;
    vfs.xFullPathname = fullPathname;
    vfs.xDlOpen = dlOpen;
    vfs.xDlError = dlError;
    vfs.xDlSym = dlSym;
    vfs.xDlClose = dlClose;
    vfs.xRandomness = randomness;
    vfs.xSleep = sleepFor;
    vfs.xCurrentTime = currentTime;
    vfs.xGetLastError = vfsLastError;
    if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = currentTimeInt64;
    if (vfs.iVersion >= 3) {
      vfs.xSetSystemCall = setSystemCall;
      vfs.xGetSystemCall = getSystemCall;
      vfs.xNextSystemCall = nextSystemCall;
    }
    if (const int rc = sqlite3_vfs_register(&vfs, 0); rc != SQLITE_OK)
      throw std::runtime_error("the in-memory temporary files could not be registered");
    return &vfs;
  }();
  return registered;
}

}  // namespace

const char* memoryTempFilesVfsName() { return memoryTempFilesVfs()->zName; }

bool keepsTempFilesInMemory(sqlite3* handle) {
  sqlite3_vfs* used = nullptr;
  // A null handle or a failed query counts as no. Otherwise the object's address decides, not its
  // name.
  if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFS_POINTER, &used) != SQLITE_OK) return false;
  return used == memoryTempFilesVfs();
}

}  // namespace tolvane::db
