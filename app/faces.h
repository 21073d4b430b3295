#pragma once
// The faces of the regiscan program: where the show can be shown, in the order --display=auto
// tries them, each with its option word, its words for the help and the manual, its own options
// and how its host is made. The --display choices, the faces' options, --help, the manual page,
// the auto choice and the host come from this one table. A face declares its settings and its
// option rows beside its host (platform/<face>/<face>_options.h).

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/common/face_options.h"
#include "platform/common/host_settings.h"
#include "services/machine.h"

namespace regiscan {

struct Face {
  std::string_view word;    // its --display word
  std::string_view help;    // what it shows on, for --help ("a window")
  std::string_view manual;  // where the show runs, for the manual page ("in a window")
  std::string_view runs;    // where the show runs, for a message ("in the terminal")
  // Live: the show runs in real time before someone's eyes, with the face's own keyboard;
  // headless otherwise (unthrottled, redirected input read blocking, the text plane dumped).
  bool live;
  // It draws into an embedded X window when one is named (--root, --window-id).
  bool embeds;
  // Whether it can run here; `why` says why not.
  bool (*available)(std::string& why);
  // Whether the environment asks for it (a display named, a terminal on standard output), so that
  // falling back from it is said.
  bool (*asked)();
  // Asked for and not available, auto ends the run with the face's reason (a usage error) rather
  // than falling back: someone sits at a terminal that cannot show the show.
  bool endsWhenAsked;
  // Its own options, in the order --help lists them.
  std::span<const FaceOption> options;
  // Its host, made from the settings every face shares and its own among `faces`.
  std::unique_ptr<MachineHost> (*make)(Machine& machine, const HostSettings& settings,
                                       const FaceSettings& faces);
};

// Every face of this build, in auto order; the last one (headless) runs anywhere.
std::span<const Face> faces();

// The face whose word is `word`; nullptr when none.
const Face* findFace(std::string_view word);

// The --display choices: "auto", then the faces' words.
std::span<const std::string_view> displayChoices();

}  // namespace regiscan
