// Writes one INI entry through a cache and ends without releasing it: the cache writes its
// files out when it ends with its owner.
#include "sys/inicache.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ky::TIniCache cache;
  cache.WriteString(argv[1], "Exit", "Written", "at the end");
  return 0;
}
