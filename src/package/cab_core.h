/* The cabinet extractor core in plain C: libmspack's cabinet decompressor driven through a
 * file layer that finds the cabinet inside its file by signature, removes the scrambling byte,
 * makes every position relative to the cabinet start and hands every data block payload to a
 * data hook before the decompressor sees it. The extractor library "unpack.dll" is this core
 * and its Windows file layer; the in-process extractor (TCabExtractor) wraps the same core.
 * Records and notification kinds are those of package/unpack_api.h. */
#ifndef KY_PACKAGE_CAB_CORE_H
#define KY_PACKAGE_CAB_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KY_CAB_PATH_SIZE 260
#define KY_CAB_SIGNATURE_WINDOW 262144
#define KY_CAB_SIGNATURE_OVERLAP 16

/* Notification kinds (unBeforeFile, unAfterFile, unProgress, unNeedCabinet). */
#define KY_CAB_BEFORE_FILE 1
#define KY_CAB_AFTER_FILE 2
#define KY_CAB_PROGRESS 3
#define KY_CAB_NEED_CABINET 4
#define KY_CAB_ENTRY_AGAIN 5 /* the entry is decoded again from its start (no record) */
/* An entry answered 2 whose target does not hold its bytes (file record): answered as the
 * before-file notification, with 1 and the Destination to write now, 0 or -1. */
#define KY_CAB_REPLACE_FILE 6

#pragma pack(push, 1)
typedef struct ky_cab_file_record {
  const char* Name;
  uint32_t Size;
  uint32_t DateTime;
  uint32_t Attributes;
  char Destination[KY_CAB_PATH_SIZE];
} ky_cab_file_record;

typedef struct ky_cab_progress_record {
  const char* Name;
  const char* Destination;
  uint32_t FileSize;
  uint32_t ChunkSize;
  uint32_t Written;
  const void* Data;
} ky_cab_progress_record;

typedef struct ky_cab_cabinet_record {
  const char* CabinetName;
  char Folder[KY_CAB_PATH_SIZE];
} ky_cab_cabinet_record;
#pragma pack(pop)

/* The file layer: `ctx` is passed to the path functions; the file functions get the handle
 * that open_read or create returned (never NULL). */
typedef struct ky_cab_files {
  void* ctx;
  void* (*open_read)(void* ctx, const char* path);  /* NULL when it cannot be opened */
  void* (*create)(void* ctx, const char* path);     /* creates or empties; NULL on failure */
  int64_t (*read)(void* file, void* buffer, size_t size);         /* bytes, 0 at the end, -1 */
  int64_t (*write)(void* file, const void* buffer, size_t size);  /* bytes or -1 */
  int (*seek)(void* file, int64_t offset, int origin);  /* 0 start, 1 current, 2 end; 1 ok */
  int64_t (*tell)(void* file);
  void (*close)(void* file);
  int (*exists)(void* ctx, const char* path);  /* 1 for an existing file (not a folder) */
  /* Local DOS date and time and the attribute bits of a closed file. */
  int (*set_time_and_attributes)(void* ctx, const char* path, uint16_t dos_date, uint16_t dos_time,
                                 uint32_t attributes);
  /* Optional, both or none: the times set on the written file before it is closed, and then
   * the attributes by path; this saves opening every extracted file a second time. */
  int (*set_file_time)(void* file, uint16_t dos_date, uint16_t dos_time);
  int (*set_attributes)(void* ctx, const char* path, uint32_t attributes);
  /* Optional: an existing file of exactly `size` bytes opened for reading and writing, its
   * attribute bits in *attributes; NULL when it is missing, of another size, or cannot be
   * opened so (read-only, in use). The target of an entry answered 2 is compared through it. */
  void* (*open_existing)(void* ctx, const char* path, uint32_t size, uint32_t* attributes);
  /* Optional, all or none: worker threads and counting semaphores, with which entries are
   * decoded ahead while the earlier ones are written (package/cab_prefetch.h); `threads` is
   * how many workers the core may start (0: none). Only without a data hook. The semaphores
 * are waited on only by threads that have nothing to do. */
  int threads;
  void* (*thread_start)(void (*proc)(void* arg), void* arg); /* NULL on failure */
  void (*thread_join)(void* thread);                         /* waits for its end, frees it */
  void* (*semaphore_create)(int initial);                    /* NULL on failure */
  void (*semaphore_post)(void* semaphore, int count);
  void (*semaphore_wait)(void* semaphore);
  void (*semaphore_free)(void* semaphore);
  void* (*mutex_create)(void); /* a lock that costs nothing while it is free; NULL on failure */
  void (*mutex_lock)(void* mutex);
  void (*mutex_unlock)(void* mutex);
  void (*mutex_free)(void* mutex);
} ky_cab_files;

/* What an enumeration calls: the notifications (records above) and the data hook. */
typedef struct ky_cab_sink {
  void* ctx;
  int32_t (*notify)(void* ctx, int32_t kind, void* record);
  void (*data)(void* ctx, void* buffer, int32_t count);
} ky_cab_sink;

/* Offset of the cabinet signature ("MSCF" and four zero bytes, each byte combined with
 * `scramble`) after `index` earlier matches, searched in windows of 256 KB overlapping by 16
 * bytes; -1 when there is none. */
int64_t ky_cab_find_signature(const ky_cab_files* files, void* file, int32_t index, uint8_t scramble);

/* 1 when a cabinet entry name stays inside the folder it is extracted to: a relative path
 * without drive, root, empty name or ".." component (nor one that Windows would turn into it). */
int ky_cab_safe_entry_name(const char* name, size_t length);
/* 1 for a file name with no folder part: a safe entry name without path separators (what a
 * cabinet may name as the next cabinet of its set). */
int ky_cab_plain_file_name(const char* name, size_t length);

typedef struct ky_cabx ky_cabx;

/* A decompression context for `path`; NULL when it cannot be created. `files` must outlive it. */
ky_cabx* ky_cabx_open(const ky_cab_files* files, const char* path, int32_t signature_index,
                      uint8_t scramble);
/* Processes the cabinet and each following cabinet of its set. The before-file notification
 * answers 1 (write the entry to Destination), 0 (skip it), -1 (stop), or 2: Destination is an
 * existing file that may hold the entry's bytes already; when it does, its bytes are kept and
 * it gets the stored time and attributes (with the progress and after-file notifications of a
 * written entry); when it does not or cannot be compared, the replace-file notification comes
 * before anything of it changes. 1 when all were processed or a notification answered -1; 0 on any other failure (ky_cabx_error tells why). A later cabinet
 * of the set whose data cannot be read (neither corrupt nor another file) is asked for again
 * with the cabinet-needed notification and tried again. Without a data hook, entries are
 * decoded ahead on the file layer's threads when it has some and the cabinet holds enough for it. */
int ky_cabx_enumerate(ky_cabx* x, const ky_cab_sink* sink);
/* Listing only: entries that are not written are not decoded either (on by default). */
void ky_cabx_set_decode_skipped(ky_cabx* x, int decode);
/* Why the last enumeration failed; "" after success. */
const char* ky_cabx_error(const ky_cabx* x);
void ky_cabx_close(ky_cabx* x);

#ifdef __cplusplus
}
#endif

#endif
