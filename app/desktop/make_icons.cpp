// regiscan-make-icons DIR: draws the program's icons into DIR at build time (regiscan-48.png,
// regiscan-128.png and regiscan.svg), from the bar-code pictures of the catalogue's 8-digit code,
// whose picture is the nearest to a square.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/jan/jan_picture.h"
#include "barcode/jantpl.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "show/catalogue.h"

namespace regiscan {
namespace {

// The icons' sizes in pixels, each a folder of the icon theme.
constexpr int kIconSizes[] = {48, 128};

// The catalogue's first 8-digit code whose check digit is right; empty if it has none.
std::string iconCode() {
  Catalogue catalogue;
  loadCatalogue(catalogue);
  for (int i = 1; i <= catalogue.itemCount; ++i) {
    const std::string& code = catalogue.itemCodes[static_cast<std::size_t>(i)];
    if (code.size() == 8 && JANTPL::checkDigit(code) == code.substr(7)) return code;
  }
  return {};
}

int run(const std::string& folder) {
  const std::string code = iconCode();
  if (code.empty()) throw std::runtime_error("the catalogue has no 8-digit code to draw");
  for (int size : kIconSizes) {
    const RgbImage icon = janIcon(code, size);
    writePng(folder + "/regiscan-" + std::to_string(size) + ".png", icon.rgb, icon.width, icon.height);
  }
  const std::string svg = janIconSvg(code, kIconSizes[1]);
  OutputFile file(folder + "/regiscan.svg", OutputFile::Mode::whole);
  file.write(svg.data(), svg.size());
  file.commit();
  return 0;
}

}  // namespace
}  // namespace regiscan

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: regiscan-make-icons DIR\n");
    return 2;
  }
  try {
    return regiscan::run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regiscan-make-icons: %s\n", e.what());
    return 1;
  }
}
