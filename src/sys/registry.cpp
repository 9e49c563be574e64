/*
 * Reads, writes, lists and deletes Windows registry keys and values addressed by text paths. A
 * path is split into a root and a subkey, then opened or created as a key handle for a single
 * operation, so no key stays open between calls. The typed readers go through ReadParamRaw and the
 * typed writers through WriteParamRaw, with the text conversions done by the regtext functions.
 * The opens, creates and deletes share one process-wide view flag, so Enable64BitMode has to run
 * before the first access that needs the 64-bit view.
 */
#include "sys/registry.h"

#include <atomic>
#include <mutex>
#include <random>

#include "sys/faults.h"
#include "sys/paths.h"
#include "sys/regkeys.h"
#include "sys/syslibrary_win.h"

namespace ky {

namespace {

using RegDeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

// Process-wide state: the view flag (written before the worker threads start, and again with
// the same value by them) and the extended delete entry.
std::atomic<uint32_t> g_viewFlag{0};

// Looks the entry up once, on first use, and keeps the answer; initialisation of a local static is
// thread-safe. Null means the system lacks RegDeleteKeyExA, and DeleteKey then takes the plain
// call.
RegDeleteKeyExFn ExtendedDelete() {
  static const RegDeleteKeyExFn fn = [] {
    HMODULE m = KeptSystemLibrary("advapi32.dll");  // stays loaded for the whole process
    return m ? reinterpret_cast<RegDeleteKeyExFn>(reinterpret_cast<void*>(GetProcAddress(m, "RegDeleteKeyExA")))
             : nullptr;
  }();
  return fn;
}

// The full name of a value as handed to the fault checks: "HKCU\A" and "x" give "HKCU\A\x".
std::string ValueSubject(const std::string& path, const std::string& param) {
  return NormalPath(path) + param;
}

}  // namespace

HKEY RootKeyHandle(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::Users: return HKEY_USERS;
  }
  // Reached only for a number outside the enumeration; it matches the root SplitRegPath falls back
  // to.
  return HKEY_CURRENT_USER;
}

RegKey OpenRegPath(const std::string& path, REGSAM access) {
  // An injected fault takes the same exit as a real failure, before the registry is touched, so
  // callers see just an empty key.
  if (FaultInjected(FaultPoint::KeyOpen, path)) return RegKey();
  std::string sub;
  HKEY root = RootKeyHandle(SplitRegPath(path, sub));
  HKEY key = nullptr;
  // The flag selects the registry view. Opening without it could reach a different key than the
  // one CreateRegPath wrote.
  if (RegOpenKeyExA(root, sub.c_str(), 0, access | g_viewFlag.load(), &key) != ERROR_SUCCESS) return RegKey();
  return RegKey(key);
}

RegKey CreateRegPath(const std::string& path) {
  if (FaultInjected(FaultPoint::KeyCreate, path)) return RegKey();
  std::string sub;
  HKEY root = RootKeyHandle(SplitRegPath(path, sub));
  HKEY key = nullptr;
  DWORD disposition = 0;
  // The handle carries write access only, so code that also wants to read the key must open it
  // through OpenRegPath. An existing key is opened with its contents kept.
  if (RegCreateKeyExA(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | g_viewFlag.load(),
                      nullptr, &key, &disposition) != ERROR_SUCCESS)
    return RegKey();
  return RegKey(key);
}

bool KeyExists(const std::string& path) { return static_cast<bool>(OpenRegPath(path, KEY_READ)); }

