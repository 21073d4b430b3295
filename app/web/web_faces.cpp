// The page's build of the command line's option table: the page is a face of its own, with no
// --display word, so its table lists no faces (only "auto" for --display, which the page's
// address does not take).

#include <array>

#include "app/faces.h"

namespace regiscan {

namespace {

constexpr std::array<std::string_view, 1> kDisplayChoices = {"auto"};

}  // namespace

std::span<const Face> faces() { return {}; }

const Face* findFace(std::string_view) { return nullptr; }

std::span<const std::string_view> displayChoices() { return kDisplayChoices; }

}  // namespace regiscan
