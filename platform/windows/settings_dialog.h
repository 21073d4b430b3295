#pragma once
// The screen saver's settings dialog: Silent, the second register sound, the pause and whether the
// picture fills the screen, with OK and Cancel.

#include <cstdint>
#include <string>
#include <vector>

namespace regiscan::windows {

inline constexpr int kMostPause = 5;

struct SaverSettings {
  bool silent = false;
  bool secondSound = false;
  int pause = 0;     // 0 for none, else the pause switch /1 to /5
  bool fill = true;  // the picture as large as fits; else at whole scales
  friend bool operator==(const SaverSettings&, const SaverSettings&) = default;
};

// What the dialog's controls say, in UTF-8.
struct SettingsLabels {
  std::string silent;
  std::string secondSound;
  std::string pause;
  std::vector<std::string> pauses;  // the pause's choices, none first, then /1 to /5
  std::string fill;
};

// Shows the dialog, owned by the window `owner` (0 or a window that is gone: none), until OK or
// Cancel; true with the settings chosen in `settings` after OK, false with them untouched.
bool askSettings(std::uintptr_t owner, const SettingsLabels& labels, SaverSettings& settings);

}  // namespace regiscan::windows
