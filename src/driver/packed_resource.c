/* Restores a packed carried helper with libmspack's MS-ZIP decoder, from memory to memory. */
#include "driver/packed_resource.h"

#include <mspack.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "mszip.h"
#include "package/mspack_heap.h"

#define KY_PACKED_HEADER 8

/* Serves as the decoder's input and output at once: data, size and pos describe the packed side,
   and the out fields the restored side. pos never passes size, and outPos never passes outSize. */
typedef struct {
  const unsigned char* data;
  unsigned long size;
  unsigned long pos;
  unsigned char* out;
  unsigned long outSize;
  unsigned long outPos;
  int overflow;
} TMemoryFile;

/* Returns fewer bytes near the end of the data and 0 once it is used up, which the decoder takes
   as end of input. */
static int MemRead(struct mspack_file* file, void* buffer, int bytes) {
  TMemoryFile* f = (TMemoryFile*)file;
  unsigned long left = f->size - f->pos;
  unsigned long count = bytes < 0 ? 0 : (unsigned long)bytes;
  if (count > left) count = left;
  memcpy(buffer, f->data + f->pos, count);
  f->pos += count;
  return (int)count;
}

/* Writes the whole block or nothing. Comparing with the room left, rather than adding to outPos,
   avoids an overflow in the sum. */
static int MemWrite(struct mspack_file* file, void* buffer, int bytes) {
  TMemoryFile* f = (TMemoryFile*)file;
  unsigned long count = bytes < 0 ? 0 : (unsigned long)bytes;
  if (count > f->outSize - f->outPos) {
    f->overflow = 1;
    return -1;
  }
  memcpy(f->out + f->outPos, buffer, count);
  f->outPos += count;
  return bytes;
}

long KyPackedResourceSize(const void* data, unsigned long size) {
  const unsigned char* p = (const unsigned char*)data;
  if (!p || size < KY_PACKED_HEADER || memcmp(p, "KYMZ", 4) != 0) return -1;
  /* The size is little-endian: 00 10 00 00 means 4096. Values above 0x7FFFFFFF are refused because
     long has 32 bits on Windows and negative results mean failure. */
  unsigned long n = (unsigned long)p[4] | ((unsigned long)p[5] << 8) | ((unsigned long)p[6] << 16) |
                    ((unsigned long)p[7] << 24);
  if (n > 0x7FFFFFFFUL) return -1;
  return (long)n;
}

int KyUnpackResource(const void* data, unsigned long size, void* out, unsigned long outSize) {
  long expected = KyPackedResourceSize(data, size);
  if (expected < 0 || (unsigned long)expected != outSize) return 0;
  if (outSize == 0) return 1;
  struct mspack_system sys;
  /* Must come before the callbacks are set, or it would erase them. */
  memset(&sys, 0, sizeof(sys));
  sys.read = MemRead;
  sys.write = MemWrite;
  ky_mspack_use_heap(&sys);
  TMemoryFile file;
  file.data = (const unsigned char*)data + KY_PACKED_HEADER;
  file.size = size - KY_PACKED_HEADER;
  file.pos = 0;
  file.out = (unsigned char*)out;
  file.outSize = outSize;
  file.outPos = 0;
  file.overflow = 0;
  /* The input buffer is 4096 bytes, and the final 0 turns repair mode off, so a damaged frame is
     reported as an error instead of being patched over. */
  struct mszipd_stream* zip =
      mszipd_init(&sys, (struct mspack_file*)&file, (struct mspack_file*)&file, 4096, 0);
  if (!zip) return 0;
  int error = mszipd_decompress(zip, (off_t)outSize);
  mszipd_free(zip);
  return error == MSPACK_ERR_OK && !file.overflow && file.outPos == outSize;
}
