// Deletes itself once it has ended; with the argument "folder" its folder goes too, with
// "linger" it runs on for two seconds after starting the batch (whose first tries then fail).
#include <windows.h>

#include <cstring>

#include "sys/fileutils.h"

int main(int argc, char** argv) {
  bool folder = false, linger = false;
  for (int i = 1; i < argc; ++i) {
    folder = folder || std::strcmp(argv[i], "folder") == 0;
    linger = linger || std::strcmp(argv[i], "linger") == 0;
  }
  ky::SelfDelete(folder);
  if (linger) Sleep(2000);
  return 0;
}
