// Writes one INI entry through the cache and ends without releasing it: the cache writes
// its files out when the process ends.
#include "sys/inicache.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ky::IniWriteString(argv[1], "Exit", "Written", "at the end");
  return 0;
}
