#include "app/run_on_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace regiscan {
namespace {

using Steps = std::vector<std::string>;

// A host that only says when it goes and when it is told of the end.
class StepHost : public MachineHost {
 public:
  explicit StepHost(Steps& steps) : steps_(steps) {}
  ~StepHost() override { steps_.push_back("host gone"); }
  void timePassed(MachineTicks) override {}
  MachineTicks timeStep() const override { return ticksFromMicroseconds(250'000); }
  void programEnded(const ProgramEnd& end) override {
    steps_.push_back("programEnded " + std::to_string(end.exitCode()));
  }

 private:
  Steps& steps_;
};

// Files that count what the show tells them and fail where a case says.
class StepFiles : public RunFiles {
 public:
  StepFiles(Steps& steps, long long failAtPass) : steps_(steps), failAtPass_(failAtPass) {}
  ~StepFiles() override { steps_.push_back("files gone"); }
  void passShown(const PassRecord& record) override {
    if (record.pass == failAtPass_) throw OutputError("--frames: f: cannot write");
    lastPass_ = record.pass;
  }
  void finish() override { steps_.push_back("finish after pass " + std::to_string(lastPass_)); }

 private:
  Steps& steps_;
  long long failAtPass_;
  long long lastPass_ = 0;
};

// A program's parts that write down every call, in order.
class StepParts : public RunParts {
 public:
  enum class Fail { nothing, host, files };
  Steps steps;
  Fail fail = Fail::nothing;
  long long filesFailAt = 0;
  std::string failures;

  std::unique_ptr<MachineHost> makeHost(Machine&) override {
    steps.push_back("makeHost");
    if (fail == Fail::host) throw RunNotStarted{"no host", 7};
    return std::make_unique<StepHost>(steps);
  }
  std::unique_ptr<RunFiles> open(Machine&) override {
    steps.push_back("open");
    if (fail == Fail::files) throw RunNotStarted{"no files", 8};
    return std::make_unique<StepFiles>(steps, filesFailAt);
  }
  void tell(const std::string& message) override { steps.push_back("tell " + message); }
  KeySource* keys(MachineHost&) override {
    steps.push_back("keys");
    return nullptr;
  }
  void passShown(long long pass) override {
    if (pass <= 2) steps.push_back("pass " + std::to_string(pass));
  }
  void showOver(const ShowEnd& shown) override {
    steps.push_back("showOver " + std::to_string(static_cast<int>(shown.end.cause)));
  }
  std::optional<int> filesFinished(Machine&, const std::string& failed, bool) override {
    steps.push_back("filesFinished");
    failures = failed;
    if (!failed.empty()) return 2;
    return std::nullopt;
  }
  int exitCode(const ProgramEnd& end) override {
    steps.push_back("exitCode");
    return end.exitCode() + 40;
  }
};

TEST(RunOnHost, GoesFromTheHostThroughTheShowToTheEndingInOneOrder) {
  StepParts parts;
  RunPlan plan;
  plan.switchText = "/s";
  plan.passes = 2;
  EXPECT_EQ(runOnHost(plan, parts), 40);
  // The scripted key ends the show after pass 2: the program's keys are not asked for; the files
  // are finished before the final screen, which the host shows before it goes.
  std::string program = std::to_string(static_cast<int>(EndCause::program));
  EXPECT_EQ(parts.steps,
            (Steps{"makeHost", "open", "pass 1", "pass 2", "showOver " + program, "finish after pass 2",
                   "filesFinished", "programEnded 0", "exitCode", "files gone", "host gone"}));
}

TEST(RunOnHost, TakesTheProgramsKeysWhenNoneAreScripted) {
  StepParts parts;
  RunPlan plan;
  plan.switchText = "/s";
  // No key comes: the machine's quiet keys let the show run until a file fails.
  parts.filesFailAt = 3;
  EXPECT_EQ(runOnHost(plan, parts), 2);
  EXPECT_EQ(parts.steps.at(2), "keys");
  EXPECT_EQ(parts.failures, "--frames: f: cannot write");
  // A failed output ends the run before the final screen, every output still finished.
  EXPECT_EQ(parts.steps, (Steps{"makeHost", "open", "keys", "pass 1", "pass 2", "finish after pass 2",
                                "filesFinished", "files gone", "host gone"}));
}

TEST(RunOnHost, ARunThatCannotStartIsToldOnceTheHostHasGone) {
  for (StepParts::Fail fail : {StepParts::Fail::host, StepParts::Fail::files}) {
    StepParts parts;
    parts.fail = fail;
    RunPlan plan;
    plan.passes = 1;
    if (fail == StepParts::Fail::host) {
      EXPECT_EQ(runOnHost(plan, parts), 7);
      EXPECT_EQ(parts.steps, (Steps{"makeHost", "tell no host"}));
    } else {
      EXPECT_EQ(runOnHost(plan, parts), 8);
      EXPECT_EQ(parts.steps, (Steps{"makeHost", "open", "host gone", "tell no files"}));
    }
  }
}

}  // namespace
}  // namespace regiscan
