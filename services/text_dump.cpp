/*
 * Turns the screen's cell grid into UTF-8 text one row at a time, pairing lead and trail cells
 * before conversion; the whole-plane dump is built from the row function.
 */
#include "services/text_dump.h"

#include "services/code_page_932.h"
#include "services/screen.h"

namespace regiscan {

std::string textRowUtf8(const Screen& screen, int row) {
  std::string result;
  for (int column = 1; column <= kTextColumns; ++column) {
    const TextCell& cell = screen.cell(row, column);
    if (cell.kind == CellKind::single) {
      const char single = static_cast<char>(cell.code);
      result += sjisCharToUtf8(std::string_view(&single, 1));
    } else if (cell.kind == CellKind::lead && column < kTextColumns &&
               screen.cell(row, column + 1).kind == CellKind::trail) {
      const char pair[2] = {static_cast<char>(cell.code),
                            static_cast<char>(screen.cell(row, column + 1).code)};
      result += sjisCharToUtf8(std::string_view(pair, 2));
      // Steps onto the trail cell, so the loop's own increment passes it: a lead in column 5
      // resumes at column 7.
      ++column;
    } else {
      result += "?";  // half of a two-byte character without its other half
    }
  }
  // On a row of nothing but spaces the search gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

std::string textPlaneDump(const Screen& screen) {
  std::string dump;
  for (int row = 1; row <= kTextRows; ++row) {
    dump += textRowUtf8(screen, row);
    dump += '\n';
  }
  return dump;
}

}  // namespace regiscan
