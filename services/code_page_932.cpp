/*
 * Looks a value up by binary search in one of two tables, ordered by code or by code point, with
 * ASCII answered before any search.
 */
#include "services/code_page_932.h"

#include <algorithm>

namespace regiscan {

namespace {

// The entry of `table` whose `key` field is `value`, or null.
const Cp932Encoding* find(std::span<const Cp932Encoding> table, std::uint16_t Cp932Encoding::*key,
                          unsigned value) {
  auto it = std::lower_bound(table.begin(), table.end(), value,
                             [key](const Cp932Encoding& e, unsigned v) { return e.*key < v; });
  // The search stops at the first key not below `value`, which may be a larger key or the end.
  return it != table.end() && (*it).*key == value ? &*it : nullptr;
}

}  // namespace

std::optional<char32_t> cp932CodePoint(std::uint16_t code) {
  if (code < 0x80) return code;
  const Cp932Encoding* e = find(kCp932ByCode, &Cp932Encoding::code, code);
  if (!e) return std::nullopt;
  return e->codePoint;
}

std::optional<std::uint16_t> cp932Code(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<std::uint16_t>(codePoint);
  // Keys have 16 bits, so nothing above could match.
  if (codePoint > 0xFFFF) return std::nullopt;
  const Cp932Encoding* e = find(kCp932ByCodePoint, &Cp932Encoding::codePoint, codePoint);
  if (!e) return std::nullopt;
  return e->code;
}

}  // namespace regiscan
