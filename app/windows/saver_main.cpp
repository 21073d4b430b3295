// regiscan.scr: the show as a Windows screen saver, started the way Windows starts one. Its
// switches come from the settings in the registry, never from its arguments.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/release.h"
#include "app/run_on_host.h"
#include "app/windows/registry_settings.h"
#include "platform/common/host_settings.h"
#include "platform/windows/console_line.h"
#include "platform/windows/registry.h"
#include "platform/windows/saver_arguments.h"
#include "platform/windows/settings_dialog.h"
#include "platform/windows/windows_host.h"
#include "services/program_end.h"

namespace regiscan {

namespace {

windows::SaverSettings storedSettings() {
  return settingsFromValues(
      windows::readDword(kSettingsKey, kSilentValue), windows::readDword(kSettingsKey, kSecondSoundValue),
      windows::readDword(kSettingsKey, kPauseValue), windows::readDword(kSettingsKey, kFillValue),
      windows::readDword(kSettingsKey, kEveryMonitorValue));
}

int configure(std::uintptr_t owner) {
  windows::SaverSettings settings = storedSettings();
  const windows::SettingsLabels labels = settingsLabels(
      "regiscan " REGISCAN_VERSION ", released " REGISCAN_RELEASE_DATE ".\n" REGISCAN_LICENCE_LINE);
  if (!windows::askSettings(owner, labels, settings)) return 0;
  bool stored = windows::writeDword(kSettingsKey, kSilentValue, settings.silent ? 1 : 0) &&
                windows::writeDword(kSettingsKey, kSecondSoundValue, settings.secondSound ? 1 : 0) &&
                windows::writeDword(kSettingsKey, kPauseValue, static_cast<std::uint32_t>(settings.pause)) &&
                windows::writeDword(kSettingsKey, kFillValue, settings.fill ? 1 : 0) &&
                windows::writeDword(kSettingsKey, kEveryMonitorValue, settings.everyMonitor ? 1 : 0);
  if (stored) return 0;
  windows::tellUser("the settings cannot be stored in the registry");
  return exitcode::kUsage;
}

// The saver's parts of the run: its host, which takes no keys of the machine's (a key ends the
// saver), and its messages on the console.
class SaverRun final : public RunParts {
 public:
  explicit SaverRun(const windows::WindowsSettings& own) : own_(own) {}
  std::unique_ptr<MachineHost> makeHost(Machine& machine) override {
    HostSettings settings;
    settings.keys = KeyOrigin::none;
    try {
      return windows::make(machine, settings, own_);
    } catch (const std::exception& e) {
      throw RunNotStarted{e.what(), own_.preview ? exitcode::kUsage : exitcode::kDisplayLost};
    }
  }
  void tell(const std::string& message) override { windows::tellConsole(message); }

 private:
  windows::WindowsSettings own_;
};

int show(const windows::SaverCommand& command) {
  std::string why;
  if (!windows::available(why)) {
    windows::tellConsole(why);
    return exitcode::kDisplayLost;
  }
  windows::WindowsSettings own;
  own.preview = command.mode == windows::SaverCommand::Mode::preview;
  own.parent = command.window;
  const windows::SaverSettings settings = storedSettings();
  own.scale.rule = settings.fill ? PictureScale::Rule::fit : PictureScale::Rule::whole;
  // The preview is one picture in its small window whatever the monitors.
  own.everyMonitor = settings.everyMonitor && !own.preview;
  RunPlan plan;
  plan.switchText = switchText(settings);
  SaverRun run(own);
  return runOnHost(plan, run);
}

}  // namespace

}  // namespace regiscan

int main(int argc, char** argv) {
  using namespace regiscan;
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  std::optional<windows::SaverCommand> command = windows::readSaverArguments(args, error);
  if (!command) {
    windows::tellUser(error);
    return exitcode::kUsage;
  }
  switch (command->mode) {
    case windows::SaverCommand::Mode::password:
      // Old Windows' password change: this saver keeps no password.
      return 0;
    case windows::SaverCommand::Mode::configure:
      return configure(command->window);
    case windows::SaverCommand::Mode::show:
      // Windows may start a second saver while one shows: the first keeps the screen.
      if (!windows::takeTheScreen()) return 0;
      return show(*command);
    case windows::SaverCommand::Mode::preview:
      return show(*command);
  }
  return exitcode::kUsage;
}
