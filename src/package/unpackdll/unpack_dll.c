/* "unpack.dll": the cabinet extractor as a library of its own, loaded by the runtime from its
 * working folder: the C extractor core over Windows file handles, without the C++ run-time.
 * Exports (standard calling convention, undecorated): Open, Enumerate, Close. */
#include <windows.h>

#include "package/cab_core.h"

/* Windows file handles with the package sharing modes. */
static void* win_open_read(void* ctx, const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  (void)ctx;
  return h == INVALID_HANDLE_VALUE ? NULL : (void*)h;
}

static void* win_create(void* ctx, const char* path) {
  HANDLE h;
  DWORD error;
  (void)ctx;
  /* Most targets are new: created as such, they need no look-up of their attributes first
   * and no truncation (after which some file systems write the data out at the close). */
  h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h != INVALID_HANDLE_VALUE) return (void*)h;
  error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return NULL;
  /* An existing read-only or hidden target is replaced too. */
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  return h == INVALID_HANDLE_VALUE ? NULL : (void*)h;
}

static int64_t win_read(void* f, void* buffer, size_t size) {
  DWORD n = 0;
  if (!ReadFile((HANDLE)f, buffer, (DWORD)size, &n, NULL)) return -1;
  return n;
}

static int64_t win_write(void* f, const void* buffer, size_t size) {
  DWORD n = 0;
  if (!WriteFile((HANDLE)f, buffer, (DWORD)size, &n, NULL) || n != size) return -1;
  return n;
}

static int win_seek(void* f, int64_t offset, int origin) {
  static const DWORD origins[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER to;
  if (origin < 0 || origin > 2) return 0;
  to.QuadPart = offset;
  return SetFilePointerEx((HANDLE)f, to, NULL, origins[origin]) != 0;
}

static int64_t win_tell(void* f) {
  LARGE_INTEGER zero, pos;
  zero.QuadPart = 0;
  pos.QuadPart = 0;
  if (!SetFilePointerEx((HANDLE)f, zero, &pos, FILE_CURRENT)) return -1;
  return pos.QuadPart;
}

static void win_close(void* f) { CloseHandle((HANDLE)f); }

static int win_exists(void* ctx, const char* path) {
  DWORD a = GetFileAttributesA(path);
  (void)ctx;
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

/* The stored local DOS date-time and the attributes read-only, hidden, system and archive. */
static int win_set_time_and_attributes(void* ctx, const char* path, uint16_t dos_date, uint16_t dos_time,
                                       uint32_t attributes) {
  int ok = 0;
  DWORD a = attributes & 0x27;
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  (void)ctx;
  if (h != INVALID_HANDLE_VALUE) {
    FILETIME local, utc;
    if (DosDateTimeToFileTime(dos_date, dos_time, &local) && LocalFileTimeToFileTime(&local, &utc))
      ok = SetFileTime(h, &utc, &utc, &utc) != 0;
    CloseHandle(h);
  }
  return SetFileAttributesA(path, a ? a : FILE_ATTRIBUTE_NORMAL) != 0 && ok;
}

/* The stored local DOS date-time on the written file, before it is closed. */
static int win_set_file_time(void* f, uint16_t dos_date, uint16_t dos_time) {
  FILETIME local, utc;
  return DosDateTimeToFileTime(dos_date, dos_time, &local) && LocalFileTimeToFileTime(&local, &utc) &&
         SetFileTime((HANDLE)f, &utc, &utc, &utc);
}

/* The attributes read-only, hidden, system and archive. A file that win_create made has the
 * archive attribute alone, which most entries store: nothing to change then. */
static int win_set_attributes(void* ctx, const char* path, uint32_t attributes) {
  DWORD a = attributes & 0x27;
  (void)ctx;
  if (a == FILE_ATTRIBUTE_ARCHIVE) return 1;
  return SetFileAttributesA(path, a ? a : FILE_ATTRIBUTE_NORMAL) != 0;
}

/* An existing file of exactly `size` bytes to compare with an entry: opened for reading and
 * writing and shared for reading only, so that a read-only file, or one that another program
 * has open for writing, is replaced as before instead. */
static void* win_open_existing(void* ctx, const char* path, uint32_t size, uint32_t* attributes) {
  DWORD high = 0, low;
  /* By path and by handle: the file information of a handle has the volume's serial number,
   * which costs Wine a request to its mount manager (half the time of a repair). */
  DWORD a = GetFileAttributesA(path);
  HANDLE h;
  (void)ctx;
  if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return NULL;
  h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                  NULL);
  if (h == INVALID_HANDLE_VALUE) return NULL;
  low = GetFileSize(h, &high);
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low != size) {
    CloseHandle(h);
    return NULL;
  }
  *attributes = a;
  return (void*)h;
}

/* The workers that decode entries ahead: plain threads, semaphores and critical sections
 * (no condition variables, which older Windows lacks). */
typedef struct win_thread_start {
  void (*proc)(void*);
  void* arg;
} win_thread_start;

static DWORD WINAPI win_thread_main(LPVOID p) {
  win_thread_start start = *(win_thread_start*)p;
  HeapFree(GetProcessHeap(), 0, p);
  start.proc(start.arg);
  return 0;
}

