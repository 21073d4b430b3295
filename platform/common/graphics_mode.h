#pragma once
// How a terminal draws the bar codes: chosen on the command line, used by the terminal platform.

namespace regiscan {

// automatic asks the terminal what it can do; cells draws with characters; sixel and kitty are the
// two image protocols. The order is the order of --graphics's choices.
enum class Graphics { automatic, cells, sixel, kitty };

}  // namespace regiscan
