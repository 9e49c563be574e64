// The common controls, COM, automation and shell functions the programs call, bound when first called
// instead of when the program starts: a start that never uses them (a silent run that ends
// early, one without windows) does not pay for loading the libraries and everything they
// bring along (under Wine, comctl32.dll alone costs about 30 ms of every start).
//
// Every call site calls through the import slot "__imp__Name@N" as it would for a library
// imported at load time. This file defines those slots itself, so the import library's
// entries (and with them the library in the program's import table) are not linked; each
// slot first holds a binder that loads the library from the system folder (never from the
// program's folder or the search path), looks the function up, stores it in the slot and
// calls it. A later call goes straight to the function. A function added to a call site but
// not listed here is imported at load time as before: nothing breaks, the library is only
// loaded earlier again.
#include "sys/win.h"

#include <commctrl.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <string>

namespace ky {
namespace {

// A library of the system folder, loaded once and kept for the life of the process, as a
// library of the import table is.
HMODULE SystemLibrary(std::atomic<HMODULE>& slot, const char* name) {
  HMODULE m = slot.load(std::memory_order_acquire);
  if (m) return m;
  char folder[MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::string path = std::string(folder, n) + "\\" + name;
  m = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (m) slot.store(m, std::memory_order_release);  // a second load by a racing thread only counts twice
  return m;
}

std::atomic<HMODULE> g_comctl32{nullptr}, g_ole32{nullptr}, g_oleaut32{nullptr}, g_shell32{nullptr};

template <typename F>
F Bind(std::atomic<HMODULE>& library, const char* dll, const char* name) {
  HMODULE m = SystemLibrary(library, dll);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace
}  // namespace ky

// KY_LAZY(library, dll, result, name, bytes, (parameters), (arguments), failure):
// the slot __imp__name@bytes and its binder; `failure` is what a call answers when the
// function cannot be found (a system without it).
#define KY_LAZY(library, dll, result, name, bytes, params, args, failure)                               \
  extern "C" {                                                                                       \
  static result WINAPI KyBind_##name params;                                                          \
  result(WINAPI* KyImport_##name) params __asm__("__imp__" #name "@" #bytes) = &KyBind_##name;        \
  static result WINAPI KyBind_##name params {                                                         \
    auto fn = ky::Bind<result(WINAPI*) params>(ky::library, dll, #name);                              \
    if (!fn) failure;                                                                                 \
    __atomic_store_n(&KyImport_##name, fn, __ATOMIC_RELEASE);                                         \
    return fn args;                                                                                   \
  }                                                                                                   \
  }

KY_LAZY(g_comctl32, "comctl32.dll", void, InitCommonControls, 0, (), (), return)
KY_LAZY(g_comctl32, "comctl32.dll", BOOL, InitCommonControlsEx, 4, (const INITCOMMONCONTROLSEX* a), (a),
        return FALSE)

KY_LAZY(g_ole32, "ole32.dll", HRESULT, CoInitialize, 4, (LPVOID a), (a), return E_FAIL)
KY_LAZY(g_ole32, "ole32.dll", void, CoUninitialize, 0, (), (), return)
KY_LAZY(g_ole32, "ole32.dll", HRESULT, CoCreateInstance, 20,
        (REFCLSID a, LPUNKNOWN b, DWORD c, REFIID d, LPVOID* e), (a, b, c, d, e), return REGDB_E_CLASSNOTREG)
KY_LAZY(g_ole32, "ole32.dll", HRESULT, CLSIDFromString, 8, (LPCOLESTR a, LPCLSID b), (a, b),
        return CO_E_CLASSSTRING)

KY_LAZY(g_oleaut32, "oleaut32.dll", HRESULT, LoadTypeLib, 8, (LPCOLESTR a, ITypeLib** b), (a, b),
        return TYPE_E_CANTLOADLIBRARY)
KY_LAZY(g_oleaut32, "oleaut32.dll", HRESULT, RegisterTypeLib, 12, (ITypeLib * a, LPCOLESTR b, LPCOLESTR c),
        (a, b, c), return TYPE_E_REGISTRYACCESS)
KY_LAZY(g_oleaut32, "oleaut32.dll", void, SysFreeString, 4, (BSTR a), (a), return)
KY_LAZY(g_oleaut32, "oleaut32.dll", UINT, SysStringLen, 4, (BSTR a), (a), return 0)

KY_LAZY(g_shell32, "shell32.dll", void, SHChangeNotify, 16, (LONG a, UINT b, LPCVOID c, LPCVOID d), (a, b, c, d),
        return)
KY_LAZY(g_shell32, "shell32.dll", BOOL, SHGetSpecialFolderPathA, 16, (HWND a, LPSTR b, int c, BOOL d),
        (a, b, c, d), return FALSE)
KY_LAZY(g_shell32, "shell32.dll", HINSTANCE, ShellExecuteA, 24,
        (HWND a, LPCSTR b, LPCSTR c, LPCSTR d, LPCSTR e, INT f), (a, b, c, d, e, f),
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_DLLNOTFOUND)))
KY_LAZY(g_shell32, "shell32.dll", BOOL, ShellExecuteExA, 4, (SHELLEXECUTEINFOA * a), (a), return FALSE)
