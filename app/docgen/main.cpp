// Writes the manual page and the XScreenSaver settings file at build time.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/docs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: regiscan-docgen MANPAGE XML\n");
    return 2;
  }
  std::ofstream(argv[1], std::ios::binary) << regiscan::manualPage();
  std::ofstream(argv[2], std::ios::binary) << regiscan::xscreensaverSettings();
  return 0;
}
