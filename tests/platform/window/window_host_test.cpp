// The window host in this process, on SDL's dummy video and audio drivers: keys pressed in the
// window reach the machine's key poll as the console would give them.

#include "platform/window/window_host.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace regiscan::window {
namespace {

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override { open(false); }
  void open(bool scriptedKeys) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    HostSettings settings;
    window::WindowSettings own;
    own.scale = {PictureScale::Rule::fixed, 1};
    settings.keys = scriptedKeys ? KeyOrigin::scripted : KeyOrigin::keyboard;
    // A machine of its own for each host: the host's sound stays one of the machine's tone sinks.
    host_.reset();
    machine_ = std::make_unique<Machine>(none_);
    host_ = window::make(*machine_, settings, own);
    machine_->setHost(host_.get());
    machine_->setKeySource(*host_->keyboard());
    machine_->openScreen();
  }
  void TearDown() override {
    host_.reset();
    machine_.reset();
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("SDL_AUDIODRIVER");
  }
  static void press(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = modifiers;
    SDL_PushEvent(&e);
  }

  NoKeys none_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<MachineHost> host_;
};

TEST_F(WindowHostTest, KeyPressesReachTheKeyPollInOrderModifiersAloneDoNot) {
  EXPECT_EQ(machine_->pollKey(), "");
  press(SDLK_LSHIFT, KMOD_LSHIFT);
  press(SDLK_c, KMOD_LCTRL);
  press(SDLK_F1);
  SDL_Event held{};
  held.type = SDL_KEYDOWN;
  held.key.keysym.sym = SDLK_a;
  held.key.repeat = 1;  // a key held down repeats: no new key
  SDL_PushEvent(&held);
  // The host looks at the window as machine time passes: a poll or two later the keys are there.
  machine_->idle(ticksFromMicroseconds(20'000));
  EXPECT_EQ(machine_->pollKey(), "\x03");
  EXPECT_EQ(machine_->pollKey(), std::string("\0\x62", 2));
  EXPECT_EQ(machine_->pollKey(), "");
}

// F11 (Shift or not) and Enter with either Alt take the window to the whole screen and back: none
// of them is a key; Enter alone, Shift+Enter and F12 are.
TEST_F(WindowHostTest, FullscreenTogglesAreNoKeys) {
  press(SDLK_F11);
  press(SDLK_RETURN, KMOD_LALT);
  press(SDLK_KP_ENTER, KMOD_RALT);
  press(SDLK_F11, KMOD_LSHIFT);
  press(SDLK_RETURN, KMOD_LSHIFT);
  press(SDLK_F12);
  press(SDLK_RETURN);
  machine_->idle(ticksFromMicroseconds(20'000));
  EXPECT_EQ(machine_->pollKey(), "\r");
  EXPECT_EQ(machine_->pollKey(), std::string("\0\x53", 2));
  EXPECT_EQ(machine_->pollKey(), "\r");
  EXPECT_EQ(machine_->pollKey(), "");
}

// With keys from elsewhere (--passes) the key poll never sees the window's keys, so closing the
// window ends the program at once, as the end of redirected input does: tones cut, screen closed.
TEST_F(WindowHostTest, AQuitRequestEndsAScriptedRunAtOnce) {
  open(true);
  machine_->selectScreen(88, 0, 0);
  machine_->playTone(660, 3);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  try {
    machine_->idle(ticksFromMicroseconds(20'000));
    ADD_FAILURE() << "the machine went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.cause, EndCause::windowClosed);
    EXPECT_EQ(end.exitCode(), 0);
  }
  EXPECT_FALSE(machine_->screen().graphicsOn());
  EXPECT_TRUE(machine_->screen().cursor().visible);
  EXPECT_FALSE(machine_->tones().clockRunning(machine_->now()));
  host_->programEnded(
      ProgramEnd{EndCause::windowClosed});  // returns at once: nobody waits for a second close
}

}  // namespace
}  // namespace regiscan::window
