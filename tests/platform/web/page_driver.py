"""Headless chromium over the DevTools protocol (its pipe), and headless firefox over WebDriver BiDi
(firefox_bidi.py), each driving the web page served on 127.0.0.1: what the page's cases
(page_test.py) ask of a browser.

Where the build puts the page is said once, in site_folder() (tests/CMakeLists.txt passes it as
--site, from REGISCAN_WEB_DIR).
"""

import functools
import http.server
import json
import os
import subprocess
import sys
import threading
import time

import firefox_bidi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from png_reader import read_png  # noqa: E402

TIMEOUT = 60.0
# The pass on view (0 before the page's script has run).
PASS = "(typeof Module !== 'undefined' && Module.web ? Module.web.pass : 0)"
# The text of the page's mirror of the text plane: one element a row, each read as ended by a newline.
MIRROR = "Array.from(document.getElementById('text-plane').children).map(row => row.textContent + '\\n').join('')"
# The page's state: loading, running, held (at the pass asked for) or ended (the final screen).
STATE = "document.body ? document.body.dataset.state : 'loading'"


# animation frames the page asks for.
TEST_SCRIPT = r"""
(() => {
  const watch = {contexts: 0, timers: 0, frames: 0};
  window.__watch = watch;
  const RealContext = window.AudioContext;
  if (RealContext) {
    window.AudioContext = class extends RealContext {
      constructor(...args) { super(...args); watch.contexts += 1; }
    };
  }
  const realTimeout = window.setTimeout;
  window.setTimeout = function (...args) { watch.timers += 1; return realTimeout.apply(window, args); };
  const realFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (...args) { watch.frames += 1; return realFrame.apply(window, args); };
})();
"""



def site_folder(build):
    """The folder the build puts the page in: index.html, regiscan.js, regiscan.wasm, the icons."""
    return os.path.join(build, "web")


def text_bytes_printers(build):
    """The test's printers of the program's text bytes: the native one and the page's (for node)."""
    return (os.path.join(build, "web-test", "regiscan_test_text_bytes"),
            os.path.join(build, "web-test", "text_bytes.js"))

class Waits:
    """What a driver does through its `evaluate`: waits on the page and reads its canvas."""

    def poll(self, probe, failure):
        """Polls `probe` every 50 ms until it gives something true, up to TIMEOUT; returns it, or
        raises TimeoutError with `failure()`."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(failure())
            time.sleep(0.05)

    def wait_for_state(self, state):
        self.poll(lambda: self.evaluate(STATE) == state,
                  lambda: "the page never reached state %r (it is %r)" % (state, self.evaluate(STATE)))

    def wait_for_run(self, run):
        self.poll(lambda: self.evaluate("document.body ? document.body.dataset.run : ''") == str(run),
                  lambda: "the page never began run %d" % run)

    def canvas(self):
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        import base64
        return read_png(base64.b64decode(url.split(",", 1)[1]))

    def wait_for(self, expression, what):
        """Polls until the page's `expression` is true; returns its value."""
        return self.poll(lambda: self.evaluate(expression), lambda: "the page never came to " + what)

    def wait_for_stalled(self):
        """Waits for the request that open's `stall` holds back."""
        def stalled():
            self.evaluate("0")  # reads what the browser sent meanwhile
            return self.stalled()
        self.poll(stalled, lambda: "the stalled request never came")

    def centre_of(self, selector):
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        return box[0], box[1]


class Firefox(Waits, firefox_bidi.Firefox):
    """Headless firefox: every case runs, but for what it cannot emulate: a phone's browser (the
    viewports have the phone's size and density, not its mobile mode) and a touch screen (a tap
    is a touch pointer's, but the page sees no touch points)."""

    # Opened from disk, the page loads its WebAssembly from beside it and runs.
    RUNS_FROM_DISK = True

    def __init__(self, profile):
        super().__init__(profile, TEST_SCRIPT)


