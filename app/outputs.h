#pragma once
// The files a run writes besides the screen: the trace, the frames, the snapshot and the sound.
// Each is opened before the show starts; a failure while it runs becomes an OutputError.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/animation_writer.h"
#include "output/output_file.h"
#include "output/wav_writer.h"
#include "platform/common/passes_keys.h"
#include "services/machine.h"
#include "services/monitor_image.h"
#include "services/sound.h"
#include "show/show.h"

namespace regiscan {

// An output that cannot be created or written; what() names the file and the error.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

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
  void write(const PassRecord& record);
  void flush();

 private:
  OutputFile file_;
  bool everyLine_;
  std::string buffer_;
};

// Everything the run writes as the show goes, fed by the show's observer calls.
class RunOutputs : public ShowObserver {
 public:
  struct Settings {
    std::optional<std::string> trace, frames, snapshot, audioOut, record;
    bool live = false;      // the show runs in real time: the trace is written pass by pass
    bool textDump = false;  // the text plane is written to standard output at the end
  };
  // Checks every output before any is opened: throws OutputError naming the option, the file and
  // the problem (a missing or unwritable folder, a folder named as a file, two outputs in one).
  static void check(const Settings& settings);
  // Opens every output; throws OutputError when one cannot be created.
  RunOutputs(const Settings& settings, Machine& machine);
  void passShown(const PassRecord& record) override;
  void passEnded(const PassRecord& record) override;
  void paymentShown() override;
  // Writes what is left once the program has ended, whatever ended it: the trace's last lines, the
  // sound's tail, the recording, the snapshot. Every output is finished even when one fails (one
  // that failed during the show is left as its failure left it); then throws OutputError naming
  // each failure, one line each (each made printable, so that a line feed in a file's name does
  // not split one). Only the first call does anything.
  void finish();
  // The --passes keyboard to arm when its pass is on view.
  void setPassesKeys(PassesKeys* keys) { passesKeys_ = keys; }
  bool traceOnStandardOutput() const { return settings_.trace && *settings_.trace == "-"; }

 private:
  // Does `step` for the output of `option`; a failure becomes an OutputError naming the option.
  template <typename Step>
  void guarded(const char* option, Step&& step);
  bool usable(const char* option) const;
  void writeSound(MachineTicks until);
  void recordFrame();
  Settings settings_;
  Machine& machine_;
  PassesKeys* passesKeys_ = nullptr;
  std::unique_ptr<TraceWriter> trace_;
  std::unique_ptr<SoundRenderer> renderer_;
  std::unique_ptr<WavWriter> wav_;
  std::vector<std::int16_t> samples_;
  MonitorImage image_;
  std::unique_ptr<AnimationWriter> recording_;
  MachineTicks lastFrameAt_ = 0;
  bool recordedAFrame_ = false;
  bool finished_ = false;
  std::set<std::string> failed_;  // the options whose output failed
};

}  // namespace regiscan
