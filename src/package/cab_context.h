/* The decompression context of the extractor core, shared by its two halves: the enumeration
 * (package/cab_core.c) and the decompressor's file callbacks (package/cab_io.c). */
#ifndef KY_PACKAGE_CAB_CONTEXT_H
#define KY_PACKAGE_CAB_CONTEXT_H

#include <mspack.h>
#include <stddef.h>
#include <stdint.h>

#include "package/cab_core.h"
#include "package/cab_prefetch.h"
#include "package/cab_util.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The target an entry that is not written is decoded into (nothing is opened). */
extern const char ky_null_target[];

/* The piece in which bytes decoded ahead are written or compared (each with its progress
 * notification). */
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

  /* An entry answered 2: its target is an existing file that is compared, not written. */
  int compare;
  int mismatch;                  /* it does not hold the entry's bytes, or cannot be compared */
  int compared;                  /* it held all of them: only its time was set */
  uint32_t compared_attributes;  /* its attribute bits when it was opened */
  unsigned char* scratch;        /* KY_WRITE_PIECE bytes read from it */
};

/* 1 when the file layer sets the stored time on the written file's handle and then the
 * attributes by path (set_file_time and set_attributes), else set_time_and_attributes does both. */
static inline int ky_times_on_handle(const ky_cab_files* files) { return files->set_file_time && files->set_attributes; }

/* The file callbacks of libmspack's system record over the context's file layer. */
void ky_cabx_use_file_layer(ky_cabx* d);
/* Replaces the context's error text (owned; NULL clears it). */
void ky_cabx_set_error(ky_cabx* d, char* text);
/* The text of a libmspack error code. */
const char* ky_mspack_error(int code);
/* Writes (or, with compare, compares) bytes decoded ahead at target as the decompressor
 * would: a progress notification before each piece, the time set at the close. */
int ky_write_decoded(ky_cabx* d, const char* target, const unsigned char* data, size_t length);

#ifdef __cplusplus
}
#endif

#endif
