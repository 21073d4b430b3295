// The page's program: the show on the web platform, started by the page with the words of its
// address and started again when it ends or the page's controls change.

#include <emscripten.h>

#include <memory>

#include "platform/common/passes_keys.h"
#include "platform/web/web_host.h"
#include "show/show.h"

// The pass on view, for whoever looks into the page (kept off the document, which a change would
// make the browser draw again).
EM_JS(void, webPassShown, (double pass), { Module.web.pass = pass; });

namespace regiscan {

namespace {

// Arms the scripted key, or holds the machine for a key from the page, when pass N is on view.
class PassWatcher : public ShowObserver {
 public:
  PassWatcher(WebHost& host, PassesKeys& keys, double hold) : host_(host), keys_(keys), hold_(hold) {}
  void passShown(const PassRecord& record) override {
    keys_.passShown(record.pass);
    webPassShown(static_cast<double>(record.pass));
    if (record.pass == hold_) host_.waitForKey();
  }

 private:
  WebHost& host_;
  PassesKeys& keys_;
  double hold_;
};

}  // namespace

}  // namespace regiscan

// One run of the show: `passes` above 0 ends it with a key at that pass, `hold` above 0 holds it at
// that pass until a key is pressed on the page, `speed` 0 runs it unthrottled. Returns when the
// final screen is left or the page asks for a new run.
extern "C" EMSCRIPTEN_KEEPALIVE void regiscan_run(const char* switchText, double passes, double hold,
                                                  double speed) {
  using namespace regiscan;
  NoKeys noKeys;
  Machine machine(noKeys);
  std::unique_ptr<WebHost> host = WebHost::make(machine, WebSettings{speed, passes > 0});
  machine.setHost(host.get());
  PassesKeys scripted(passes > 0 ? static_cast<long long>(passes) : 0);
  machine.setKeySource(passes > 0 ? scripted : *host->keyboard());
  PassWatcher watcher(*host, scripted, hold);
  try {
    host->programEnded(machine, playToEnd(machine, switchText, &watcher, false).end);
  } catch (const RunRestarted&) {
  }
  machine.setHost(nullptr);
}
