// SIGTERM ends a window's show with every output finished.
#include <gtest/gtest.h>

#include <string>

#include "../../app/finished_outputs.h"
#include "xvfb_run.h"

namespace regiscan {
namespace {

using xvfb::fileText;

class WindowEndings : public xvfb::XvfbTest {};

TEST_F(WindowEndings, SigtermFinishesEveryOutput) {
  std::string folder = path("outputs");
  xvfb::fs::create_directories(folder);
  int status =
      underXvfb("SDL_AUDIODRIVER=dummy $REGISCAN --display=window --speed=4 " + testing::allOutputs(folder) +
                " </dev/null >out.txt 2>err.txt &\n"
                "pid=$!\n"
                // Under way: the trace has its third line (it is written pass by pass).
                "i=0; while [ $(cat outputs/t.jsonl 2>/dev/null | wc -l) -lt 3 ]; do i=$((i+1)); "
                "[ $i -gt 1200 ] && break; sleep 0.05; done\n"
                "kill -TERM $pid\n"
                "wait $pid; echo $? >rc.txt\n");
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  EXPECT_EQ(fileText(dir_ / "rc.txt"), "143\n") << fileText(dir_ / "err.txt");
  testing::expectFinishedOutputs(folder, 3, "window");
}

}  // namespace
}  // namespace regiscan
