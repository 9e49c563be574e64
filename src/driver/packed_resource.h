/* Carried helpers stored compressed in the program's resources (scripts/pack-resource writes
 * them): "KYMZ", the helper's size, then MS-ZIP frames as in a cabinet's data blocks. */
#ifndef KY_DRIVER_PACKED_RESOURCE_H
#define KY_DRIVER_PACKED_RESOURCE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The size of the helper packed in data, or -1 when data is not a packed helper. */
long KyPackedResourceSize(const void* data, unsigned long size);

/* Restores the packed helper into out (outSize bytes, as KyPackedResourceSize said); 1 when
 * the whole helper came out of well-formed frames, 0 otherwise. */
int KyUnpackResource(const void* data, unsigned long size, void* out, unsigned long outSize);

#ifdef __cplusplus
}
#endif

#endif
