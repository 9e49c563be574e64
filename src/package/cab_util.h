/* Small helpers of the extractor core (package/cab_core.c): growable lists of texts and of
 * pointers, and path texts. Every text is allocated with malloc and owned by its list. */
#ifndef KY_PACKAGE_CAB_UTIL_H
#define KY_PACKAGE_CAB_UTIL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `items` (count used of capacity, each `size` bytes) with room for one more: the same block,
 * a larger one (capacity updated), or NULL when there is no memory (nothing changed). */
void* ky_grow(void* items, size_t* capacity, size_t count, size_t size);

/* Texts the list owns. */
typedef struct ky_text_list {
  char** items;
  size_t count, capacity;
} ky_text_list;
/* Appends `text` (taken over; freed when it cannot be added); 0 for a NULL text or no memory. */
int ky_texts_add(ky_text_list* list, char* text);
void ky_texts_clear(ky_text_list* list);

/* Pointers the list does not own. */
typedef struct ky_ptr_list {
  const void** items;
  size_t count, capacity;
} ky_ptr_list;
int ky_ptrs_add(ky_ptr_list* list, const void* p);
int ky_ptrs_has(const ky_ptr_list* list, const void* p);
void ky_ptrs_clear(ky_ptr_list* list);

/* The texts joined (up to the terminating NULL), newly allocated; NULL without memory. */
char* ky_join(const char* first, ...);
/* A folder with a trailing separator (an empty folder stays empty), newly allocated. */
char* ky_with_separator(const char* folder);
/* 1 when both paths name the same file: ASCII letters of either case, either separator. */
int ky_same_file_name(const char* a, const char* b);
/* src into a path field of KY_CAB_PATH_SIZE bytes, cut to fit. */
void ky_copy_path(char* dst, const char* src);

#ifdef __cplusplus
}
#endif

#endif
