// "unpack.dll": the cabinet extractor as a library of its own, loaded by the runtime from its
// working folder. Exports (standard calling convention, undecorated): Open, Enumerate, Close.
#include "package/cab_extractor.h"
#include "package/unpack_api.h"
#include "package/unpackdll/win_file_layer.h"

extern "C" {

__declspec(dllexport) int32_t __stdcall Open(const char* path, int32_t signatureIndex, int32_t scrambled,
                                             const char* reserved) {
  ky::SetUnpackFileLayer(ky::WinFileLayer());
  return ky::KyUnpackOpen(path, signatureIndex, scrambled, reserved);
}

__declspec(dllexport) int32_t __stdcall Enumerate(ky::TUnpackNotify notify, ky::TUnpackData data) {
  return ky::KyUnpackEnumerate(notify, data);
}

__declspec(dllexport) void __stdcall Close() { ky::KyUnpackClose(); }

}  // extern "C"