static void* win_thread_begin(void (*proc)(void*), void* arg) {
  HANDLE h;
  win_thread_start* start = (win_thread_start*)HeapAlloc(GetProcessHeap(), 0, sizeof *start);
  if (!start) return NULL;
  start->proc = proc;
  start->arg = arg;
  h = CreateThread(NULL, 0, win_thread_main, start, 0, NULL);
  if (!h) HeapFree(GetProcessHeap(), 0, start);
  return h;
}

static void win_thread_join(void* thread) {
  WaitForSingleObject((HANDLE)thread, INFINITE);
  CloseHandle((HANDLE)thread);
}

static void* win_semaphore_create(int initial) { return CreateSemaphoreA(NULL, initial, 0x7FFFFFFF, NULL); }
static void win_semaphore_post(void* s, int count) {
  if (count > 0) ReleaseSemaphore((HANDLE)s, count, NULL);
}
static void win_semaphore_wait(void* s) { WaitForSingleObject((HANDLE)s, INFINITE); }
static void win_semaphore_free(void* s) { CloseHandle((HANDLE)s); }

static void* win_mutex_create(void) {
  CRITICAL_SECTION* cs = (CRITICAL_SECTION*)HeapAlloc(GetProcessHeap(), 0, sizeof *cs);
  if (cs) InitializeCriticalSection(cs);
  return cs;
}
static void win_mutex_lock(void* m) { EnterCriticalSection((CRITICAL_SECTION*)m); }
static void win_mutex_unlock(void* m) { LeaveCriticalSection((CRITICAL_SECTION*)m); }
static void win_mutex_free(void* m) {
  DeleteCriticalSection((CRITICAL_SECTION*)m);
  HeapFree(GetProcessHeap(), 0, m);
}

static ky_cab_files win_files = {.ctx = NULL,
                                 .open_read = win_open_read,
                                 .create = win_create,
                                 .read = win_read,
                                 .write = win_write,
                                 .seek = win_seek,
                                 .tell = win_tell,
                                 .close = win_close,
                                 .exists = win_exists,
                                 .set_time_and_attributes = win_set_time_and_attributes,
                                 .set_file_time = win_set_file_time,
                                 .set_attributes = win_set_attributes,
                                 .open_existing = win_open_existing,
                                 .threads = 0,
                                 .thread_start = win_thread_begin,
                                 .thread_join = win_thread_join,
                                 .semaphore_create = win_semaphore_create,
                                 .semaphore_post = win_semaphore_post,
                                 .semaphore_wait = win_semaphore_wait,
                                 .semaphore_free = win_semaphore_free,
                                 .mutex_create = win_mutex_create,
                                 .mutex_lock = win_mutex_lock,
                                 .mutex_unlock = win_mutex_unlock,
                                 .mutex_free = win_mutex_free};

/* Workers beside the thread that writes: one processor is left to it, at most three more. */
static int worker_count(void) {
  SYSTEM_INFO info;
  int n;
  GetSystemInfo(&info);
  n = (int)info.dwNumberOfProcessors - 1;
  return n < 0 ? 0 : n > 3 ? 3 : n;
}

/* The extraction of the process: the interface has one at a time. */
static ky_cabx* current;

/* The engine's callbacks, called with the standard calling convention. */
typedef int32_t(__stdcall* ky_notify_proc)(int32_t kind, void* record);
typedef void(__stdcall* ky_data_proc)(void* buffer, int32_t count);
typedef struct engine_callbacks {
  ky_notify_proc notify;
  ky_data_proc data;
} engine_callbacks;

static int32_t engine_notify(void* ctx, int32_t kind, void* record) {
  const engine_callbacks* e = (const engine_callbacks*)ctx;
  return e->notify ? e->notify(kind, record) : 1;
}

static void engine_data(void* ctx, void* buffer, int32_t count) {
  const engine_callbacks* e = (const engine_callbacks*)ctx;
  if (e->data) e->data(buffer, count);
}

__declspec(dllexport) void __stdcall Close(void) {
  ky_cabx_close(current);
  current = NULL;
}

__declspec(dllexport) int32_t __stdcall Open(const char* path, int32_t signatureIndex, int32_t scrambled,
                                             const char* reserved) {
  (void)reserved;
  Close();
  if (!path) return 0;
  win_files.threads = worker_count();
  current = ky_cabx_open(&win_files, path, signatureIndex, scrambled ? (uint8_t)KY_SCRAMBLE_BYTE : 0);
  return current != NULL;
}

__declspec(dllexport) int32_t __stdcall Enumerate(ky_notify_proc notify, ky_data_proc data) {
  engine_callbacks e;
  ky_cab_sink sink;
  if (!current) return 0;
  e.notify = notify;
  e.data = data;
  sink.ctx = &e;
  sink.notify = engine_notify;
  /* Without a data callback nothing needs the payloads in their order. */
  sink.data = data ? engine_data : NULL;
  return ky_cabx_enumerate(current, &sink) ? 1 : 0;
}
