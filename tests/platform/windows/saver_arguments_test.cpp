#include "platform/windows/saver_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace regiscan::windows {
namespace {

using Mode = SaverCommand::Mode;

std::optional<SaverCommand> read(const std::vector<std::string_view>& args, std::string& error) {
  return readSaverArguments(args, error);
}

// The forms Windows starts a screen saver with: /s when it shows, /p with the preview's window,
// /c with the settings dialog's owner or nothing (a double-click in the file manager), /a with
// or without the window of a password change.
TEST(SaverArguments, TheFormsWindowsUses) {
  struct Case {
    std::vector<std::string_view> args;
    SaverCommand command;
  };
  const Case cases[] = {
      {{}, {Mode::configure, 0}},
      {{"/s"}, {Mode::show, 0}},
      {{"/S"}, {Mode::show, 0}},
      {{"-s"}, {Mode::show, 0}},
      {{"/p", "1234"}, {Mode::preview, 1234}},
      {{"/P:1234"}, {Mode::preview, 1234}},
      {{"-p", "0x1A"}, {Mode::preview, 26}},
      {{"/c"}, {Mode::configure, 0}},
      {{"/c:5678"}, {Mode::configure, 5678}},
      {{"-C", "42"}, {Mode::configure, 42}},
      {{"/a"}, {Mode::password, 0}},
      {{"/A", "1234"}, {Mode::password, 0}},
      {{"-a:1234"}, {Mode::password, 0}},
      {{"/a", "anything"}, {Mode::password, 0}},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<SaverCommand> command = read(c.args, error);
    ASSERT_TRUE(command) << testing::PrintToString(c.args) << ": " << error;
    EXPECT_EQ(*command, c.command) << testing::PrintToString(c.args);
  }
}

// Anything else is one line that names what was wrong and the forms the saver takes.
TEST(SaverArguments, AnythingElseIsOneLineNamingTheForms) {
  const std::vector<std::string_view> cases[] = {
      {"/x"},         {"s"},         {"/"},
      {"/p"},         {"/p", "abc"}, {"/p", "0"},
      {"/p:"},        {"/p", "-5"},  {"/p", "12x"},
      {"/s", "more"}, {"/s:12"},     {"/c:12", "more"},
      {"/pp", "12"},  {"/p", "0x"},  {"/p", "99999999999999999999999"},
      {"/silent"},    {"--s"},       {"/a", "1234", "more"},
      {"/ab"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(read(args, error)) << testing::PrintToString(args);
    EXPECT_NE(error.find(kSaverUsage), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace regiscan::windows