bool ParamExists(const std::string& path, const std::string& param) {
  RegKey k = OpenRegPath(path, KEY_READ);
  // With no type, data or size requested, the call succeeds for a value of any type and length.
  return k && RegQueryValueExA(k.get(), param.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool KeyHasParams(const std::string& path) {
  RegKey k = OpenRegPath(path, KEY_READ);
  if (!k) return false;
  DWORD values = 0;
  if (RegQueryInfoKeyA(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  return values > 0;
}

uint32_t GetParamType(const std::string& path, const std::string& param) {
  RegKey k = OpenRegPath(path, KEY_READ);
  DWORD type = 0;
  // 0 is also the code of REG_NONE, so a value of that type looks the same as one that cannot be
  // read.
  if (!k || RegQueryValueExA(k.get(), param.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return 0;
  return type;
}

uint32_t GetParamSize(const std::string& path, const std::string& param) {
  RegKey k = OpenRegPath(path, KEY_READ);
  DWORD size = 0;
  if (!k || RegQueryValueExA(k.get(), param.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return 0;
  return size;
}

void ListSubKeys(const std::string& path, std::vector<std::string>& list) {
  list.clear();
  RegKey k = OpenRegPath(path, KEY_READ);
  if (!k) return;
  char name[1024];
  for (DWORD i = 0;; ++i) {
    // The length goes in as the buffer's capacity and comes back as the name's length without its
    // NUL, so it must be set again on each round.
    DWORD len = sizeof name;
    // Any error ends the list, not just the end of the enumeration; the names gathered so far
    // stay.
    if (RegEnumKeyExA(k.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    list.emplace_back(name, len);
  }
}

void ListParams(const std::string& path, std::vector<std::string>& list) {
  list.clear();
  RegKey k = OpenRegPath(path, KEY_READ);
  if (!k) return;
  char name[16384];  // the longest value name the registry allows
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof name;
    if (RegEnumValueA(k.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    list.emplace_back(name, len);
  }
}

bool ReadParamRaw(const std::string& path, const std::string& param, void* buffer, uint32_t& size) {
  RegKey k = OpenRegPath(path, KEY_READ);
  if (!k) return false;
  DWORD n = size;
  LONG rc = RegQueryValueExA(k.get(), param.c_str(), nullptr, nullptr, static_cast<BYTE*>(buffer), &n);
  // The size is passed back even on failure: when the buffer is too small it holds the size
  // needed. If the key cannot be opened, size keeps the caller's number.
  size = n;
  return rc == ERROR_SUCCESS;
}

// Reads the value into data; data's size is the size the system reported.
static bool ReadSized(const std::string& path, const std::string& param, std::string& data) {
  // The first call asks for the size only, the second fetches the data. A value that grew in
  // between fails the second call and the read gives false; one that shrank is cut to its new size
  // below.
  uint32_t size = 0;
  if (!ReadParamRaw(path, param, nullptr, size)) return false;
  data.assign(size, '\0');
  char dummy = 0;
  // A null buffer would turn this into another size query, so an empty value is read through the
  // dummy byte.
  if (!ReadParamRaw(path, param, size ? data.data() : &dummy, size)) return false;
  data.resize(size);
  return true;
}

bool ReadParamBinary(const std::string& path, const std::string& param, std::vector<uint8_t>& data) {
  std::string raw;
  if (!ReadSized(path, param, raw)) return false;
  data.assign(raw.begin(), raw.end());
  return true;
}

int32_t ReadParamInt(const std::string& path, const std::string& param, int32_t def) {
  // The type is not checked, only the room: data longer than 4 bytes gives def. Shorter data fills
  // the low bytes and the zero start supplies the rest, so the single byte 05 reads as 5.
  int32_t value = 0;
  uint32_t size = sizeof value;
  return ReadParamRaw(path, param, &value, size) ? value : def;
}

static bool Expand(const std::string& text, std::string& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  // The count returned includes the final NUL, so 0 can only mean failure.
  DWORD n = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (n == 0) return false;
  std::string buf(n, '\0');
  DWORD m = ExpandEnvironmentStringsA(text.c_str(), buf.data(), n);
  // A result above n means the environment grew between the two calls and the buffer was too
  // small.
  if (m == 0 || m > n) return false;
  buf.resize(m > 0 ? m - 1 : 0);
  // Copying up to the first NUL drops anything the reported count covers beyond the text.
  out = buf.c_str();
  return true;
}

// The stored type is not checked, so any data is taken as text. A failed expansion gives def, not
// the unexpanded text.
std::string ReadParamString(const std::string& path, const std::string& param, const std::string& def,
                            bool expand) {
  std::string raw;
  if (!ReadSized(path, param, raw)) return def;
  std::string text = StringValueText(raw.data(), raw.size());
  if (!expand) return text;
  std::string expanded;
  return Expand(text, expanded) ? expanded : def;
}

std::string ReadParam(const std::string& path, const std::string& param, const std::string& def) {
  std::string raw;
  switch (GetParamType(path, param)) {
    case REG_SZ:
      return ReadSized(path, param, raw) ? StringValueText(raw.data(), raw.size()) : def;
    case REG_EXPAND_SZ:
      return ReadParamString(path, param, def, true);
    case REG_BINARY:
      return ReadSized(path, param, raw)
                 ? BytesToHexText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size())
                 : def;
    case REG_DWORD: {
      // def takes part as a number here: if the value cannot be read as 4 bytes, a def of "abc"
      // comes back as "0". "4294967295" passes through the signed type as -1 and is printed as
      // 4294967295 again.
      int32_t fallback = static_cast<int32_t>(RegTextToNumber(def, 0));
      return std::to_string(static_cast<uint32_t>(ReadParamInt(path, param, fallback)));
    }
    case REG_MULTI_SZ:
      return ReadSized(path, param, raw) ? MultiStringText(raw.data(), raw.size()) : def;
    // A missing value also lands here, because GetParamType answers 0 for it.
    default:
      return def;
  }
}

bool WriteParamRaw(const std::string& path, const std::string& param, uint32_t type, uint32_t size,
                   const void* data) {
  // The key is created before the value is set, so a failed write can leave a new, empty key
  // behind.
  RegKey k = CreateRegPath(path);
  if (!k) return false;
  if (FaultInjected(FaultPoint::ValueSet, ValueSubject(path, param))) return false;
  static const BYTE kEmpty = 0;
  // An empty vector may give a null data pointer; the static byte stands in for it, with a size of
  // 0.
  const BYTE* bytes = data ? static_cast<const BYTE*>(data) : &kEmpty;
  return RegSetValueExA(k.get(), param.c_str(), 0, type, bytes, size) == ERROR_SUCCESS;
}

bool WriteParamString(const std::string& path, const std::string& param, const std::string& text) {
  // The extra byte stores the final NUL as part of the data, as the registry expects of string
  // types.
  return WriteParamRaw(path, param, REG_SZ, static_cast<uint32_t>(text.size() + 1), text.c_str());
}

bool WriteParamExpandString(const std::string& path, const std::string& param, const std::string& text) {
  return WriteParamRaw(path, param, REG_EXPAND_SZ, static_cast<uint32_t>(text.size() + 1), text.c_str());
}

bool WriteParamInt(const std::string& path, const std::string& param, uint32_t value) {
  return WriteParamRaw(path, param, REG_DWORD, sizeof value, &value);
}

bool WriteParamBinary(const std::string& path, const std::string& param, const void* data, uint32_t count) {
  return WriteParamRaw(path, param, REG_BINARY, count, data);
}

bool WriteParamHex(const std::string& path, const std::string& param, const std::string& hex) {
  // Characters that are not hexadecimal do not stop the write; their pairs are stored as 0.
  std::vector<uint8_t> bytes = HexTextToBytes(hex);
  return WriteParamBinary(path, param, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool WriteParamMulti(const std::string& path, const std::string& param, const std::vector<std::string>& lines) {
  std::string data = MultiStringData(lines);
  // MultiStringData already includes every NUL, so nothing is added to the size.
  return WriteParamRaw(path, param, REG_MULTI_SZ, static_cast<uint32_t>(data.size()), data.data());
}

bool WriteParamMultiText(const std::string& path, const std::string& param, const std::string& text) {
  return WriteParamMulti(path, param, SplitTextLines(text));
}

bool WriteParam(const std::string& path, const std::string& param, uint32_t type, const std::string& text) {
  switch (type) {
    case REG_SZ: return WriteParamString(path, param, text);
    case REG_EXPAND_SZ: return WriteParamExpandString(path, param, text);
    case REG_BINARY: return WriteParamHex(path, param, text);
    // Text that is no number writes 0; "-1" writes 4294967295.
    case REG_DWORD: return WriteParamInt(path, param, RegTextToNumber(text, 0));
    case REG_MULTI_SZ: return WriteParamMultiText(path, param, text);
    default: return false;
  }
}

bool DeleteParam(const std::string& path, const std::string& param) {
  RegKey k = OpenRegPath(path, KEY_WRITE);
  if (!k) return false;
  if (FaultInjected(FaultPoint::ValueDelete, ValueSubject(path, param))) return false;
  return RegDeleteValueA(k.get(), param.c_str()) == ERROR_SUCCESS;
}

bool DeleteKey(const std::string& path, bool recursive) {
  // A root itself is never deleted (nor emptied): an empty key path must not wipe a hive.
  std::string sub;
  SplitRegPath(path, sub);
  if (sub.empty()) return false;
  if (recursive) {
    std::vector<std::string> children;
    // Windows refuses to delete a key that has subkeys, so the children go first. Their names are
    // collected beforehand, because deleting during an enumeration shifts the indexes. A child
    // that survives makes the deletion of this key fail, which is how the caller learns of it.
    ListSubKeys(path, children);
    const std::string base = NormalPath(path);
    for (const auto& child : children) DeleteKey(base + child, true);
  }
  const std::string p = RemoveBackslash(path);
  size_t slash = p.find_last_of('\\');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // Deletion works from the parent: "HKLM\SOFTWARE\Vendor\" gives the parent "HKLM\SOFTWARE" and
  // the name "Vendor". A path of one unknown component, such as "Foo", leaves the parent empty,
  // which SplitRegPath resolves to HKEY_CURRENT_USER itself.
  const std::string parent = slash == std::string::npos ? std::string() : RemoveBackslash(p.substr(0, slash));
  RegKey k = OpenRegPath(parent, KEY_WRITE);
  if (!k) return false;
  if (FaultInjected(FaultPoint::KeyDelete, path)) return false;
  RegDeleteKeyExFn ext = ExtendedDelete();
  const uint32_t view = g_viewFlag.load();
  // RegDeleteKeyA has no view argument, so once a view is set the extended call is needed to
  // delete from the same view the other functions use.
  if (ext && view != 0) return ext(k.get(), name.c_str(), view, 0) == ERROR_SUCCESS;
  return RegDeleteKeyA(k.get(), name.c_str()) == ERROR_SUCCESS;
}

std::string MakeUniqueParamName(const std::string& path, const std::string& prefix) {
  static std::mt19937 rng(static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(GetCurrentProcessId()));
  static std::mutex lock;
  std::uniform_int_distribution<int32_t> dist(0, 2147483646);
  for (;;) {
    int32_t n;
    {
      // The generator is shared by all threads and changes with each draw, so the draw is locked;
      // the slower registry lookup stays outside the lock.
      std::lock_guard<std::mutex> g(lock);
      n = dist(rng);
    }
    std::string name = prefix + std::to_string(n);
    // The name is only looked up, not reserved; it is taken once the caller writes the value.
    if (!ParamExists(path, name)) return name;
  }
}

// Redirection is a setting of the calling thread, while the view flag counts for the whole
// process, so each thread that needs the real system folders makes its own call. Without the
// system entry the flag keeps its value.
void Enable64BitMode() {
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  auto fn = reinterpret_cast<DisableFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection")));
  if (!fn) return;
  PVOID old = nullptr;
  fn(&old);
  g_viewFlag.store(KEY_WOW64_64KEY);
}

uint32_t RegViewFlag() { return g_viewFlag.load(); }

bool HasRegDeleteKeyEx() { return ExtendedDelete() != nullptr; }

}  // namespace ky
