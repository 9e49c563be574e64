/* The cabinet extractor core (see cab_core.h). */
#include "package/cab_core.h"

#include <stdlib.h>
#include <string.h>

#include "package/cab_context.h"
#include "package/mspack_heap.h"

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

/* The decoded bytes held for the entries decoded ahead (the runtime stays well below 64 MB). */
#define KY_PREFETCH_BUDGET (20u << 20)
/* Workers are started only for a cabinet whose entries hold this much, or a cabinet set (whose
 * later cabinets are not known yet): for less, starting and ending the threads costs more than
 * decoding ahead saves (a package's preparation entries). */
#define KY_PREFETCH_WORTH (1u << 20)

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
  ky_cabx_use_file_layer(x);
  ky_mspack_use_heap(&x->sys);
  x->sys.null_ptr = NULL;
  x->files = files;
  x->index = signature_index;
  x->scramble = scramble;
  x->decode_skipped = 1;
  x->path = ky_join(path, (const char*)NULL);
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
  ky_texts_clear(&x->cabinet_paths);
  ky_texts_clear(&x->folders);
  free(x->path);
  free(x->error);
  free(x->scratch);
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
    if (!ky_texts_add(&d->cabinet_paths, ky_join(*folder, name, (const char*)NULL))) {
      ky_cabx_set_error(d, ky_join(name, ": ", ky_mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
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
      ky_cabx_set_error(d, ky_join(full, ": ", d->no_signature ? "no cabinet signature found" : ky_mspack_error(err),
                        (const char*)NULL));
      return NULL;
    }
    /* A set that is never found must end: the engine answers until it gives up, but a folder
     * that holds an unreadable file would otherwise be offered forever. */
    if (attempt >= 64) {
      ky_cabx_set_error(d, ky_join(full, ": ", ky_mspack_error(err), (const char*)NULL));
      return NULL;
    }
    memset(&rec, 0, sizeof rec);
    rec.CabinetName = name;
    ky_copy_path(rec.Folder, *folder);
    if (d->sink->notify(d->sink->ctx, KY_CAB_NEED_CABINET, &rec) == -1) {
      ky_cabx_set_error(d, ky_join(full, ": ", ky_mspack_error(err), (const char*)NULL));
      return NULL;
    }
    rec.Folder[KY_CAB_PATH_SIZE - 1] = 0;
    next = ky_with_separator(rec.Folder);
    if (!next) {
      ky_cabx_set_error(d, ky_join(full, ": ", ky_mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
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
  struct mscabd_cabinet** items =
      (struct mscabd_cabinet**)ky_grow(c->items, &c->capacity, c->count, sizeof *items);
  if (!items) return 0;
  c->items = items;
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
    ky_cabx_set_error(d, ky_join("the next cabinet \"", last->nextname ? last->nextname : "", "\" is not a plain file name",
                      (const char*)NULL));
    return 0;
  }
  in_last = ky_join(last_folder, last->nextname, (const char*)NULL);
  in_first = ky_join(first_folder, last->nextname, (const char*)NULL);
  if (!in_last || !in_first) {
    free(in_last);
    free(in_first);
    ky_cabx_set_error(d, ky_join(last->nextname, ": ", ky_mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
    return 0;
  }
  if (!d->files->exists(d->files->ctx, in_last) && d->files->exists(d->files->ctx, in_first)) {
    folder = ky_join(first_folder, (const char*)NULL);
    candidate = in_first;
    free(in_last);
  } else {
    folder = ky_join(last_folder, (const char*)NULL);
    candidate = in_last;
    free(in_first);
  }
  /* A cabinet that names itself, or an earlier one, as the next would make the set endless. */
  for (i = 0; i < d->cabinet_paths.count; ++i)
    if (ky_same_file_name(d->cabinet_paths.items[i], candidate)) {
      ky_cabx_set_error(d, ky_join(candidate, ": the cabinet set loops back to this cabinet", (const char*)NULL));
      free(candidate);
      free(folder);
      return 0;
    }
  free(candidate);
  if (!folder) return 0;
  /* The last folder so far may continue in the next cabinet: it is never decoded ahead. */
  if (!ky_ptrs_add(&d->spanning, last_folder_of(cabs))) {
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
    ky_cabx_set_error(d, ky_join(folder, last->nextname, ": does not continue the cabinet set (", ky_mspack_error(err), ")",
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
  if (!ky_texts_add(&d->folders, folder)) return 0;
  return 1;
}

/* True when the folder's data lies within one cabinet file: neither the last folder of a
 * cabinet that is continued nor one that was joined to the next cabinet's first. */
static int folder_in_one_cabinet(const ky_cabx* d, const ky_cab_chain* cabs, const struct mscabd_folder* folder) {
  if (ky_ptrs_has(&d->spanning, folder)) return 0;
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
  ky_copy_path(rec.Folder, folder);
  if (d->sink->notify(d->sink->ctx, KY_CAB_NEED_CABINET, &rec) == -1) return 0;
  rec.Folder[KY_CAB_PATH_SIZE - 1] = 0;
  next = ky_with_separator(rec.Folder);
  full = next ? ky_join(next, name, (const char*)NULL) : NULL;
  if (!full || !ky_texts_add(&d->cabinet_paths, full)) {
    free(next);
    return 0;
  }
  cabs->items[i]->filename = full;
  free(d->folders.items[i]);
  d->folders.items[i] = next;
  return 1;
}

/* A new decompressor, for an entry decoded again from the start of its folder, and the data
 * hook's engine told so (the entry-again notification): MSPACK_ERR_OK, MSPACK_ERR_NOMEMORY, or
 * -1 when the engine answered -1. */
static int decode_again(ky_cabx* d) {
  mspack_destroy_cab_decompressor(d->xcabd);
  d->xcabd = mspack_create_cab_decompressor(&d->sys);
  if (!d->xcabd) return MSPACK_ERR_NOMEMORY;
  return d->sink->notify(d->sink->ctx, KY_CAB_ENTRY_AGAIN, NULL) == -1 ? -1 : MSPACK_ERR_OK;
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
    switch (decode_again(d)) {
      case MSPACK_ERR_OK: break;
      case MSPACK_ERR_NOMEMORY: return MSPACK_ERR_NOMEMORY;
      default: return err;
    }
  }
}

/* Decodes an entry to its target (write) or into nothing. The target of an entry answered 2 is
 * compared first where that costs no more than writing it: bytes decoded ahead, or an entry
 * that starts its folder (nothing before it is decoded, and it is decoded again only when the
 * file differs), or an empty one. A file that holds the same bytes keeps them (only its time
 * is set: compared). For one that does not, or cannot be compared, the engine is told with the
 * replace-file notification, whose answer then counts for the entry; nothing of the file was
 * changed. */
static int decode_entry(ky_cabx* d, ky_cab_chain* cabs, struct mscabd_file* file, ky_cab_file_record* rec,
                        int32_t answer, int* write) {
  const unsigned char* decoded = d->prefetch ? ky_prefetch_take(d->prefetch, file) : NULL;
  int err;
  d->compared = d->mismatch = 0;
  if (*write && answer == 2) {
    if (decoded || file->offset == 0 || file->length == 0) {
      d->compare = 1;
      /* An empty entry has nothing to decode wherever it lies. */
      err = decoded || file->length == 0 ? ky_write_decoded(d, rec->Destination, decoded, file->length)
                                         : extract_entry(d, cabs, file, rec->Destination);
      d->compare = 0;
      if (!d->mismatch || d->stopped) return err;
      if (!decoded && file->length != 0) {
        /* The entry is decoded again from its start. */
        const int again = decode_again(d);
        if (again == MSPACK_ERR_NOMEMORY) return again;
        if (again != MSPACK_ERR_OK) {
          d->stopped = 1;
          return err;
        }
      }
    }
    d->mismatch = 0;
    answer = d->sink->notify(d->sink->ctx, KY_CAB_REPLACE_FILE, rec);
    if (answer == -1) {
      d->stopped = 1;
      return MSPACK_ERR_OK;
    }
    rec->Destination[KY_CAB_PATH_SIZE - 1] = 0;
    *write = answer == 1 && rec->Destination[0] != 0;
  }
  if (decoded) return *write ? ky_write_decoded(d, rec->Destination, decoded, file->length) : MSPACK_ERR_OK;
  if (!*write && !d->decode_skipped) return MSPACK_ERR_OK;
  return extract_entry(d, cabs, file, *write ? rec->Destination : ky_null_target);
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
    name = ky_join(cut + 1, (const char*)NULL);
  } else {
    folder = ky_join("", (const char*)NULL);
    name = ky_join(path, (const char*)NULL);
  }
  if (!folder || !name) {
    free(folder);
    free(name);
    ky_cabx_set_error(d, ky_join(path, ": ", ky_mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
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
  if (!ky_texts_add(&d->folders, folder)) return 0;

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
    if (!file) {
      if (!has_next(cabs)) break;
      if (!append_next(d, cabs)) return 0;
      file = prev ? prev->next : first->files;
      continue;
    }
    if (d->prefetch) offer_ahead(d, cabs, file);
    if (!ky_cab_safe_entry_name(file->filename, strlen(file->filename))) {
      ky_cabx_set_error(d, ky_join("unsafe entry name \"", file->filename, "\" (it would leave the target folder)",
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
    write = (answer == 1 || answer == 2) && rec.Destination[0] != 0;
    if (!write && !d->decode_skipped) {
      prev = file;
      file = file->next;
      continue;
    }
    d->entry = &rec;
    err = decode_entry(d, cabs, file, &rec, answer, &write);
    d->entry = NULL;
    if (d->stopped) return 1;
    if (err != MSPACK_ERR_OK) {
      if (d->output_failed)
        ky_cabx_set_error(d, ky_join(rec.Destination, ": cannot write the file", (const char*)NULL));
      else
        ky_cabx_set_error(d, ky_join(file->filename, ": ", ky_mspack_error(err), (const char*)NULL));
      return 0;
    }
    if (write) {
      /* A file that held the entry's bytes got its time on its handle; its attributes are
       * set only when they differ. */
      if (d->compared && ky_times_on_handle(d->files)) {
        if ((d->compared_attributes & 0x27) != (rec.Attributes & 0x27))
          d->files->set_time_and_attributes(d->files->ctx, rec.Destination, (uint16_t)(rec.DateTime >> 16),
                                            (uint16_t)rec.DateTime, rec.Attributes & 0x27);
      } else if (ky_times_on_handle(d->files))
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
    ky_cabx_set_error(x, ky_join("the extractor is not open", (const char*)NULL));
    return 0;
  }
  x->sink = sink;
  x->stopped = x->output_failed = 0;
  ky_cabx_set_error(x, NULL);
  x->first_cabinet = NULL;
  x->first_base = -1;
  ky_texts_clear(&x->cabinet_paths);
  ky_texts_clear(&x->folders);
  x->prefetch = NULL;
  ok = enumerate(x, &cabs);
  /* The workers and the extracting decompressor let go of the cabinets before they close. */
  ky_prefetch_stop(x->prefetch);
  x->prefetch = NULL;
  x->ahead = x->ahead_last = NULL;
  ky_ptrs_clear(&x->spanning);
  mspack_destroy_cab_decompressor(x->xcabd);
  x->xcabd = mspack_create_cab_decompressor(&x->sys);
  if (!x->xcabd && ok) {
    ky_cabx_set_error(x, ky_join(ky_mspack_error(MSPACK_ERR_NOMEMORY), (const char*)NULL));
    ok = 0;
  }
  /* Closing the first cabinet frees the whole set appended to it. */
  if (cabs.count) x->cabd->close(x->cabd, cabs.items[0]);
  free(cabs.items);
  x->sink = NULL;
  x->entry = NULL;
  return ok;
}
