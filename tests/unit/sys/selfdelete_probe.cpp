// Deletes itself once it has ended; with an argument its folder goes too.
#include "sys/fileutils.h"

int main(int argc, char**) {
  ky::SelfDelete(argc > 1);
  return 0;
}
