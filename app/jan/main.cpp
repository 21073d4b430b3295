// regiscan-jan: the JANTPL bar-code library on the command line.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/jan/jan_command.h"
#include "app/jan/jan_picture.h"
#include "app/messages.h"
#include "app/release.h"
#include "barcode/jantpl.h"
#include "output/output_file.h"
#include "output/png_writer.h"

namespace regiscan {
namespace {

constexpr int kUsageExit = 2;
constexpr int kMismatchExit = 1;

// Output that cannot be written, with the file named in what().
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

void writeStandardOutput(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    throw OutputError(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

// Written whole, as the PNG is, so a reader never sees half a picture.
void writeTextFile(const std::string& path, const std::string& text) {
  OutputFile file(path, OutputFile::Mode::whole);
  file.write(text.data(), text.size());
  file.commit();
}

int run(const std::vector<std::string>& words) {
  const JanRequest request = parseJanArguments(words);
  if (request.help) {
    writeStandardOutput(janHelpText());
    return 0;
  }
  if (request.version) {
    writeStandardOutput("regiscan-jan " REGISCAN_VERSION "\n" REGISCAN_LICENCE_LINE "\n");
    return 0;
  }
  if (std::string warning = checkDigitWarning(request); !warning.empty()) {
    if (request.strict) {
      std::fprintf(stderr, "regiscan-jan: %s (--strict)\n", warning.c_str());
      return kMismatchExit;
    }
    std::fprintf(stderr, "regiscan-jan: warning: %s\n", warning.c_str());
  }
  // Printer bytes on a terminal are noise at best and control sequences at worst.
  if (writesPrinterCommand(request) && !request.force && ::isatty(STDOUT_FILENO)) {
    throw JanUsageError(
        "standard output is a terminal: send the printer command to the printer or a file "
        "(regiscan-jan CODE > /dev/usb/lp0), or add --force");
  }
  // Both files are checked before either is written.
  std::vector<OutputTarget> targets;
  if (!request.pngPath.empty()) targets.push_back(OutputTarget{"--png", request.pngPath});
  if (!request.svgPath.empty()) targets.push_back(OutputTarget{"--svg", request.svgPath});
  checkOutputTargets(targets);
  if (!request.pngPath.empty()) {
    const RgbImage image = janRaster(request.code, request.pixelsPerModule);
    writePng(request.pngPath, image.rgb, image.width, image.height);
  }
  if (!request.svgPath.empty()) writeTextFile(request.svgPath, janSvg(request.code, request.pixelsPerModule));
  if (request.modules) writeStandardOutput(JANTPL::modulePattern(request.code) + "\n");
  int exitCode = 0;
  if (request.check) {
    const CheckReport report = checkReport(request.code);
    writeStandardOutput(report.line + "\n");
    if (!report.matches) exitCode = kMismatchExit;
  }
  if (writesPrinterCommand(request)) {
    const float scale = static_cast<float>(request.scale);
    writeStandardOutput(request.shortBars ? JANTPL::janBitImageShort(request.code, scale)
                                          : JANTPL::janBitImage(request.code, scale));
  }
  return exitCode;
}

}  // namespace
}  // namespace regiscan

int main(int argc, char** argv) {
  // A reader that goes away must show up as a failed write, not end the tool silently.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return regiscan::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regiscan-jan: %s\n", regiscan::printable(e.what()).c_str());
    return regiscan::kUsageExit;
  }
}
