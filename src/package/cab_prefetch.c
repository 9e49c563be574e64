/* Decoding cabinet entries ahead on worker threads (see cab_prefetch.h). */
#include "package/cab_prefetch.h"
#include "package/mspack_heap.h"

#include <stdlib.h>
#include <string.h>

#define KY_PREFETCH_SLOTS 64
#define KY_PREFETCH_MAX_THREADS 8

enum { JOB_QUEUED, JOB_RUNNING, JOB_DONE, JOB_FAILED };

typedef struct ky_job {
  const struct mscabd_file* file;
  unsigned char* data;
  size_t length, written;
  int state;
} ky_job;

typedef struct ky_worker {
  struct mspack_system sys; /* first member: the callbacks recover the worker from it */
  ky_prefetch* owner;
  struct mscab_decompressor* cabd;
  ky_job* job;
  void* thread;
} ky_worker;

struct ky_prefetch {
  const ky_cab_files* files;
  const char* first_cabinet;
  int64_t first_base;
  uint8_t scramble;
  size_t budget, held; /* bytes of the queued, running and done entries */
  void* lock;
  void* work;          /* posted for the workers that sleep, when there is work or at the end */
  void* done;          /* posted when an entry is finished while the enumeration waits */
  int sleeping;        /* workers waiting on `work` */
  int waiting;         /* the enumeration waits on `done` */
  ky_job jobs[KY_PREFETCH_SLOTS];
  size_t head, next, tail; /* the next to take, the next to hand to a worker, the next free slot */
  volatile int quit; /* also read without the lock: a decoding in progress ends early */
  int count;
  ky_worker workers[KY_PREFETCH_MAX_THREADS];
  unsigned char* taken;
};

static const char memory_target[] = "\x02<decode into memory>";

enum { WF_ARCHIVE, WF_MEMORY };

typedef struct ky_wfile {
  int kind;
  ky_worker* worker;
  void* file;
  int64_t base;
} ky_wfile;

static void lock(ky_prefetch* p) { p->files->mutex_lock(p->lock); }
static void unlock(ky_prefetch* p) { p->files->mutex_unlock(p->lock); }

/* ---- the workers' file functions: the cabinets through the layer, the output into memory ---- */

static struct mspack_file* w_open(struct mspack_system* self, const char* filename, int mode) {
  ky_worker* w = (ky_worker*)self;
  const ky_prefetch* p = w->owner;
  ky_wfile* f = (ky_wfile*)calloc(1, sizeof *f);
  if (!f) return NULL;
  f->worker = w;
  if (mode == MSPACK_SYS_OPEN_READ) {
    int first = p->first_cabinet && strcmp(p->first_cabinet, filename) == 0;
    f->kind = WF_ARCHIVE;
    f->file = p->files->open_read(p->files->ctx, filename);
    if (f->file) f->base = first ? p->first_base : ky_cab_find_signature(p->files, f->file, 0, p->scramble);
    if (!f->file || f->base < 0 || !p->files->seek(f->file, f->base, 0)) {
      if (f->file) p->files->close(f->file);
      free(f);
      return NULL;
    }
  } else if (mode == MSPACK_SYS_OPEN_WRITE && strcmp(filename, memory_target) == 0 && w->job) {
    f->kind = WF_MEMORY;
  } else {
    free(f);
    return NULL;
  }
  return (struct mspack_file*)f;
}

static void w_close(struct mspack_file* file) {
  ky_wfile* f = (ky_wfile*)file;
  if (!f) return;
  if (f->kind == WF_ARCHIVE) f->worker->owner->files->close(f->file);
  free(f);
}

static int w_read(struct mspack_file* file, void* buffer, int bytes) {
  ky_wfile* f = (ky_wfile*)file;
  const ky_prefetch* p = f->worker->owner;
  int64_t n;
  if (f->kind != WF_ARCHIVE || bytes < 0) return -1;
  n = p->files->read(f->file, buffer, (size_t)bytes);
  if (n < 0) return -1;
  if (p->scramble) {
    uint8_t* b = (uint8_t*)buffer;
    int64_t i;
    for (i = 0; i < n; ++i) b[i] ^= p->scramble;
  }
  return (int)n;
}

