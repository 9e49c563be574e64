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

static const ky_cab_files win_files = {NULL,      win_open_read, win_create, win_read,   win_write,
                                       win_seek,  win_tell,      win_close,  win_exists, win_set_time_and_attributes,
                                       win_set_file_time, win_set_attributes};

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
  sink.data = engine_data;
  return ky_cabx_enumerate(current, &sink) ? 1 : 0;
}