class Browser(Waits):
    """Headless chromium driven through --remote-debugging-pipe (JSON messages ended by NUL)."""

    name = "chromium"
    RUNS_FROM_DISK = False
    # Keys that are no character: their code and Windows key code.
    KEYS = {"Tab": ("Tab", 9), "Shift": ("ShiftLeft", 16)}

    def __init__(self, profile):
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands on descriptor 3 and writes answers on descriptor 4.
        def place():
            # Copied out of the way first, in case a pipe end itself is 3 or 4.
            read_end, write_end = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)
        self.process = subprocess.Popen(["chromium"] + flags, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=place, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.page_errors = []
        self.events = []

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from chromium")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(message)
        # What goes wrong in the page: uncaught exceptions and console errors.
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.exceptionThrown":
            self.page_errors.append(json.dumps(params.get("exceptionDetails", {}))[:500])
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
            self.page_errors.append(" ".join(str(a.get("value", a.get("description"))) for a in params.get("args", [])))
        elif method and method.startswith("Fetch."):
            self.events.append(message)
        return message

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})

    def open(self, url, width=1280, height=900, scale=1, mobile=False, stall=None, script=""):
        """Opens `url` in a new tab of `width` by `height` CSS pixels at `scale` device pixels each,
        with the test's watch on the page (TEST_SCRIPT) and `script` in place before the page's own
        script; with `stall`, the request for the file of that name waits until release_stalled."""
        if self.session:
            self.call("Page.close")
        target = self.call("Target.createTarget", session=False, url="about:blank")["targetId"]
        self.target = target
        self.session = self.call("Target.attachToTarget", session=False, targetId=target, flatten=True)["sessionId"]
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=mobile)
        self.call("Page.addScriptToEvaluateOnNewDocument", source=TEST_SCRIPT + script)
        if stall:
            self.call("Fetch.enable", patterns=[{"urlPattern": "*/" + stall + "*"}])
        self.call("Page.navigate", url=url)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("page: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def screenshot(self, x, y, width, height):
        """The page's device pixels in the rectangle of CSS pixels given, as read_png gives them."""
        import base64
        shot = self.call("Page.captureScreenshot", format="png",
                         clip={"x": x, "y": y, "width": width, "height": height, "scale": 1})
        return read_png(base64.b64decode(shot["data"]))

    def stalled(self):
        return [event for event in self.events if event.get("method") == "Fetch.requestPaused"]

    def release_stalled(self):
        for event in self.stalled():
            self.call("Fetch.continueRequest", requestId=event["params"]["requestId"])
        self.events = []
        self.call("Fetch.disable")

    def hide(self):
        """Puts another tab in front of the page's, which hides it as a tab in the background."""
        self.cover = self.call("Target.createTarget", session=False, url="about:blank")["targetId"]
        self.call("Target.activateTarget", session=False, targetId=self.cover)

    def show(self):
        self.call("Target.activateTarget", session=False, targetId=self.target)
        self.call("Target.closeTarget", session=False, targetId=self.cover)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def tap(self, x, y):
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def press(self, key, shift=False):
        code, vk = self.KEYS[key]
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=vk,
                      modifiers=8 if shift else 0)

    def type_key(self, text):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=text, text=text if kind == "keyDown" else "",
                      code="Key" + text.upper(), windowsVirtualKeyCode=ord(text.upper()))


def serve(folder):
    """Serves `folder` on 127.0.0.1; server.requests holds (path, status) of every request."""
    requests = []

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def log_request(self, code="-", size="-"):
            requests.append((self.path, int(code) if str(code).isdigit() else code))
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.requests = requests
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def page_url(server, query=""):
    return "http://127.0.0.1:%d/index.html%s" % (server.server_address[1], query)


# Each browser: its program and the driver for it.
DRIVERS = {
    "chromium": ("chromium", Browser),
    "firefox": ("firefox-esr", Firefox),
}
