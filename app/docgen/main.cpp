// Writes the manual pages and the XScreenSaver settings file at build time.
#include <cstdio>
#include <exception>
#include <string>

#include "app/docs.h"
#include "output/output_file.h"

namespace {

// The size comes from the string, not from a terminator, and commit() follows once the whole text
// is written.
void writeWhole(const std::string& path, const std::string& text) {
  regiscan::OutputFile file(path, regiscan::OutputFile::Mode::whole);
  file.write(text.data(), text.size());
  file.commit();
}

}  // namespace

// The files are written in argument order, so a failure at the second leaves the first already
// committed.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: regiscan-docgen MANPAGE JAN-MANPAGE XML\n");
    return 2;
  }
  try {
    writeWhole(argv[1], regiscan::manualPage());
    writeWhole(argv[2], regiscan::janManualPage());
    writeWhole(argv[3], regiscan::xscreensaverSettings());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regiscan-docgen: %s\n", e.what());
    return 2;
  }
  return 0;
}
