// Prints the Shift-JIS bytes of the catalogue and the notices, and their UTF-8 reading, built once
// natively and once for the page: the web test compares the two outputs byte for byte.

#include <cstdio>
#include <string>

#include "services/code_page_932.h"
#include "show/catalogue.h"
#include "show/show.h"

namespace {

void print(const char* what, int index, const std::string& sjis) {
  std::printf("%s %d", what, index);
  for (unsigned char b : sjis) std::printf(" %02X", b);
  std::printf(" | %s\n", regiscan::sjisToUtf8(sjis).c_str());
}

}  // namespace

int main() {
  regiscan::Catalogue catalogue;
  regiscan::loadCatalogue(catalogue);
  for (int row = 1; row <= catalogue.itemCount; ++row) {
    print("code", row, catalogue.itemCodes[static_cast<std::size_t>(row)]);
    print("item", row, catalogue.itemTexts[static_cast<std::size_t>(row)]);
  }
  for (float altBeep : {0.0f, 1.0f}) {
    auto notices = regiscan::buildNotices(altBeep);
    for (int n = 1; n <= regiscan::kNoticeCount; ++n)
      print(altBeep == 0.0f ? "notice" : "notice/f", n, notices[static_cast<std::size_t>(n)]);
  }
  return 0;
}
