/* The cabinet extractor core (see cab_core.h). */
#include "package/cab_core.h"

#include <mspack.h>
#include "package/cab_prefetch.h"
#include "package/mspack_heap.h"
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define KY_SEPARATOR '\\'
#else
#define KY_SEPARATOR '/'
#endif

/* ---- small text helpers (every text is owned by the context and freed with it) ---- */

typedef struct ky_text_list {
  char** items;
  size_t count, capacity;
} ky_text_list;

static int list_add(ky_text_list* list, char* text) {
  if (!text) return 0;
  if (list->count == list->capacity) {
    size_t n = list->capacity ? list->capacity * 2 : 8;
    char** grown = (char**)realloc(list->items, n * sizeof *grown);
    if (!grown) {
      free(text);
      return 0;
    }
    list->items = grown;
    list->capacity = n;
  }
  list->items[list->count++] = text;
  return 1;
}

static void list_clear(ky_text_list* list) {
  size_t i;
  for (i = 0; i < list->count; ++i) free(list->items[i]);
  free(list->items);
  list->items = NULL;
  list->count = list->capacity = 0;
}

/* Pointers the list does not own. */
typedef struct ky_ptr_list {
  const void** items;
  size_t count, capacity;
} ky_ptr_list;

static int ptrs_add(ky_ptr_list* list, const void* p) {
  if (list->count == list->capacity) {
    size_t n = list->capacity ? list->capacity * 2 : 8;
    const void** grown = (const void**)realloc((void*)list->items, n * sizeof *grown);
    if (!grown) return 0;
    list->items = grown;
    list->capacity = n;
  }
  list->items[list->count++] = p;
  return 1;
}

static int ptrs_has(const ky_ptr_list* list, const void* p) {
  size_t i;
  for (i = 0; i < list->count; ++i)
    if (list->items[i] == p) return 1;
  return 0;
}

static void ptrs_clear(ky_ptr_list* list) {
  free((void*)list->items);
  list->items = NULL;
  list->count = list->capacity = 0;
}

/* The texts joined (up to the terminating NULL), newly allocated. */
static char* join(const char* first, ...) {
  va_list ap;
  size_t n = 0;
  const char* s;
  char *out, *at;
  va_start(ap, first);
  for (s = first; s; s = va_arg(ap, const char*)) n += strlen(s);
  va_end(ap);
  out = (char*)malloc(n + 1);
  if (!out) return NULL;
  at = out;
  va_start(ap, first);
  for (s = first; s; s = va_arg(ap, const char*)) {
    size_t k = strlen(s);
    memcpy(at, s, k);
    at += k;
  }
  va_end(ap);
  *at = 0;
  return out;
}

/* A folder with a trailing separator (an empty folder stays empty). */
static char* with_separator(const char* folder) {
  size_t n = strlen(folder);
  if (n == 0 || folder[n - 1] == '\\' || folder[n - 1] == '/') return join(folder, (const char*)NULL);
  {
    char sep[2] = {KY_SEPARATOR, 0};
    return join(folder, sep, (const char*)NULL);
  }
}

static int same_file_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a == '/' ? '\\' : *a, y = *b == '/' ? '\\' : *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return 0;
    if (!x) return 1;
  }
}

