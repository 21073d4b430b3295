// The dependency direction, read from the includes of every source file: the show uses the
// machine and the bar-code library; a platform uses the machine, the platforms' common part and
// the file writers; the file writers use the machine at most; the machine and the bar-code library
// use nothing else of ours, and the three of them nothing but the C++ standard library. libpng,
// giflib and zlib belong to the file writers alone, and of them only the POSIX file of the output
// file reaches the system.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
// faces and their common part, the top folder for the rest.
std::string partOf(const std::string& path) {
  std::size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string top = path.substr(0, slash);
  if (top != "platform") return top;
  std::size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? top : path.substr(0, next);
}

bool isPlatform(const std::string& part) { return part.starts_with("platform/"); }
bool isFace(const std::string& part) { return isPlatform(part) && part != "platform/common"; }

// The system headers of POSIX, which only the POSIX implementation files use.
bool isPosixHeader(const std::string& header) {
  for (const char* h :
       {"unistd.h", "termios.h", "poll.h", "signal.h", "fcntl.h", "langinfo.h", "pthread.h"}) {
    if (header == h) return true;
  }
  return header.starts_with("sys/");
}
bool isCore(const std::string& part) { return part == "barcode" || part == "services" || part == "show"; }
// The parts the programs are built from, as against the tests, benchmarks and fuzz targets.
bool isProgram(const std::string& part) {
  return isCore(part) || isPlatform(part) || part == "output" || part == "app";
}
bool isImageLibrary(const std::string& header) {
  return header == "png.h" || header == "gif_lib.h" || header == "zlib.h";
}

// Why `file` (a path from the project root) may not include `header` as it is written between
// the quotes or the angle brackets; nothing when it may.
std::optional<std::string> forbidden(const std::string& file, const std::string& header, bool angled) {
  std::string from = partOf(file);
  if (angled) {
    // Standard C++ headers have neither an extension nor a folder.
    bool standard = header.find('.') == std::string::npos && header.find('/') == std::string::npos;
    if (isImageLibrary(header) && isProgram(from) && from != "output")
      return std::string("libpng, giflib and zlib are the file writers' own, in output/");
    if (from == "output" && !standard && !isImageLibrary(header) && !file.ends_with("_posix.cpp"))
      return std::string("the file writers reach the system only through their POSIX file");
    if (isCore(from) && !standard) return from + " uses the C++ standard library only";
    if (from == "platform/common" && isPosixHeader(header) && !file.ends_with("_posix.cpp"))
      return std::string("what the faces share calls POSIX only in its *_posix.cpp files");
    return std::nullopt;
  }
  std::string to = partOf(header);
  // The program proper reaches a face only through the table of faces; a face that is a program of
  // its own has its main in a folder of app/.
  if (from == "app" && isFace(to) && file != "app/faces.cpp" && file.find('/', 4) == std::string::npos)
    return std::string("the program reaches the faces through app/faces.h only");
  if (to.empty() || to == from) return std::nullopt;  // beside the file, or in its own folder
  if (from == "output") {
    if (to == "services") return std::nullopt;
    return std::string("the file writers use the machine at most");
  }
  if (from == "barcode") return std::string("the bar-code library uses nothing else of ours");
  if (from == "services") return std::string("the machine knows neither the show nor a platform");
  if (from == "show") {
    if (to == "services" || to == "barcode") return std::nullopt;
    return std::string("the show knows the machine and the bar-code library only");
  }
  if (isPlatform(from)) {
    if (to == "services" || to == "platform/common" || to == "output") return std::nullopt;
    if (to == "show") return std::string("a platform never sees the show");
    if (isPlatform(to)) return std::string("one platform never includes another");
    return std::string("a platform uses the machine, the platforms' common part and the file writers only");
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
    {"services/text_dump.cpp", "iconv.h", true, false},
    {"services/font_tables.cpp", "services/font_tables.h", false, true},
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
    {"platform/common/queued_sound.cpp", "platform/window/queued_sound.h", false, false},
    {"output/wav_writer.cpp", "services/sound.h", false, true},
    {"output/png_writer.cpp", "output/output_file.h", false, true},
    {"output/png_writer.cpp", "png.h", true, true},
    {"output/gif_writer.cpp", "gif_lib.h", true, true},
    {"output/apng_writer.cpp", "zlib.h", true, true},
    {"output/output_file.cpp", "cerrno", true, true},
    {"output/output_file_posix.cpp", "fcntl.h", true, true},
    {"output/output_file_posix.cpp", "sys/stat.h", true, true},
    {"output/output_file.cpp", "unistd.h", true, false},
    {"output/wav_writer.h", "sys/types.h", true, false},
    {"output/gif_writer.cpp", "windows.h", true, false},
    {"output/png_writer.cpp", "platform/common/pacer.h", false, false},
    {"output/animation_writer.cpp", "show/show.h", false, false},
    {"output/png_writer.cpp", "barcode/jantpl.h", false, false},
    {"output/wav_writer.cpp", "app/outputs.h", false, false},
    {"services/sound.cpp", "output/wav_writer.h", false, false},
    {"show/show.cpp", "output/png_writer.h", false, false},
    {"barcode/jantpl.cpp", "output/png_writer.h", false, false},
    {"platform/terminal/terminal_host.cpp", "output/png_writer.h", false, true},
    {"platform/terminal/terminal_host.cpp", "png.h", true, false},
    {"platform/common/queued_sound.cpp", "zlib.h", true, false},
    {"app/outputs.cpp", "output/png_writer.h", false, true},
    {"app/outputs.cpp", "png.h", true, false},
    {"app/jan/main.cpp", "gif_lib.h", true, false},
    {"tests/output/animation_writer_test.cpp", "gif_lib.h", true, true},
    {"app/run.cpp", "platform/window/window_host.h", false, false},
    {"app/run.cpp", "platform/common/signal_flags.h", false, true},
    {"app/faces.cpp", "platform/terminal/terminal_host.h", false, true},
    {"app/web/web_main.cpp", "platform/web/web_host.h", false, true},
    {"platform/common/pacer.cpp", "unistd.h", true, false},
    {"platform/common/device_sound.cpp", "sys/ioctl.h", true, false},
    {"platform/common/signal_flags_posix.cpp", "signal.h", true, true},
    {"platform/terminal/terminal_session.cpp", "termios.h", true, true},
    {"services/screen.cpp", "termios.h", true, false},
    {"show/show.cpp", "sys/stat.h", true, false},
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
  for (const char* top : {"barcode", "services", "show", "output", "platform", "app"}) {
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

// The macros that say a face was built are read in the table of faces only: anywhere else they
// would make a second place that a new face has to touch.
TEST(IncludeDirection, OnlyTheTableOfFacesAsksWhichFacesWereBuilt) {
  const fs::path root = REGISCAN_SOURCE_DIR;
  std::vector<std::string> faceMacros;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "platform")) {
    std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "common") continue;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    faceMacros.push_back("REGISCAN_HAVE_" + name);
  }
  EXPECT_GE(faceMacros.size(), 3u) << "no faces found under " << root / "platform";
  for (const char* top :
       {"barcode", "services", "show", "platform", "app", "output", "tests", "bench", "fuzz"}) {
    if (!fs::exists(root / top)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::string file = entry.path().lexically_relative(root).generic_string();
      if (file == "app/faces.cpp" || file == "tests/tree/include_direction_test.cpp") continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        for (const std::string& macro : faceMacros) {
          std::size_t at = line.find(macro);
          // REGISCAN_HAVE_WINDOWS is not REGISCAN_HAVE_WINDOW.
          if (at == std::string::npos) continue;
          std::size_t end = at + macro.size();
          if (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
            continue;
          ADD_FAILURE() << file << ":" << number << " reads " << macro << ", which only app/faces.cpp reads";
        }
      }
    }
  }
}

