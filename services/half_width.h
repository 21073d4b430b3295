#pragma once
// Full-width to half-width conversion of Shift-JIS text.

#include <string>
#include <string_view>

namespace regiscan {

// Replaces every two-byte character that has a one-byte form by that byte and copies everything
// else; never fails and never lengthens its argument.
std::string toHalfWidth(std::string_view text);

}  // namespace regiscan
