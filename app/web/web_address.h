#pragma once
// The web page's address words (?silent&pause=3&speed=2), checked by the command line's own
// options: the same names, values and ranges, and a readable line for each word that is not one.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/picture_layout.h"

namespace regiscan {

// One address word: its name and, after "=", its value (none for a bare "silent").
using AddressWord = std::pair<std::string, std::optional<std::string>>;

struct WebAddress {
  bool silent = false;
  bool secondSound = false;
  int pause = 0;           // 0 for none
  long long passes = 0;    // a scripted key at the end of this pass; 0 for none
  long long hold = 0;      // the show held at the end of this pass until a key; 0 for none
  double speed = 1.0;      // machine time per page time; 0 for max
  bool fourThree = false;  // the 400 lines shown 1.2 times taller
  PictureScale scale;      // how large the picture shows
  // One line for each word that was left out, naming it and what the page takes instead.
  std::vector<std::string> problems;
  // The index of each word left out, in the order given.
  std::vector<int> dropped;
};

// The page's settings from its address words, in order (a later word overrides an earlier one of
// the same name); a bad or unknown word is left out and said why.
WebAddress readWebAddress(const std::vector<AddressWord>& words);

// The settings as one JSON object with the fields of WebAddress, for the page's script.
std::string webAddressJson(const WebAddress& address);

}  // namespace regiscan