// The namespace rule: a face folder's code is in regiscan::<face>, the rest of the program in
// regiscan (the bar-code library in JANTPL). A namespace of a folder's name anywhere else, or a
// face's code outside its own, is a second rule.
TEST(IncludeDirection, EveryFaceKeepsToItsNamespace) {
  const fs::path root = REGISCAN_SOURCE_DIR;
  const std::regex opening(R"(^namespace (regiscan(::[a-z_]+)?) \{)");
  std::vector<std::string> faces;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "platform")) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory() && name != "common") faces.push_back(name);
  }
  EXPECT_GE(faces.size(), 3u) << "no faces found under " << root / "platform";
  std::size_t opened = 0;
  for (const char* top : {"barcode", "services", "show", "output", "platform", "app"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::string file = entry.path().lexically_relative(root).generic_string();
      std::string part = partOf(file);
      std::string face = isPlatform(part) ? part.substr(std::string("platform/").size()) : "";
      std::string expected = !face.empty() && face != "common" ? "regiscan::" + face : "regiscan";
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, opening)) continue;
        ++opened;
        std::string name = m[1].str();
        bool inFace = expected != "regiscan";
        // Outside a face, named groups of free names (regiscan::exitcode, regiscan::signalflags) are
        // no folder's namespace; a face's name is.
        bool faceName = !inFace && name.size() > 10 &&
                        std::find(faces.begin(), faces.end(), name.substr(10)) != faces.end();
        if ((inFace && name != expected) || faceName)
          ADD_FAILURE() << file << ":" << number << " opens " << name << ", where the rule wants "
                        << expected;
      }
    }
  }
  EXPECT_GT(opened, 50u) << "no namespaces found under " << root;
}

}  // namespace
}  // namespace regiscan
