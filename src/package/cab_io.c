/* The decompressor's file callbacks of the extractor core (see cab_context.h): cabinets found
 * by their signature inside their files, with the scrambling removed and the data block
 * payloads handed to the data hook; outputs written, or compared with an existing file. */
#include <stdlib.h>
#include <string.h>

#include "package/cab_context.h"

const char ky_null_target[] = "\x01<decode into nothing>";

enum { KIND_ARCHIVE, KIND_OUTPUT, KIND_COMPARE, KIND_NULL };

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

void ky_cabx_set_error(ky_cabx* x, char* text) {
  free(x->error);
  x->error = text;
}

/* The target of an entry answered 2: the existing file, when it has the entry's size and can
 * be opened for reading and writing. NULL (with the mismatch noted) when it cannot. */
static void* open_compared(ky_cabx* d, const char* filename) {
  void* file = NULL;
  if (d->files->open_existing && (d->scratch || (d->scratch = (unsigned char*)malloc(KY_WRITE_PIECE))))
    file = d->files->open_existing(d->files->ctx, filename, d->entry->Size, &d->compared_attributes);
  if (!file) d->mismatch = 1;
  return file;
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
    if (strcmp(filename, ky_null_target) != 0) {
      if (d->compare && d->entry) {
        f->file = open_compared(d, filename);
        f->kind = KIND_COMPARE;
      } else {
        f->file = d->files->create(d->files->ctx, filename);
        f->kind = KIND_OUTPUT;
        if (!f->file) d->output_failed = 1;
      }
      if (!f->file) {
        free(f);
        return NULL;
      }
    }
  } else {
    free(f);
    return NULL;
  }
  return (struct mspack_file*)f;
}

static void sys_close(struct mspack_file* file) {
  ky_ms_file* f = (ky_ms_file*)file;
  ky_cabx* d;
  if (!f) return;
  d = f->owner;
  if (f->file) {
    /* A compared file that held every byte is the entry's file. */
    if (f->kind == KIND_COMPARE && d->entry && !d->mismatch && f->written == d->entry->Size) d->compared = 1;
    /* The written entry gets its stored time before it is closed. */
    if ((f->kind == KIND_OUTPUT || (f->kind == KIND_COMPARE && d->compared)) && d->entry && ky_times_on_handle(d->files))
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

/* 1 when the compared file goes on with these bytes. */
static int same_bytes(ky_cabx* d, void* file, const unsigned char* buffer, int bytes) {
  int done = 0;
  while (done < bytes) {
    int piece = bytes - done < KY_WRITE_PIECE ? bytes - done : KY_WRITE_PIECE;
    if (d->files->read(file, d->scratch, (size_t)piece) != piece || memcmp(d->scratch, buffer + done, (size_t)piece))
      return 0;
    done += piece;
  }
  return 1;
}

static int sys_write(struct mspack_file* file, void* buffer, int bytes) {
  ky_ms_file* f = (ky_ms_file*)file;
  ky_cabx* d = f->owner;
  if (bytes < 0) return -1;
  if (f->kind == KIND_NULL) return bytes;
  if (f->kind != KIND_OUTPUT && f->kind != KIND_COMPARE) return -1;
  /* The first byte that differs ends the comparison: the entry is then written after all. */
  if (f->kind == KIND_COMPARE && !same_bytes(d, f->file, (const unsigned char*)buffer, bytes)) {
    d->mismatch = 1;
    return -1;
  }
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
  if (f->kind == KIND_OUTPUT && d->files->write(f->file, buffer, (size_t)bytes) != bytes) {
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

void ky_cabx_use_file_layer(ky_cabx* d) {
  d->sys.open = sys_open;
  d->sys.close = sys_close;
  d->sys.read = sys_read;
  d->sys.write = sys_write;
  d->sys.seek = sys_seek;
  d->sys.tell = sys_tell;
}

const char* ky_mspack_error(int code) {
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

int ky_write_decoded(ky_cabx* d, const char* target, const unsigned char* data, size_t length) {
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