static int w_write(struct mspack_file* file, void* buffer, int bytes) {
  ky_wfile* f = (ky_wfile*)file;
  ky_job* job = f->worker->job;
  if (f->kind != WF_MEMORY || bytes < 0 || (size_t)bytes > job->length - job->written) return -1;
  /* At the end (the engine stopped, or had what it wanted) nothing more is decoded. */
  if (f->worker->owner->quit) return -1;
  memcpy(job->data + job->written, buffer, (size_t)bytes);
  job->written += (size_t)bytes;
  return bytes;
}

static int w_seek(struct mspack_file* file, off_t offset, int mode) {
  ky_wfile* f = (ky_wfile*)file;
  const ky_cab_files* files = f->worker->owner->files;
  int ok;
  if (f->kind != WF_ARCHIVE) return -1;
  switch (mode) {
    case MSPACK_SYS_SEEK_START: ok = offset >= 0 && files->seek(f->file, f->base + (int64_t)offset, 0); break;
    case MSPACK_SYS_SEEK_CUR: ok = files->seek(f->file, (int64_t)offset, 1); break;
    case MSPACK_SYS_SEEK_END: ok = files->seek(f->file, (int64_t)offset, 2); break;
    default: return -1;
  }
  return ok ? 0 : -1;
}

static off_t w_tell(struct mspack_file* file) {
  ky_wfile* f = (ky_wfile*)file;
  int64_t pos;
  if (f->kind != WF_ARCHIVE) return -1;
  pos = f->worker->owner->files->tell(f->file);
  return pos < 0 ? (off_t)-1 : (off_t)(pos - f->base);
}

/* ---- the workers ---- */

static void worker_main(void* arg) {
  ky_worker* w = (ky_worker*)arg;
  ky_prefetch* p = w->owner;
  lock(p);
  for (;;) {
    ky_job* job;
    int ok, wake;
    /* Asleep only while there is nothing to do: a free lock and a queue costs no system call. */
    while (!p->quit && p->next == p->tail) {
      ++p->sleeping;
      unlock(p);
      p->files->semaphore_wait(p->work);
      lock(p);
    }
    if (p->quit) {
      unlock(p);
      return;
    }
    job = &p->jobs[p->next % KY_PREFETCH_SLOTS];
    ++p->next;
    job->state = JOB_RUNNING;
    unlock(p);

    w->job = job;
    job->written = 0;
    ok = w->cabd->extract(w->cabd, (struct mscabd_file*)job->file, memory_target) == MSPACK_ERR_OK &&
         job->written == job->length;
    w->job = NULL;

    lock(p);
    job->state = ok ? JOB_DONE : JOB_FAILED;
    wake = p->waiting;
    p->waiting = 0;
    if (wake) p->files->semaphore_post(p->done, 1);
  }
}

static int has_threads(const ky_cab_files* files) {
  return files && files->threads > 0 && files->thread_start && files->thread_join && files->semaphore_create &&
         files->semaphore_post && files->semaphore_wait && files->semaphore_free && files->mutex_create &&
         files->mutex_lock && files->mutex_unlock && files->mutex_free;
}

