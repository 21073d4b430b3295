// The page's program: the show on the web face, started by the page with the words of its
// address and started again when it ends or the page's controls change.

#include <emscripten.h>

#include <memory>

#include "app/run_on_host.h"
#include "platform/web/web_host.h"

// The pass on view, for whoever looks into the page (kept off the document, which a change would
// make the browser draw again).
EM_JS(void, webPassShown, (double pass), { Module.web.pass = pass; });

namespace regiscan {

namespace {

// The page's parts of the run: its host, and the pass on view told to the page, which holds the
// machine at pass `hold` until a key is pressed on it.
class PageRun final : public RunParts {
 public:
  PageRun(const web::WebSettings& settings, double hold) : settings_(settings), hold_(hold) {}
  std::unique_ptr<MachineHost> makeHost(Machine& machine) override {
    std::unique_ptr<web::WebHost> host = web::WebHost::make(machine, settings_);
    host_ = host.get();
    return host;
  }
  void passShown(long long pass) override {
    webPassShown(static_cast<double>(pass));
    if (static_cast<double>(pass) == hold_) host_->waitForKey();
  }

 private:
  web::WebSettings settings_;
  double hold_;
  web::WebHost* host_ = nullptr;
};

}  // namespace

}  // namespace regiscan

// One run of the show: `passes` above 0 ends it with a key at that pass, `hold` above 0 holds it at
// that pass until a key is pressed on the page, `speed` 0 runs it unthrottled. Returns when the
// final screen is left or the page asks for a new run.
extern "C" EMSCRIPTEN_KEEPALIVE void regiscan_run(const char* switchText, double passes, double hold,
                                                  double speed) {
  using namespace regiscan;
  RunPlan plan;
  plan.switchText = switchText;
  if (passes > 0) plan.passes = static_cast<long long>(passes);
  web::WebSettings settings;
  settings.speed = speed;
  settings.scriptedKeys = passes > 0;
  PageRun run(settings, hold);
  try {
    runOnHost(plan, run);
  } catch (const web::RunRestarted&) {
  }
}
