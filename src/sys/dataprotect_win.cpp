#include "sys/dataprotect.h"

#include "sys/win.h"

#include <wincrypt.h>

namespace ky {
namespace {

// The output blob of the data-protection calls, freed with LocalFree.
struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() {
    if (blob.pbData) LocalFree(blob.pbData);
  }
};

DATA_BLOB InputBlob(const std::string& data) {
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(data.size());
  in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(data.data()));
  return in;
}

}  // namespace

bool ProtectForUser(const std::string& clear, std::string& sealed) {
  DATA_BLOB in = InputBlob(clear);
  LocalBlob out;
  if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) return false;
  sealed.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  return true;
}

bool UnprotectForUser(const std::string& sealed, std::string& clear) {
  DATA_BLOB in = InputBlob(sealed);
  LocalBlob out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) return false;
  clear.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  SecureZeroMemory(out.blob.pbData, out.blob.cbData);
  return true;
}

}  // namespace ky
