// The dependency direction, read from the includes of every source file: the show uses the
// machine and the bar-code library; a platform uses the machine and the platforms' common part;
// the machine and the bar-code library use nothing else of ours, and the three of them nothing
// but the C++ standard library (and iconv for code page 932).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace regiscan {
namespace {

namespace fs = std::filesystem;

// The folder an include or a file belongs to, as the rules name it: "platform/window" for the
// platforms, the top folder for the rest.
std::string partOf(const std::string& path) {
  std::size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string top = path.substr(0, slash);
  if (top != "platform") return top;
  std::size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? top : path.substr(0, next);
}

bool isPlatform(const std::string& part) { return part.starts_with("platform/"); }
bool isCore(const std::string& part) { return part == "barcode" || part == "services" || part == "show"; }

// Why `file` (a path from the project root) may not include `header` as it is written between
// the quotes or the angle brackets; nothing when it may.
std::optional<std::string> forbidden(const std::string& file, const std::string& header, bool angled) {
  std::string from = partOf(file);
  if (angled) {
    // Standard C++ headers have neither an extension nor a folder.
    bool standard = header.find('.') == std::string::npos && header.find('/') == std::string::npos;
    if (isCore(from) && !standard && !(from == "services" && header == "iconv.h"))
      return from + " uses the C++ standard library only";
    return std::nullopt;
  }
  std::string to = partOf(header);
  if (to.empty() || to == from) return std::nullopt;  // beside the file, or in its own folder
  if (from == "barcode") return std::string("the bar-code library uses nothing else of ours");
  if (from == "services") return std::string("the machine knows neither the show nor a platform");
  if (from == "show") {
    if (to == "services" || to == "barcode") return std::nullopt;
    return std::string("the show knows the machine and the bar-code library only");
  }
  if (isPlatform(from)) {
    if (to == "services" || to == "platform/common") return std::nullopt;
    if (to == "show") return std::string("a platform never sees the show");
    if (isPlatform(to)) return std::string("one platform never includes another");
    return std::string("a platform uses the machine and the platforms' common part only");
  }
  return std::nullopt;  // app/ ties everything together; tests, benchmarks and fuzz targets try it
}

struct RuleCase {
  const char* file;
  const char* header;
  bool angled;
  bool allowed;
};

// What each part may include, the forbidden arrows among them.
constexpr RuleCase kRuleCases[] = {
    {"barcode/jantpl.cpp", "barcode/jantpl.h", false, true},
    {"barcode/jantpl.cpp", "services/numeric.h", false, false},
    {"barcode/jantpl.cpp", "vector", true, true},
    {"barcode/jantpl.cpp", "png.h", true, false},
    {"services/tones.cpp", "services/tones.h", false, true},
    {"services/screen.cpp", "show/show.h", false, false},
    {"services/screen.cpp", "platform/common/pacer.h", false, false},
    {"services/screen.cpp", "barcode/jantpl.h", false, false},
    {"services/text_dump.cpp", "iconv.h", true, true},
    {"services/font_tables.cpp", "services/font_tool/font_tables.h", false, true},
    {"show/show.cpp", "services/machine.h", false, true},
    {"show/show.cpp", "barcode/jantpl.h", false, true},
    {"show/show.cpp", "platform/headless/headless.h", false, false},
    {"show/show.cpp", "app/options.h", false, false},
    {"show/show.cpp", "SDL.h", true, false},
    {"show/show.cpp", "unistd.h", true, false},
    {"platform/window/window_host.cpp", "platform/window/window_keys.h", false, true},
    {"platform/window/window_host.cpp", "platform/common/pacer.h", false, true},
    {"platform/window/window_host.cpp", "services/machine.h", false, true},
    {"platform/window/window_host.cpp", "SDL.h", true, true},
    {"platform/window/window_host.cpp", "platform/terminal/terminal_input.h", false, false},
    {"platform/window/window_host.cpp", "show/show.h", false, false},
    {"platform/window/window_host.cpp", "barcode/jantpl.h", false, false},
    {"platform/terminal/terminal_host.cpp", "platform/headless/headless.h", false, false},
    {"platform/web/web_host.cpp", "platform/window/picture_layout.h", false, false},
    {"platform/common/pacer.cpp", "services/machine_clock.h", false, true},
    {"platform/common/live_sound.cpp", "platform/window/live_sound.h", false, false},
    {"app/run.cpp", "platform/window/window_host.h", false, true},
    {"app/run.cpp", "show/show.h", false, true},
    {"tests/show/show_test.cpp", "platform/headless/headless.h", false, true},
};

TEST(IncludeDirection, RulesForbidEveryWrongArrow) {
  for (const RuleCase& c : kRuleCases) {
    EXPECT_EQ(!forbidden(c.file, c.header, c.angled).has_value(), c.allowed)
        << c.file << " including " << (c.angled ? "<" : "\"") << c.header << (c.angled ? ">" : "\"");
  }
}

// Every include of every source file of the program, its libraries and its helpers keeps the rules.
TEST(IncludeDirection, EveryFileOfTheTreeKeepsTheRules) {
  const fs::path root = REGISCAN_SOURCE_DIR;
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::size_t files = 0;
  std::vector<std::string> wrong;
  for (const char* top : {"barcode", "services", "show", "platform", "app"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      std::string file = entry.path().lexically_relative(root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        if (auto why = forbidden(file, m[2].str(), m[1].str() == "<")) {
          wrong.push_back(file + ":" + std::to_string(number) + " includes " + m[2].str() + ": " + *why);
        }
      }
    }
  }
  EXPECT_GT(files, 50u) << "the source tree was not found under " << root;
  for (const std::string& w : wrong) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace regiscan
