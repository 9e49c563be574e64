/* The entries of a cabinet decoded ahead on worker threads, while the enumeration writes and
 * reports the earlier ones in order (part of the extractor core, package/cab_core.c). Each
 * worker has a decompressor of its own over the core's file layer; the decoded bytes are held
 * in memory, within a budget, until the enumeration takes them. Only entries that start their
 * cabinet folder and whose folder lies within one cabinet file are decoded ahead: their bytes
 * do not depend on any other entry. The threads and semaphores come from the file layer, so
 * the core itself stays free of any system header. */
#ifndef KY_PACKAGE_CAB_PREFETCH_H
#define KY_PACKAGE_CAB_PREFETCH_H

#include <mspack.h>
#include <stddef.h>
#include <stdint.h>

#include "package/cab_core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ky_prefetch ky_prefetch;

/* Starts up to `threads` workers that read the cabinets through `files` (the cabinet at offset
 * `first_base` in `first_cabinet`, where the enumeration found it, the first signature match
 * in the other files; every byte combined with `scramble`) and hold at most `budget` decoded
 * bytes. NULL when the layer has
 * no threads or none could be started (the caller then decodes everything itself). */
ky_prefetch* ky_prefetch_start(const ky_cab_files* files, const char* first_cabinet, int64_t first_base,
                               uint8_t scramble, int threads, size_t budget);
/* Offers the next entry (entries are offered in the order they are taken): 1 when it is
 * queued, 0 when it is not one to decode ahead, -1 when the budget or the queue is full now. */
int ky_prefetch_offer(ky_prefetch* p, const struct mscabd_file* file, int folder_in_one_cabinet);
/* The decoded bytes of `file` when it is the next queued entry and its decoding succeeded
 * (waiting for it); NULL otherwise, and the caller decodes the entry itself. The bytes stay
 * valid until the next take or the stop. */
const unsigned char* ky_prefetch_take(ky_prefetch* p, const struct mscabd_file* file);
/* Ends the workers (each finishes the entry it decodes) and frees everything. */
void ky_prefetch_stop(ky_prefetch* p);

#ifdef __cplusplus
}
#endif

#endif
