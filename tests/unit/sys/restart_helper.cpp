// Schedules replacements at restart for the restart test:
//   restart_helper SOURCE TARGET   replace TARGET by SOURCE
//   restart_helper FILE            delete FILE
#include <cstdio>

#include "sys/fileutils.h"

int main(int argc, char** argv) {
  if (argc == 3) {
    ky::ReplaceAtRestart(argv[1], argv[2]);
  } else if (argc == 2) {
    ky::DeleteAtRestart(argv[1]);
  } else {
    std::fprintf(stderr, "usage: restart_helper SOURCE [TARGET]\n");
    return 2;
  }
  return 0;
}
