/* Small helpers of the extractor core (see cab_util.h). */
#include "package/cab_util.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "package/cab_core.h"

#ifdef _WIN32
#define KY_SEPARATOR '\\'
#else
#define KY_SEPARATOR '/'
#endif

/* Capacity goes 8, 16, 32 and so on, so repeated appends copy each item only a few times on
   average. A failed realloc leaves the old block alive and capacity as it was. */
void* ky_grow(void* items, size_t* capacity, size_t count, size_t size) {
  size_t n;
  void* grown;
  if (count < *capacity) return items;
  n = *capacity ? *capacity * 2 : 8;
  grown = realloc(items, n * size);
  if (grown) *capacity = n;
  return grown;
}

int ky_texts_add(ky_text_list* list, char* text) {
  char** items;
  if (!text) return 0;
  /* The result goes into a local first: if growing fails, list->items must still point to the old
     block, or its texts would be lost. */
  items = (char**)ky_grow(list->items, &list->capacity, list->count, sizeof *items);
  if (!items) {
    free(text);
    return 0;
  }
  list->items = items;
  list->items[list->count++] = text;
  return 1;
}

void ky_texts_clear(ky_text_list* list) {
  size_t i;
  for (i = 0; i < list->count; ++i) free(list->items[i]);
  free(list->items);
  list->items = NULL;
  list->count = list->capacity = 0;
}

int ky_ptrs_add(ky_ptr_list* list, const void* p) {
  const void** items = (const void**)ky_grow((void*)list->items, &list->capacity, list->count, sizeof *items);
  if (!items) return 0;
  list->items = items;
  list->items[list->count++] = p;
  return 1;
}

int ky_ptrs_has(const ky_ptr_list* list, const void* p) {
  size_t i;
  for (i = 0; i < list->count; ++i)
    if (list->items[i] == p) return 1;
  return 0;
}

/* Frees the array alone; what the pointers refer to belongs to others. */
void ky_ptrs_clear(ky_ptr_list* list) {
  free((void*)list->items);
  list->items = NULL;
  list->count = list->capacity = 0;
}

/* Walks the arguments twice, first to measure and then to copy, so the list is started anew for
   the second pass. The end mark must be a pointer-typed NULL, because a bare NULL may be passed as
   an int. */
char* ky_join(const char* first, ...) {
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

char* ky_with_separator(const char* folder) {
  size_t n = strlen(folder);
  /* The length test comes first, since folder[n - 1] would lie before an empty text. */
  if (n == 0 || folder[n - 1] == '\\' || folder[n - 1] == '/') return ky_join(folder, (const char*)NULL);
  {
    char sep[2] = {KY_SEPARATOR, 0};
    return ky_join(folder, sep, (const char*)NULL);
  }
}

int ky_same_file_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a == '/' ? '\\' : *a, y = *b == '/' ? '\\' : *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return 0;
    /* Here x equals y, so a zero means both texts ended together; "Dir/A" matches "dir\a", while
       "a" and "ab" already differed above. */
    if (!x) return 1;
  }
}

void ky_copy_path(char* dst, const char* src) {
  size_t n = strlen(src);
  if (n > KY_CAB_PATH_SIZE - 1) n = KY_CAB_PATH_SIZE - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}
