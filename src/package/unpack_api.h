// The binary interface of the extractor library "unpack.dll": its records, callbacks and
// exports. Records are packed; callbacks and exports use the standard Windows calling
// convention in the Windows build.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define KY_UNPACK_CALL __stdcall
#else
#define KY_UNPACK_CALL
#endif

namespace ky {

// Notification kinds.
inline constexpr int32_t unBeforeFile = 1;
inline constexpr int32_t unAfterFile = 2;
inline constexpr int32_t unProgress = 3;
inline constexpr int32_t unNeedCabinet = 4;
inline constexpr int32_t unEntryAgain = 5;  // the entry is decoded again from its start (no record)
// An entry whose before-file answer was 2 (its Destination may hold its bytes already) does not:
// the file record again, answered like the before-file notification (1 with the Destination to
// write now, 0 skip, -1 stop); nothing of the old file was changed.
inline constexpr int32_t unReplaceFile = 6;

inline constexpr int kUnpackPathSize = 260;
// Attribute bits that an extracted file keeps: read-only, hidden, system, archive.
inline constexpr uint32_t kUnpackAttributeMask = 0x27;

extern "C" {
#pragma pack(push, 1)
struct TUnpackFileRecord {
  const char* Name;        // entry name as stored in the cabinet
  uint32_t Size;           // uncompressed size
  uint32_t DateTime;       // DOS date (high 16 bits) and time (low 16 bits)
  uint32_t Attributes;     // attribute bits as stored
  char Destination[kUnpackPathSize];  // empty on before-file; the engine writes the target
};

struct TUnpackProgressRecord {
  const char* Name;
  const char* Destination;
  uint32_t FileSize;
  uint32_t ChunkSize;      // bytes of this write
  uint32_t Written;        // bytes of this file written before this write
  const void* Data;
};

struct TUnpackCabinetRecord {
  const char* CabinetName;
  char Folder[kUnpackPathSize];  // in and out
};
#pragma pack(pop)

typedef int32_t(KY_UNPACK_CALL* TUnpackNotify)(int32_t kind, void* record);
typedef void(KY_UNPACK_CALL* TUnpackData)(void* buffer, int32_t count);

typedef int32_t(KY_UNPACK_CALL* TUnpackOpenProc)(const char* path, int32_t signatureIndex,
                                                 int32_t scrambled, const char* reserved);
typedef int32_t(KY_UNPACK_CALL* TUnpackEnumerateProc)(TUnpackNotify notify, TUnpackData data);
typedef void(KY_UNPACK_CALL* TUnpackCloseProc)();
}

// The three entry points of an extractor: resolved from "unpack.dll" by the runtime, or the
// in-process ones below.
struct TUnpackLibrary {
  TUnpackOpenProc Open = nullptr;
  TUnpackEnumerateProc Enumerate = nullptr;
  TUnpackCloseProc Close = nullptr;
};

// The extractor compiled into this program (over the C-library file layer); "unpack.dll"
// exports the same functions under the names "Open", "Enumerate" and "Close".
extern "C" {
int32_t KY_UNPACK_CALL KyUnpackOpen(const char* path, int32_t signatureIndex, int32_t scrambled,
                                    const char* reserved);
int32_t KY_UNPACK_CALL KyUnpackEnumerate(TUnpackNotify notify, TUnpackData data);
void KY_UNPACK_CALL KyUnpackClose();
}
const TUnpackLibrary& InProcessUnpackLibrary();

}  // namespace ky