static void copy_path(char* dst, const char* src) {
  size_t n = strlen(src);
  if (n > KY_CAB_PATH_SIZE - 1) n = KY_CAB_PATH_SIZE - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

/* ---- signature and entry names ---- */

int64_t ky_cab_find_signature(const ky_cab_files* files, void* file, int32_t index, uint8_t scramble) {
  /* The signature is derived at run time: the extractor library travels inside the runtime
   * part of every main package, and a literal copy there would be found before the cabinet. */
  static const char lower[] = "mscf";
  static volatile uint8_t letter_case = 0x20;
  uint8_t pattern[8];
  uint8_t* window;
  int64_t offset = 0, next_new = 0, result = -1;
  int32_t seen = 0;
  int i;
  for (i = 0; i < 4; ++i) pattern[i] = (uint8_t)((uint8_t)((uint8_t)lower[i] ^ letter_case) ^ scramble);
  for (i = 4; i < 8; ++i) pattern[i] = scramble;
  if (index < 0) index = 0;
  window = (uint8_t*)malloc(KY_CAB_SIGNATURE_WINDOW);
  if (!window) return -1;
  for (;;) {
    int64_t len, k;
    if (!files->seek(file, offset, 0)) break;
    len = files->read(file, window, KY_CAB_SIGNATURE_WINDOW);
    if (len < 8) break;
    /* Only positions not seen in the previous window's overlap count; the first byte is
     * looked for with memchr, the rest compared where it is. */
    k = next_new > offset ? next_new - offset : 0;
    while (k + 8 <= len) {
      const uint8_t* hit = (const uint8_t*)memchr(window + k, pattern[0], (size_t)(len - 7 - k));
      if (!hit) break;
      k = (int64_t)(hit - window);
      if (memcmp(hit, pattern, 8) == 0) {
        if (seen == index) {
          result = offset + k;
          goto done;
        }
        ++seen;
      }
      ++k;
    }
    next_new = offset + len - 7;
    if (len < KY_CAB_SIGNATURE_WINDOW) break;
    offset += len - KY_CAB_SIGNATURE_OVERLAP;
  }
done:
  free(window);
  return result;
}

int ky_cab_safe_entry_name(const char* name, size_t length) {
  size_t start = 0, i;
  if (length == 0) return 0;
  if (name[0] == '\\' || name[0] == '/') return 0; /* rooted or UNC */
  for (i = 0; i < length; ++i)
    if (name[i] == ':') return 0; /* drive or stream */
  while (start <= length) {
    size_t end = start, k;
    int only_dots_and_spaces = 1;
    while (end < length && name[end] != '\\' && name[end] != '/') ++end;
    if (end == start) return 0; /* empty part */
    /* Windows drops trailing dots and spaces, so "..", "..." or ".. " would all climb. */
    for (k = start; k < end; ++k)
      if (name[k] != '.' && name[k] != ' ') only_dots_and_spaces = 0;
    if (only_dots_and_spaces) return 0;
    start = end + 1;
  }
  return 1;
}

int ky_cab_plain_file_name(const char* name, size_t length) {
  size_t i;
  if (!ky_cab_safe_entry_name(name, length)) return 0;
  for (i = 0; i < length; ++i)
    if (name[i] == '\\' || name[i] == '/') return 0;
  return 1;
}

/* ---- the decompression context ---- */

static const char null_target[] = "\x01<decode into nothing>";

/* The decoded bytes held for the entries decoded ahead (the runtime stays well below 64 MB). */
#define KY_PREFETCH_BUDGET (20u << 20)
/* Workers are started only for a cabinet whose entries hold this much, or a cabinet set (whose
 * later cabinets are not known yet): for less, starting and ending the threads costs more than
 * decoding ahead saves (a package's preparation entries). */
#define KY_PREFETCH_WORTH (1u << 20)
/* The piece in which bytes decoded ahead are written (each with its progress notification). */
#define KY_WRITE_PIECE 65536

struct ky_cabx {
  struct mspack_system sys; /* first member: the callbacks recover the context from it */
  const ky_cab_files* files;
  struct mscab_decompressor* cabd;  /* opens the cabinets of the set and owns them */
  struct mscab_decompressor* xcabd; /* extracts; made anew when a cabinet is tried again */
  char* path;
  const char* first_cabinet; /* path of the cabinet that uses the signature index */
  /* Where the cabinet starts in the first cabinet's file, once the search found it (-1
   * before): the decompressors of one enumeration open that file several times. */
  int64_t first_base;
  int32_t index;
  uint8_t scramble;
  int decode_skipped;

  /* State of one enumeration. */
  const ky_cab_sink* sink;
  int extracting; /* archive handles opened now read data blocks */
  int stopped;    /* a notification answered -1 */
  int output_failed;
  int no_signature;
  ky_cab_file_record* entry;
  const char* failed_read; /* the cabinet whose data could not be read in this extraction */
  ky_prefetch* prefetch;
  struct mscabd_file *ahead, *ahead_last; /* the next entry to offer, the last one offered */
  ky_ptr_list spanning;                    /* folders that may continue into the next cabinet */
  char* error;
  ky_text_list cabinet_paths; /* the decompressor keeps pointers to them */
  ky_text_list folders;       /* the folders of the opened cabinets */
};

enum { KIND_ARCHIVE, KIND_OUTPUT, KIND_NULL };

typedef struct ky_ms_file {
  int kind;
  ky_cabx* owner;
  const char* path;
  void* file;
  int64_t base;
  int data_handle;
  int expect_payload;
  uint32_t written;
} ky_ms_file;

static void set_error(ky_cabx* x, char* text) {
  free(x->error);
  x->error = text;
}

static struct mspack_file* sys_open(struct mspack_system* self, const char* filename, int mode) {
  ky_cabx* d = (ky_cabx*)self;
  ky_ms_file* f = (ky_ms_file*)calloc(1, sizeof *f);
  if (!f) return NULL;
  f->owner = d;
  f->kind = KIND_NULL;
  if (mode == MSPACK_SYS_OPEN_READ) {
    int first;
    int64_t base;
    f->file = d->files->open_read(d->files->ctx, filename);
    if (!f->file) {
      if (d->extracting) d->failed_read = filename;
      free(f);
      return NULL;
    }
    first = d->first_cabinet && strcmp(d->first_cabinet, filename) == 0;
    if (first && d->first_base >= 0) {
      base = d->first_base;
    } else {
      base = ky_cab_find_signature(d->files, f->file, first ? d->index : 0, d->scramble);
      if (first) d->first_base = base;
    }
    if (base < 0 || !d->files->seek(f->file, base, 0)) {
      d->no_signature = 1;
      d->files->close(f->file);
      free(f);
      return NULL;
    }
    f->kind = KIND_ARCHIVE;
    f->path = filename;
    f->base = base;
    f->data_handle = d->extracting;
  } else if (mode == MSPACK_SYS_OPEN_WRITE) {
    if (strcmp(filename, null_target) != 0) {
      f->file = d->files->create(d->files->ctx, filename);
      if (!f->file) {
        d->output_failed = 1;
        free(f);
        return NULL;
      }
      f->kind = KIND_OUTPUT;
    }
  } else {
    free(f);
    return NULL;
  }
  return (struct mspack_file*)f;
}

static int times_on_handle(const ky_cab_files* files) { return files->set_file_time && files->set_attributes; }

static void sys_close(struct mspack_file* file) {
  ky_ms_file* f = (ky_ms_file*)file;
  ky_cabx* d;
  if (!f) return;
  d = f->owner;
  if (f->file) {
    /* The written entry gets its stored time before it is closed. */
    if (f->kind == KIND_OUTPUT && d->entry && times_on_handle(d->files))
      d->files->set_file_time(f->file, (uint16_t)(d->entry->DateTime >> 16), (uint16_t)d->entry->DateTime);
    d->files->close(f->file);
  }
  free(f);
}

static int sys_read(struct mspack_file* file, void* buffer, int bytes) {
  ky_ms_file* f = (ky_ms_file*)file;
  ky_cabx* d = f->owner;
  int64_t n;
  if (f->kind != KIND_ARCHIVE || bytes < 0) return -1;
  n = d->files->read(f->file, buffer, (size_t)bytes);
  /* A data block read never ends early but at a failure (a cut or unreadable cabinet). */
  if (f->data_handle && n < bytes) d->failed_read = f->path;
  if (n < 0) return -1;
  if (d->scramble) {
    uint8_t* p = (uint8_t*)buffer;
    int64_t i;
    for (i = 0; i < n; ++i) p[i] ^= d->scramble;
  }
  if (f->data_handle) {
    /* Data block reads alternate: header, payload, header, payload... */
    if (f->expect_payload && d->sink && d->sink->data) d->sink->data(d->sink->ctx, buffer, (int32_t)n);
    f->expect_payload = !f->expect_payload;
  }
  return (int)n;
}

static int sys_write(struct mspack_file* file, void* buffer, int bytes) {
  ky_ms_file* f = (ky_ms_file*)file;
  ky_cabx* d = f->owner;
  if (bytes < 0) return -1;
  if (f->kind == KIND_NULL) return bytes;
  if (f->kind != KIND_OUTPUT) return -1;
  if (d->sink && d->entry) {
    ky_cab_progress_record rec;
    rec.Name = d->entry->Name;
    rec.Destination = d->entry->Destination;
    rec.FileSize = d->entry->Size;
    rec.ChunkSize = (uint32_t)bytes;
    rec.Written = f->written;
    rec.Data = buffer;
    if (d->sink->notify(d->sink->ctx, KY_CAB_PROGRESS, &rec) == -1) {
      d->stopped = 1;
      return -1;
    }
  }
  if (d->files->write(f->file, buffer, (size_t)bytes) != bytes) {
    d->output_failed = 1;
    return -1;
  }
  f->written += (uint32_t)bytes;
  return bytes;
}

static int sys_seek(struct mspack_file* file, off_t offset, int mode) {
  ky_ms_file* f = (ky_ms_file*)file;
  const ky_cab_files* files = f->owner->files;
  int ok;
  if (f->kind != KIND_ARCHIVE) return -1;
  switch (mode) {
    case MSPACK_SYS_SEEK_START:
      if (offset < 0) return -1;
      ok = files->seek(f->file, f->base + (int64_t)offset, 0);
      f->expect_payload = 0; /* a new folder starts with a block header */
      break;
    case MSPACK_SYS_SEEK_CUR: ok = files->seek(f->file, (int64_t)offset, 1); break;
    case MSPACK_SYS_SEEK_END: ok = files->seek(f->file, (int64_t)offset, 2); break;
    default: return -1;
  }
  if (!ok && f->data_handle) f->owner->failed_read = f->path;
  return ok ? 0 : -1;
}

static off_t sys_tell(struct mspack_file* file) {
  ky_ms_file* f = (ky_ms_file*)file;
  int64_t pos;
  if (f->kind != KIND_ARCHIVE) return -1;
  pos = f->owner->files->tell(f->file);
  return pos < 0 ? (off_t)-1 : (off_t)(pos - f->base);
}

static const char* mspack_error(int code) {
  switch (code) {
    case MSPACK_ERR_OPEN: return "cannot open file";
    case MSPACK_ERR_READ: return "read error";
    case MSPACK_ERR_WRITE: return "write error";
    case MSPACK_ERR_SEEK: return "seek error";
    case MSPACK_ERR_NOMEMORY: return "out of memory";
    case MSPACK_ERR_SIGNATURE: return "not a cabinet";
    case MSPACK_ERR_DATAFORMAT: return "corrupt cabinet";
    case MSPACK_ERR_CHECKSUM: return "checksum error (corrupt data or wrong password)";
    case MSPACK_ERR_DECRUNCH: return "decompression error (corrupt data or wrong password)";
    default: return "error";
  }
}

static uint32_t dos_date_time(const struct mscabd_file* f) {
  uint32_t date = (uint32_t)((f->date_y - 1980) & 0x7F) << 9 | (uint32_t)(f->date_m & 0x0F) << 5 |
                  (uint32_t)(f->date_d & 0x1F);
  uint32_t time = (uint32_t)(f->time_h & 0x1F) << 11 | (uint32_t)(f->time_m & 0x3F) << 5 |
                  (uint32_t)((f->time_s / 2) & 0x1F);
  return date << 16 | time;
}

ky_cabx* ky_cabx_open(const ky_cab_files* files, const char* path, int32_t signature_index, uint8_t scramble) {
  int selftest;
  ky_cabx* x;
  MSPACK_SYS_SELFTEST(selftest);
  if (selftest != MSPACK_ERR_OK || !files || !path) return NULL;
  x = (ky_cabx*)calloc(1, sizeof *x);
  if (!x) return NULL;
  x->sys.open = sys_open;
  x->sys.close = sys_close;
  x->sys.read = sys_read;
  x->sys.write = sys_write;
  x->sys.seek = sys_seek;
  x->sys.tell = sys_tell;
  ky_mspack_use_heap(&x->sys);
  x->sys.null_ptr = NULL;
  x->files = files;
  x->index = signature_index;
  x->scramble = scramble;
  x->decode_skipped = 1;
  x->path = join(path, (const char*)NULL);
  x->cabd = x->path ? mspack_create_cab_decompressor(&x->sys) : NULL;
  x->xcabd = x->cabd ? mspack_create_cab_decompressor(&x->sys) : NULL;
  if (!x->xcabd) {
    ky_cabx_close(x);
    return NULL;
  }
  return x;
}

void ky_cabx_close(ky_cabx* x) {
  if (!x) return;
  if (x->xcabd) mspack_destroy_cab_decompressor(x->xcabd);
  if (x->cabd) mspack_destroy_cab_decompressor(x->cabd);
  list_clear(&x->cabinet_paths);
  list_clear(&x->folders);
  free(x->path);
  free(x->error);
  free(x);
}

void ky_cabx_set_decode_skipped(ky_cabx* x, int decode) {
  if (x) x->decode_skipped = decode;
}

const char* ky_cabx_error(const ky_cabx* x) { return x && x->error ? x->error : ""; }

/* Opens one cabinet of the set from `*folder` (owned, replaced when the engine names another);
 * when it cannot be opened (missing or unreadable), asks the engine for its folder until it
 * opens or the answer is -1. */
static struct mscabd_cabinet* open_cabinet(ky_cabx* d, char** folder, const char* name, int first) {
  int attempt;
  for (attempt = 0;; ++attempt) {
    const char* full;
    struct mscabd_cabinet* cab;
    int err;
    ky_cab_cabinet_record rec;
    char* next;
    if (!list_add(&d->cabinet_paths, join(*folder, name, (const char*)NULL))) {
      set_error(d, join(name, ": ", mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
      return NULL;
    }
    full = d->cabinet_paths.items[d->cabinet_paths.count - 1];
    if (first) {
      d->first_cabinet = full;
      d->first_base = -1;
    }
    d->no_signature = 0;
    cab = d->cabd->open(d->cabd, full);
    if (cab) return cab;
    err = d->cabd->last_error(d->cabd);
    if (d->no_signature || err == MSPACK_ERR_SIGNATURE || err == MSPACK_ERR_DATAFORMAT ||
        err == MSPACK_ERR_CHECKSUM || err == MSPACK_ERR_NOMEMORY) {
      set_error(d, join(full, ": ", d->no_signature ? "no cabinet signature found" : mspack_error(err),
                        (const char*)NULL));
      return NULL;
    }
    /* A set that is never found must end: the engine answers until it gives up, but a folder
     * that holds an unreadable file would otherwise be offered forever. */
    if (attempt >= 64) {
      set_error(d, join(full, ": ", mspack_error(err), (const char*)NULL));
      return NULL;
    }
    memset(&rec, 0, sizeof rec);
    rec.CabinetName = name;
    copy_path(rec.Folder, *folder);
    if (d->sink->notify(d->sink->ctx, KY_CAB_NEED_CABINET, &rec) == -1) {
      set_error(d, join(full, ": ", mspack_error(err), (const char*)NULL));
      return NULL;
    }
    rec.Folder[KY_CAB_PATH_SIZE - 1] = 0;
    next = with_separator(rec.Folder);
    if (!next) {
      set_error(d, join(full, ": ", mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
      return NULL;
    }
    free(*folder);
    *folder = next;
  }
}

/* The cabinets of the running enumeration, in set order. */
typedef struct ky_cab_chain {
  struct mscabd_cabinet** items;
  size_t count, capacity;
} ky_cab_chain;

static int chain_add(ky_cab_chain* c, struct mscabd_cabinet* cab) {
  if (c->count == c->capacity) {
    size_t n = c->capacity ? c->capacity * 2 : 8;
    struct mscabd_cabinet** grown = (struct mscabd_cabinet**)realloc(c->items, n * sizeof *grown);
    if (!grown) return 0;
    c->items = grown;
    c->capacity = n;
  }
  c->items[c->count++] = cab;
  return 1;
}

static struct mscabd_folder* last_folder_of(const ky_cab_chain* cabs) {
  struct mscabd_folder* f = cabs->items[cabs->count - 1]->folders;
  while (f && f->next) f = f->next;
  return f;
}

static int has_next(const ky_cab_chain* cabs) { return (cabs->items[cabs->count - 1]->flags & MSCAB_HDR_NEXTCAB) != 0; }

/* Appends the next cabinet of the set: looked up in the folder where the last one was found,
 * then in the package's folder, and only then asked for. */
static int append_next(ky_cabx* d, ky_cab_chain* cabs) {
  struct mscabd_cabinet* last = cabs->items[cabs->count - 1];
  const char* last_folder = d->folders.items[d->folders.count - 1];
  const char* first_folder = d->folders.items[0];
  char *folder, *candidate, *in_last, *in_first;
  struct mscabd_cabinet* next;
  size_t i;
  int err;
  /* The next cabinet lives beside this one: a name with a folder, "..", a drive or a colon
   * would open a file elsewhere. */
  if (!last->nextname || !ky_cab_plain_file_name(last->nextname, strlen(last->nextname))) {
    set_error(d, join("the next cabinet \"", last->nextname ? last->nextname : "", "\" is not a plain file name",
                      (const char*)NULL));
    return 0;
  }
  in_last = join(last_folder, last->nextname, (const char*)NULL);
  in_first = join(first_folder, last->nextname, (const char*)NULL);
  if (!in_last || !in_first) {
    free(in_last);
    free(in_first);
    set_error(d, join(last->nextname, ": ", mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
    return 0;
  }
  if (!d->files->exists(d->files->ctx, in_last) && d->files->exists(d->files->ctx, in_first)) {
    folder = join(first_folder, (const char*)NULL);
    candidate = in_first;
    free(in_last);
  } else {
    folder = join(last_folder, (const char*)NULL);
    candidate = in_last;
    free(in_first);
  }
  /* A cabinet that names itself, or an earlier one, as the next would make the set endless. */
  for (i = 0; i < d->cabinet_paths.count; ++i)
    if (same_file_name(d->cabinet_paths.items[i], candidate)) {
      set_error(d, join(candidate, ": the cabinet set loops back to this cabinet", (const char*)NULL));
      free(candidate);
      free(folder);
      return 0;
    }
  free(candidate);
  if (!folder) return 0;
  /* The last folder so far may continue in the next cabinet: it is never decoded ahead. */
  if (!ptrs_add(&d->spanning, last_folder_of(cabs))) {
    free(folder);
    return 0;
  }
  next = open_cabinet(d, &folder, last->nextname, 0);
  if (!next) {
    free(folder);
    return 0;
  }
  err = d->cabd->append(d->cabd, last, next);
  if (err != MSPACK_ERR_OK) {
    set_error(d, join(folder, last->nextname, ": does not continue the cabinet set (", mspack_error(err), ")",
                      (const char*)NULL));
    d->cabd->close(d->cabd, next);
    free(folder);
    return 0;
  }
  if (!chain_add(cabs, next)) {
    d->cabd->close(d->cabd, next);
    free(folder);
    return 0;
  }
  if (!list_add(&d->folders, folder)) return 0;
  return 1;
}

/* True when the folder's data lies within one cabinet file: neither the last folder of a
 * cabinet that is continued nor one that was joined to the next cabinet's first. */
static int folder_in_one_cabinet(const ky_cabx* d, const ky_cab_chain* cabs, const struct mscabd_folder* folder) {
  if (ptrs_has(&d->spanning, folder)) return 0;
  return !(has_next(cabs) && folder == last_folder_of(cabs));
}

/* Offers the entries after `file` for decoding ahead, as far as the budget allows now. */
static void offer_ahead(ky_cabx* d, const ky_cab_chain* cabs, struct mscabd_file* file) {
  /* After the list was extended by the next cabinet, offering goes on behind the last one. */
  if (!d->ahead && d->ahead_last) d->ahead = d->ahead_last->next;
  /* The entry about to be handled is decoded by the enumeration itself. */
  if (d->ahead == file) {
    d->ahead_last = file;
    d->ahead = file->next;
  }
  while (d->ahead) {
    struct mscabd_file* next = d->ahead;
    if (ky_prefetch_offer(d->prefetch, next, folder_in_one_cabinet(d, cabs, next->folder)) < 0) return;
    d->ahead_last = next;
    d->ahead = next->next;
  }
}

/* Writes the bytes of an entry decoded ahead to its target, as the decompressor would: the
 * target created, a progress notification before each piece, the time set at the close. */
static int write_decoded(ky_cabx* d, const char* target, const unsigned char* data, size_t length) {
  struct mspack_file* out = sys_open(&d->sys, target, MSPACK_SYS_OPEN_WRITE);
  size_t done = 0;
  if (!out) return MSPACK_ERR_OPEN;
  while (done < length) {
    int piece = (int)(length - done < KY_WRITE_PIECE ? length - done : KY_WRITE_PIECE);
    if (sys_write(out, (void*)(data + done), piece) != piece) {
      sys_close(out);
      return MSPACK_ERR_WRITE;
    }
    done += (size_t)piece;
  }
  sys_close(out);
  return MSPACK_ERR_OK;
}

/* Asks for cabinet `i` of the set again (its data could not be read): the cabinet-needed
 * notification with its name and folder; the folder answered is where it is read from now.
 * 0 when the engine answered -1. */
static int ask_again(ky_cabx* d, ky_cab_chain* cabs, size_t i) {
  const char* path = cabs->items[i]->filename;
  const char* folder = d->folders.items[i];
  const char* name = path + strlen(folder);
  ky_cab_cabinet_record rec;
  char *next, *full;
  memset(&rec, 0, sizeof rec);
  rec.CabinetName = name;
  copy_path(rec.Folder, folder);
  if (d->sink->notify(d->sink->ctx, KY_CAB_NEED_CABINET, &rec) == -1) return 0;
  rec.Folder[KY_CAB_PATH_SIZE - 1] = 0;
  next = with_separator(rec.Folder);
  full = next ? join(next, name, (const char*)NULL) : NULL;
  if (!full || !list_add(&d->cabinet_paths, full)) {
    free(next);
    return 0;
  }
  cabs->items[i]->filename = full;
  free(d->folders.items[i]);
  d->folders.items[i] = next;
  return 1;
}

/* Decodes an entry into `target` with the decompressor. When the data of a later cabinet
 * cannot be read (a cut file, a read or open error; not a corrupt cabinet, another file, an
 * unwritable target or a stop), the cabinet is asked for and the entry decoded again from
 * the start of its folder, with a new decompressor. */
static int extract_entry(ky_cabx* d, ky_cab_chain* cabs, struct mscabd_file* file, const char* target) {
  int attempt;
  for (attempt = 0;; ++attempt) {
    size_t i;
    int err;
    d->failed_read = NULL;
    d->no_signature = 0;
    d->extracting = 1;
    err = d->xcabd->extract(d->xcabd, file, target);
    d->extracting = 0;
    if (err == MSPACK_ERR_OK || d->stopped || d->output_failed || d->no_signature || !d->failed_read ||
        (err != MSPACK_ERR_READ && err != MSPACK_ERR_OPEN && err != MSPACK_ERR_SEEK) || attempt >= 64)
      return err;
    /* The first cabinet is the package file itself, which was found already. */
    for (i = 1; i < cabs->count; ++i)
      if (cabs->items[i]->filename == d->failed_read) break;
    if (i >= cabs->count || !ask_again(d, cabs, i)) return err;
    mspack_destroy_cab_decompressor(d->xcabd);
    d->xcabd = mspack_create_cab_decompressor(&d->sys);
    if (!d->xcabd) return MSPACK_ERR_NOMEMORY;
    /* The data hook sees the entry's data again from its start. */
    if (d->sink->notify(d->sink->ctx, KY_CAB_ENTRY_AGAIN, NULL) == -1) return err;
  }
}

static int worth_decoding_ahead(const struct mscabd_file* file) {
  uint64_t bytes = 0;
  for (; file; file = file->next)
    if ((bytes += file->length) >= KY_PREFETCH_WORTH) return 1;
  return 0;
}

static int enumerate(ky_cabx* d, ky_cab_chain* cabs) {
  const char* path = d->path;
  const char* cut = NULL;
  const char* p;
  char *folder, *name;
  struct mscabd_cabinet* first;
  struct mscabd_file *prev = NULL, *file;
  for (p = path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p;
  if (cut) {
    size_t n = (size_t)(cut - path) + 1;
    folder = (char*)malloc(n + 1);
    if (folder) {
      memcpy(folder, path, n);
      folder[n] = 0;
    }
    name = join(cut + 1, (const char*)NULL);
  } else {
    folder = join("", (const char*)NULL);
    name = join(path, (const char*)NULL);
  }
  if (!folder || !name) {
    free(folder);
    free(name);
    set_error(d, join(path, ": ", mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
    return 0;
  }
  first = open_cabinet(d, &folder, name, 1);
  free(name);
  if (!first) {
    free(folder);
    return 0;
  }
  if (!chain_add(cabs, first)) {
    d->cabd->close(d->cabd, first);
    free(folder);
    return 0;
  }
  if (!list_add(&d->folders, folder)) return 0;

  file = first->files;
  /* Without a data hook the bytes of an entry depend on nothing but the cabinet: entries
   * are decoded ahead on worker threads while the earlier ones are written in order. */
  if (d->decode_skipped && !d->sink->data && d->files->threads > 0 && (has_next(cabs) || worth_decoding_ahead(file)))
    d->prefetch = ky_prefetch_start(d->files, d->first_cabinet, d->first_base, d->scramble, d->files->threads,
                                    KY_PREFETCH_BUDGET);
  d->ahead = file;
  d->ahead_last = NULL;
  for (;;) {
    ky_cab_file_record rec;
    int32_t answer;
    int write, err;
    const unsigned char* decoded;
    if (!file) {
      if (!has_next(cabs)) break;
      if (!append_next(d, cabs)) return 0;
      file = prev ? prev->next : first->files;
      continue;
    }
    if (d->prefetch) offer_ahead(d, cabs, file);
    if (!ky_cab_safe_entry_name(file->filename, strlen(file->filename))) {
      set_error(d, join("unsafe entry name \"", file->filename, "\" (it would leave the target folder)",
                        (const char*)NULL));
      return 0;
    }
    memset(&rec, 0, sizeof rec);
    rec.Name = file->filename;
    rec.Size = file->length;
    rec.DateTime = dos_date_time(file);
    rec.Attributes = (uint32_t)file->attribs;
    answer = d->sink->notify(d->sink->ctx, KY_CAB_BEFORE_FILE, &rec);
    if (answer == -1) return 1;
    /* The entry's folder may continue in the next cabinet: join it first. */
    while (has_next(cabs) && file->folder == last_folder_of(cabs))
      if (!append_next(d, cabs)) return 0;
    rec.Destination[KY_CAB_PATH_SIZE - 1] = 0;
    write = answer == 1 && rec.Destination[0] != 0;
    if (!write && !d->decode_skipped) {
      prev = file;
      file = file->next;
      continue;
    }
    d->entry = &rec;
    decoded = d->prefetch ? ky_prefetch_take(d->prefetch, file) : NULL;
    if (decoded)
      err = write ? write_decoded(d, rec.Destination, decoded, file->length) : MSPACK_ERR_OK;
    else
      err = extract_entry(d, cabs, file, write ? rec.Destination : null_target);
    d->entry = NULL;
    if (d->stopped) return 1;
    if (err != MSPACK_ERR_OK) {
      if (d->output_failed)
        set_error(d, join(rec.Destination, ": cannot write the file", (const char*)NULL));
      else
        set_error(d, join(file->filename, ": ", mspack_error(err), (const char*)NULL));
      return 0;
    }
    if (write) {
      if (times_on_handle(d->files))
        d->files->set_attributes(d->files->ctx, rec.Destination, rec.Attributes & 0x27);
      else
        d->files->set_time_and_attributes(d->files->ctx, rec.Destination, (uint16_t)(rec.DateTime >> 16),
                                          (uint16_t)rec.DateTime, rec.Attributes & 0x27);
      if (d->sink->notify(d->sink->ctx, KY_CAB_AFTER_FILE, &rec) == -1) return 1;
    }
    prev = file;
    file = file->next;
  }
  return 1;
}

int ky_cabx_enumerate(ky_cabx* x, const ky_cab_sink* sink) {
  ky_cab_chain cabs = {NULL, 0, 0};
  int ok;
  if (!x) return 0;
  if (!x->cabd || !x->xcabd) {
    set_error(x, join("the extractor is not open", (const char*)NULL));
    return 0;
  }
  x->sink = sink;
  x->stopped = x->output_failed = 0;
  set_error(x, NULL);
  x->first_cabinet = NULL;
  x->first_base = -1;
  list_clear(&x->cabinet_paths);
  list_clear(&x->folders);
  x->prefetch = NULL;
  ok = enumerate(x, &cabs);
  /* The workers and the extracting decompressor let go of the cabinets before they close. */
  ky_prefetch_stop(x->prefetch);
  x->prefetch = NULL;
  x->ahead = x->ahead_last = NULL;
  ptrs_clear(&x->spanning);
  mspack_destroy_cab_decompressor(x->xcabd);
  x->xcabd = mspack_create_cab_decompressor(&x->sys);
  if (!x->xcabd && ok) {
    set_error(x, join(mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
    ok = 0;
  }
  /* Closing the first cabinet frees the whole set appended to it. */
  if (cabs.count) x->cabd->close(x->cabd, cabs.items[0]);
  free(cabs.items);
  x->sink = NULL;
  x->entry = NULL;
  return ok;
}
