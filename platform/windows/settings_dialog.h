#pragma once
// The screen saver's settings dialog: Silent, the second register sound, the pause between items,
// whether the picture fills the screen and whether it shows on every monitor, an About line, OK
// and Cancel. Its controls are sized from their texts at the dots per inch of the monitor it is on
// and follow it to a monitor of another scaling; it opens centred over its owner and closes when
// the owner goes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace regiscan::windows {

inline constexpr int kMostPause = 5;

struct SaverSettings {
  bool silent = false;
  bool secondSound = false;
  int pause = 0;              // 0 for none, else the pause switch /1 to /5
  bool fill = true;           // the picture as large as fits; else at whole scales
  bool everyMonitor = false;  // the picture on each monitor; else on the main one
  friend bool operator==(const SaverSettings&, const SaverSettings&) = default;
};

// What the dialog's controls say, in UTF-8; an "&" marks the letter that Alt takes to a control.
struct SettingsLabels {
  std::string title;
  std::string silent;
  std::string secondSound;
  std::string pause;
  std::vector<std::string> pauses;  // the pause's choices, none first, then /1 to /5
  std::string fill;
  std::string everyMonitor;
  std::string ok;
  std::string cancel;
  std::string about;  // the version and the licence
};

// The dialog's window while it is open (not yet shown: run shows it).
class SettingsDialog {
 public:
  // Made over the window `owner` (0 or a window that is gone: none) with `settings` shown; throws
  // std::runtime_error when it cannot be made.
  SettingsDialog(std::uintptr_t owner, const SettingsLabels& labels, const SaverSettings& settings);
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // The dialog's window, as the number Windows uses.
  std::uintptr_t window() const;
  // Shows the dialog, modal to its owner, until OK, Cancel or the owner's going; true with the
  // settings chosen in `settings` after OK, false with them untouched.
  bool run(SaverSettings& settings);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Shows the dialog until it closes (see SettingsDialog::run); false too when it cannot be made.
bool askSettings(std::uintptr_t owner, const SettingsLabels& labels, SaverSettings& settings);

}  // namespace regiscan::windows
