/* What every mspack_system of the extractor and the runtime has alike: no messages, memory
 * from the C heap. The file functions stay each reader's own. */
#ifndef KY_PACKAGE_MSPACK_HEAP_H
#define KY_PACKAGE_MSPACK_HEAP_H

#include <mspack.h>
#include <stdlib.h>
#include <string.h>

static void ky_ms_message(struct mspack_file* file, const char* format, ...) {
  (void)file;
  (void)format;
}
static void* ky_ms_alloc(struct mspack_system* self, size_t bytes) {
  (void)self;
  return malloc(bytes);
}
static void ky_ms_free(void* p) { free(p); }
static void ky_ms_copy(void* src, void* dst, size_t bytes) { memmove(dst, src, bytes); }

static inline void ky_mspack_use_heap(struct mspack_system* sys) {
  sys->message = ky_ms_message;
  sys->alloc = ky_ms_alloc;
  sys->free = ky_ms_free;
  sys->copy = ky_ms_copy;
}

#endif
