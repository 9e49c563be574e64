// kylnkread.exe LINK OUTFILE: reads a shell link through IShellLinkA and writes its fields,
// one "name=value" line each: path, arguments, workdir, description, iconfile, iconindex,
// hotkey and show (the show command from the file's header, which Wine's link object does
// not give back).
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

// Ends with 2 on wrong usage, 1 if the link cannot be loaded or OUTFILE cannot be opened, and 0
// otherwise. The fields are gathered in out first, so a failed load creates no OUTFILE.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kylnkread LINK OUTFILE\n");
    return 2;
  }
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* persist = nullptr;
  std::string out;
  // QueryInterface runs only once the object exists, because && stops at the first failure.
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       reinterpret_cast<void**>(&link))) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
  if (ok) {
    wchar_t wide[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, wide, MAX_PATH * 2);
    ok = SUCCEEDED(persist->Load(wide, STGM_READ));
  }
  if (ok) {
    char buf[MAX_PATH * 2];
    int index = 0;
    WORD hotkey = 0;
    // The getter is called as an argument, so buf is filled before the body reads it. A failed
    // getter gives an empty value.
    auto field = [&](const char* name, HRESULT hr) { out += std::string(name) + "=" + (SUCCEEDED(hr) ? buf : "") + "\n"; };
    buf[0] = 0;
    field("path", link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH));
    field("arguments", link->GetArguments(buf, sizeof buf));
    field("workdir", link->GetWorkingDirectory(buf, sizeof buf));
    field("description", link->GetDescription(buf, sizeof buf));
    field("iconfile", link->GetIconLocation(buf, sizeof buf, &index));
    link->GetHotkey(&hotkey);
    out += "iconindex=" + std::to_string(index) + "\nhotkey=" + std::to_string(hotkey) + "\n";
    int show = 0;
    if (FILE* f = std::fopen(argv[1], "rb")) {
      unsigned char header[0x40] = {};
      // The header has to be read in full; a shorter file leaves show at 0. The low byte comes
      // first: 07 00 gives 7.
      if (std::fread(header, 1, sizeof header, f) == sizeof header) show = header[0x3C] | header[0x3D] << 8;
      std::fclose(f);
    }
    out += "show=" + std::to_string(show) + "\n";
  }
  // Interfaces are released before CoUninitialize, which may unload the code behind them.
  if (persist) persist->Release();
  if (link) link->Release();
  CoUninitialize();
  if (!ok) return 1;
  FILE* f = std::fopen(argv[2], "wb");
  if (!f) return 1;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return 0;
}
