#pragma once
// The files a run writes besides the screen: the trace, the frames, the snapshot, the sound and
// the recording, one row each. Each is opened before the show starts; a failure while it runs
// becomes an OutputError.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/run_on_host.h"
#include "output/output_file.h"
#include "services/machine.h"
#include "services/monitor_image.h"
#include "show/show.h"

namespace regiscan {

// The JSON line of one pass, without its line feed.
std::string traceLine(const PassRecord& record);
// The same line appended to `out`.
void appendTraceLine(std::string& out, const PassRecord& record);

// JSON Lines written whole: a line that cannot be written completely is taken back.
class TraceWriter {
 public:
  // `path` "-" is standard output; `everyLine` writes each line at once (a live show, where
  // someone may follow the file), else lines are gathered into large writes.
  TraceWriter(const std::string& path, bool everyLine);
  ~TraceWriter();
  // The run starts: the file is emptied; with `withoutWaiting`, a reader that stops reading never
  // holds the show (OutputFile::writeWithoutWaiting, kStallLimit).
  void start(bool withoutWaiting);
  void write(const PassRecord& record);
  void flush();
  // Writes what is left and closes the file; a reader that has stopped reading makes it fail.
  void close();

 private:
  OutputFile file_;
  bool everyLine_;
  std::string buffer_;
};

// One output of a run, opened from its row, told of the show as it goes and finished at its end;
// each step throws what fails (RunOutputs names the option).
class Output {
 public:
  virtual ~Output() = default;
  // Every output of the run is open: the show starts. Nothing in a file is touched before.
  virtual void start() {}
  // Pass `record.pass` is on view; `picture` is the screen as shown (composed when first asked for).
  virtual void passShown(const PassRecord& /*record*/,
                         const std::function<const MonitorImage&()>& /*picture*/) {}
  virtual void passEnded(const PassRecord& /*record*/) {}
  // The payment lines are written.
  virtual void paymentShown(const std::function<const MonitorImage&()>& /*picture*/) {}
  // The program has ended: what is left is written.
  virtual void finish() {}
};

// One kind of output: its option, its target and how it opens. The option table, the checks, the
// run's outputs and the manual's list of outputs all read these rows.
struct OutputKind {
  std::string_view option = {};     // without the leading "--"
  std::string_view valueName = {};  // FILE or DIR
  std::string_view help = {};
  bool folder = false;          // a folder that the output's files go into
  bool streamed = false;        // written in place as it goes
  bool standardOutput = false;  // "-" is standard output
  // Where it acts among the others as the show goes and at its end (lowest first): the recording
  // takes a pass before the frames, the snapshot is finished last.
  int rank = 0;
  // The run's output to `path`; `live`: the show runs in real time. Throws what fails.
  std::unique_ptr<Output> (*open)(const std::string& path, Machine& machine, bool live) = nullptr;
  // A check of `path` before anything is opened, beyond its target's; throws what fails.
  void (*check)(const std::string& path) = nullptr;
};

// How long a streamed output of a live show waits for a reader that takes nothing before the
// output fails (the show goes on without it).
inline constexpr std::chrono::milliseconds kStallLimit{2000};

// Every kind of output, in the order --help lists them: the trace, the frames, the snapshot, the
// sound and the recording.
std::span<const OutputKind> outputKinds();

// Everything the run writes as the show goes, fed by the show's observer calls.
class RunOutputs : public RunFiles {
 public:
  struct Settings {
    OutputFiles files;      // the outputs asked for
    bool live = false;      // the show runs in real time: the trace is written pass by pass
    bool textDump = false;  // the text plane is written to standard output at the end
  };
  // Checks every output before any is opened: throws OutputError naming the option, the file and
  // the problem (a missing or unwritable folder, a folder named as a file, two outputs in one).
  static void check(const Settings& settings);
  // Opens every output, and once all are open starts them; throws OutputError when one cannot be
  // created, every file there left as it was. An output that fails as the show goes ends the show
  // with an OutputError (the memory running out too: "out of memory"), but for one whose reader
  // stopped reading in a live show: that one is given up and told by finish(), and the show goes on.
  RunOutputs(const Settings& settings, Machine& machine);
  void passShown(const PassRecord& record) override;
  void passEnded(const PassRecord& record) override;
  void paymentShown() override;
  // Writes what is left once the program has ended, whatever ended it: the trace's last lines, the
  // sound's tail, the recording, the snapshot. Every output is finished even when one fails (one
  // that failed during the show is left as its failure left it); then throws OutputError naming
  // each failure, one line each (each made printable, so that a line feed in a file's name does
  // not split one). Only the first call does anything.
  void finish() override;
  // Whether an output of `files` goes to standard output (--trace=-).
  static bool writesStandardOutput(const OutputFiles& files);

 private:
  struct Open {
    const OutputKind* kind;
    std::unique_ptr<Output> output;
    bool failed = false;
  };
  // Does `step` for `open`; a failure becomes an OutputError naming the option, and the output is
  // not touched again.
  template <typename Step>
  void guarded(Open& open, Step&& step);
  // The screen as shown, composed once for every output that asks for it.
  std::function<const MonitorImage&()> picture();
  Settings settings_;
  Machine& machine_;
  std::vector<Open> outputs_;  // in the order they act in
  MonitorImage image_;
  bool composed_ = false;
  bool finished_ = false;
  // The outputs given up while the show went on, one line each, told by finish().
  std::string givenUp_;
};

}  // namespace regiscan
