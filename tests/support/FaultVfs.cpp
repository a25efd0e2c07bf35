/*
 * Puts a layer between SQLite and the system's own file access, which passes calls on but can fail
 * the reading of chosen pages and run a step when the log's write lock is released. Install must
 * come before the connections that are to go through the layer are opened. Open then records each
 * main database file by its full path, Read compares that path with the one given to FailPages,
 * and ShmLock runs the step left by OnceAfterWriteUnlock. All of them share the one State that
 * Layer returns. LeafPages finds page numbers worth failing.
 */
#include "tests/support/FaultVfs.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <map>
#include <string>

namespace FaultVfs {
namespace {

struct State {
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  std::string failingPath;  // canonical, as the engine names the file
  std::set<uint32_t> failingPages;
  std::function<void()> afterWriteUnlock;
  std::map<const sqlite3_file*, std::string> databases;  // open database files, by full path
};

// SQLite keeps the pointer to the registered vfs inside this state, so it has to live as long as
// the process.
State& Layer() {
  static State state;
  return state;
}

// The layer's file: the system's own file right behind it.
struct alignas(8) File {
  // Must stay the first member: the engine knows only a sqlite3_file pointer, which is cast back
  // to File.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

int Close(sqlite3_file* file) {
  // The engine may use the same memory for another file later, so the entry must not outlive this
  // one.
  Layer().databases.erase(file);
  sqlite3_file* real = Real(file);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

// The page number comes from the offset: 4096 bytes at 8192 are page 8192 / 4096 + 1 = 3. A short
// read, such as the 100 bytes of the file's header, is passed on. So is a read from the log, whose
// file is not in databases; a page whose newest copy lies there does not fail.
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  auto* f = reinterpret_cast<File*>(file);
  const State& s = Layer();
  // The engine reads a page whole (a page's size is a power of two, from 512).
  if (!s.failingPages.empty() && amount >= 512 && (amount & (amount - 1)) == 0)
    if (const auto it = s.databases.find(file);
        it != s.databases.end() && it->second == s.failingPath)
      if (s.failingPages.count(uint32_t(offset / amount + 1))) return SQLITE_IOERR_READ;
  return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int lock) { return Real(file)->pMethods->xLock(Real(file), lock); }
int Unlock(sqlite3_file* file, int lock) { return Real(file)->pMethods->xUnlock(Real(file), lock); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
// The log's write lock is the first of the shared-memory locks.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  const int rc = Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
  // The step waits for the real unlock to succeed, so another connection can take the write lock
  // within it. The path is not compared: the first such release on any file opened through the
  // layer sets it off.
  if (rc == SQLITE_OK && offset == 0 && flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE) &&
      Layer().afterWriteUnlock) {
    // Taken out and cleared before it runs, because a step that writes through this layer releases
    // a write lock too and would otherwise start itself again.
    const std::function<void()> step = std::move(Layer().afterWriteUnlock);
    Layer().afterWriteUnlock = nullptr;
    step();
  }
  return rc;
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  // Every page is read through Read, where a fault can be.
  (void)file, (void)offset, (void)amount;
  *out = nullptr;
  // Success with a null page tells the engine that nothing is mapped, and it falls back to xRead.
  return SQLITE_OK;
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  (void)file, (void)offset, (void)page;
  return SQLITE_OK;
}

// Version 3 declares the shared-memory and the fetch methods present. The entries are matched by
// position, so their order must be that of sqlite3_io_methods.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  (void)vfs;
  auto* f = reinterpret_cast<File*>(file);
  // The engine closes a file after a failed open only if pMethods is set, so it stays null until
  // all has succeeded.
  f->base.pMethods = nullptr;
  // The real file's part starts just after File, in the room that Install adds to szOsFile.
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  sqlite3_vfs* real = Layer().real;
  const int rc = real->xOpen(real, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK || !f->real->pMethods) return rc;
  if (f->real->pMethods->iVersion < 3) {  // no shared memory: not a file the tests use
    f->real->pMethods->xClose(f->real);
    return SQLITE_CANTOPEN;
  }
  // Temporary files can come without a name. The path is resolved after the real open, since a
  // file just being created has no canonical path before it exists.
  if ((flags & SQLITE_OPEN_MAIN_DB) && name)
    Layer().databases[file] = QFileInfo(QString::fromUtf8(name)).canonicalFilePath().toStdString();
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

// This and the calls below hand on the real vfs in place of the one they receive, as its functions
// expect their own structure.
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  return Layer().real->xDelete(Layer().real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return Layer().real->xAccess(Layer().real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return Layer().real->xFullPathname(Layer().real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return Layer().real->xDlOpen(Layer().real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { Layer().real->xDlError(Layer().real, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return Layer().real->xDlSym(Layer().real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { Layer().real->xDlClose(Layer().real, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) {
  return Layer().real->xRandomness(Layer().real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
  return Layer().real->xSleep(Layer().real, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* out) { return Layer().real->xCurrentTime(Layer().real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return Layer().real->xGetLastError ? Layer().real->xGetLastError(Layer().real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return Layer().real->xCurrentTimeInt64(Layer().real, out);
}

}  // namespace

void Install() {
  State& s = Layer();
  // A second run would find this layer as the default vfs and make it forward to itself without
  // end.
  if (s.real) return;
  s.real = sqlite3_vfs_find(nullptr);
  // Version 2 is the first with xCurrentTimeInt64; the system-call methods of version 3 are not
  // offered.
  s.vfs.iVersion = 2;
  s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
  s.vfs.mxPathname = s.real->mxPathname;
  s.vfs.zName = "dorvanta-test-faults";
  s.vfs.xOpen = Open;
  s.vfs.xDelete = Delete;
  s.vfs.xAccess = Access;
  s.vfs.xFullPathname = FullPathname;
  s.vfs.xDlOpen = DlOpen;
  s.vfs.xDlError = DlError;
  s.vfs.xDlSym = DlSym;
  s.vfs.xDlClose = DlClose;
  s.vfs.xRandomness = Randomness;
  s.vfs.xSleep = Sleep;
  s.vfs.xCurrentTime = CurrentTime;
  s.vfs.xGetLastError = GetLastError;
  s.vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes it the default, so connections that name no vfs use it.
  sqlite3_vfs_register(&s.vfs, 1);
}

// Replaces the former path and pages; an empty set ends the faults. The file must already exist,
// or its canonical path is empty. Databases already open are affected too, but a page in the
// engine's cache is not read again and so does not fail.
void FailPages(const QString& path, std::set<uint32_t> pages) {
  Layer().failingPath = QFileInfo(path).canonicalFilePath().toStdString();
  Layer().failingPages = std::move(pages);
}

void OnceAfterWriteUnlock(std::function<void()> step) {
  Layer().afterWriteUnlock = std::move(step);
}

// Gives page numbers counted from 1, as FailPages takes them, in the order of the leaves in the
// table's tree. The list is empty if the file cannot be opened or the query cannot be prepared.
std::vector<uint32_t> LeafPages(const QString& path, const QString& table) {
  std::vector<uint32_t> pages;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT pageno FROM dbstat WHERE name=? AND pagetype='leaf' ORDER BY path",
                         -1, &st, nullptr) == SQLITE_OK) {
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) pages.push_back(uint32_t(sqlite3_column_int64(st, 0)));
  }
  sqlite3_finalize(st);
  // Needed even when the open failed, as SQLite usually hands back a connection then too.
  sqlite3_close(db);
  return pages;
}

}  // namespace FaultVfs
