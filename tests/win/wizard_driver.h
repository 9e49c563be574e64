// The watcher's wizard driver: commands from a test, read from CMDDIR\cmd.txt, that find the
// wizard's window (or one of its dialogs), read its page, type into edits, toggle tree check
// boxes, press buttons by their text and take screenshots; the reply goes to CMDDIR\reply.txt.
// It also logs every top-level window that appears (CMDDIR\windows.log).
#pragma once
#include <windows.h>

#include <set>
#include <string>

class TWizardDriver {
public:
  explicit TWizardDriver(const std::string& folder);
  void Poll();  // one round: new windows, then a pending command

private:
  std::string Run(const std::string& line);
  std::string Find(const std::string& caption);
  std::string Page();
  std::string Type(const std::string& label, const std::string& text);
  std::string Click(const std::string& text);
  std::string Select(const std::string& label, const std::string& text);
  std::string Tree(const std::string& text);
  std::string Key(const std::string& vk);
  std::string Shot(const std::string& path);
  void LogWindows();

  std::string folder_;
  HWND target_ = nullptr;
  std::set<HWND> windows_, visible_;
  HFONT normal_ = nullptr, bold_ = nullptr;
};