ky_prefetch* ky_prefetch_start(const ky_cab_files* files, const char* first_cabinet, int64_t first_base,
                               uint8_t scramble, int threads, size_t budget) {
  ky_prefetch* p;
  int i;
  if (!has_threads(files) || threads <= 0 || budget == 0) return NULL;
  if (threads > files->threads) threads = files->threads;
  if (threads > KY_PREFETCH_MAX_THREADS) threads = KY_PREFETCH_MAX_THREADS;
  p = (ky_prefetch*)calloc(1, sizeof *p);
  if (!p) return NULL;
  p->files = files;
  p->first_cabinet = first_cabinet;
  p->first_base = first_base;
  p->scramble = scramble;
  p->budget = budget;
  p->lock = files->mutex_create();
  p->work = files->semaphore_create(0);
  p->done = files->semaphore_create(0);
  if (!p->lock || !p->work || !p->done) {
    ky_prefetch_stop(p);
    return NULL;
  }
  for (i = 0; i < threads; ++i) {
    ky_worker* w = &p->workers[p->count];
    w->sys.open = w_open;
    w->sys.close = w_close;
    w->sys.read = w_read;
    w->sys.write = w_write;
    w->sys.seek = w_seek;
    w->sys.tell = w_tell;
    ky_mspack_use_heap(&w->sys);
    w->sys.null_ptr = NULL;
    w->owner = p;
    w->cabd = mspack_create_cab_decompressor(&w->sys);
    if (!w->cabd) break;
    w->thread = files->thread_start(worker_main, w);
    if (!w->thread) {
      mspack_destroy_cab_decompressor(w->cabd);
      w->cabd = NULL;
      break;
    }
    ++p->count;
  }
  if (p->count == 0) {
    ky_prefetch_stop(p);
    return NULL;
  }
  return p;
}

int ky_prefetch_offer(ky_prefetch* p, const struct mscabd_file* file, int folder_in_one_cabinet) {
  ky_job* job;
  size_t length;
  if (!p || !file) return 0;
  length = file->length;
  /* An entry that does not start its folder needs the entries before it decoded first; one
   * larger than half the budget is decoded by the enumeration as it goes. */
  if (file->offset != 0 || !file->folder || !folder_in_one_cabinet || length == 0 || length > p->budget / 2) return 0;
  lock(p);
  if (p->tail - p->head >= KY_PREFETCH_SLOTS || p->held + length > p->budget) {
    unlock(p);
    return -1;
  }
  unlock(p);
  job = &p->jobs[p->tail % KY_PREFETCH_SLOTS];
  job->data = (unsigned char*)malloc(length);
  if (!job->data) return -1;
  job->file = file;
  job->length = length;
  job->written = 0;
  job->state = JOB_QUEUED;
  lock(p);
  p->held += length;
  ++p->tail;
  if (p->sleeping > 0) {
    --p->sleeping;
    p->files->semaphore_post(p->work, 1);
  }
  unlock(p);
  return 1;
}

const unsigned char* ky_prefetch_take(ky_prefetch* p, const struct mscabd_file* file) {
  ky_job* job;
  int state;
  if (!p) return NULL;
  free(p->taken);
  p->taken = NULL;
  lock(p);
  if (p->head == p->tail || p->jobs[p->head % KY_PREFETCH_SLOTS].file != file) {
    unlock(p);
    return NULL;
  }
  job = &p->jobs[p->head % KY_PREFETCH_SLOTS];
  for (;;) {
    state = job->state;
    if (state == JOB_DONE || state == JOB_FAILED) break;
    p->waiting = 1;
    unlock(p);
    p->files->semaphore_wait(p->done);
    lock(p);
  }
  ++p->head;
  p->held -= job->length;
  unlock(p);
  if (state == JOB_FAILED) {
    free(job->data);
    job->data = NULL;
    return NULL;
  }
  p->taken = job->data;
  job->data = NULL;
  return p->taken;
}

void ky_prefetch_stop(ky_prefetch* p) {
  int i;
  size_t k;
  if (!p) return;
  if (p->lock) {
    lock(p);
    p->quit = 1;
    unlock(p);
  }
  /* Every worker wakes: the sleeping ones now, the others find the end before they sleep. */
  if (p->work) p->files->semaphore_post(p->work, p->count);
  for (i = 0; i < p->count; ++i) {
    p->files->thread_join(p->workers[i].thread);
    mspack_destroy_cab_decompressor(p->workers[i].cabd);
  }
  for (k = 0; k < KY_PREFETCH_SLOTS; ++k) free(p->jobs[k].data);
  free(p->taken);
  if (p->lock) p->files->mutex_free(p->lock);
  if (p->work) p->files->semaphore_free(p->work);
  if (p->done) p->files->semaphore_free(p->done);
  free(p);
}
