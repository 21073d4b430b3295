#!/usr/bin/env python3
"""The web page against the headless program: served on 127.0.0.1 and driven in headless chromium
over the DevTools protocol (its pipe), the canvas held at the end of pass N must equal the headless
frame of pass N pixel for pixel, and a key typed on the page must bring the bill whose text equals
the headless text dump (and whose picture equals the headless snapshot but for the cursor's cell).

Usage: page_test.py BUILD_DIR   (exit 77: skipped, with the reason on standard output)
"""

import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave
import zlib

SKIP = 77
TIMEOUT = 60.0
PAGE_BYTES = 400_000
# The page's state: loading, running, held (at the pass asked for) or ended (the final screen).
STATE = "document.body ? document.body.dataset.state : 'loading'"

# Each run: the page's address words, the same switches on the command line, the pass N, and how
# the page gets its key: "hold" holds the page at pass N until the test types one, "passes" lets
# the page's own scripted key come at pass N, as the command line's --passes does.
CASES = [
    ("", [], 3, "hold"),
    ("second-sound&pause=1", ["/f", "/1"], 3, "hold"),
    ("silent", ["/s"], 7, "hold"),
    ("second-sound", ["/f"], 5, "passes"),
]


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def read_png(data):
    """The pixels of an 8-bit RGB or RGBA PNG as (width, height, rows of RGB bytes)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG form %r" % (header,))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        rows.append(bytes(line) if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
    return width, height, rows


def differing_pixels(a, b, ignore=None):
    """The pixels (x, y) where two decoded images differ, outside the box `ignore` (x0, y0, x1, y1)."""
    if a[:2] != b[:2]:
        return [("size", a[:2], b[:2])]
    found = []
    for y, (ra, rb) in enumerate(zip(a[2], b[2])):
        if ra == rb:
            continue
        for x in range(a[0]):
            if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3]:
                if ignore and ignore[0] <= x <= ignore[2] and ignore[1] <= y <= ignore[3]:
                    continue
                found.append((x, y))
    return found


class Browser:
    """Headless chromium driven through --remote-debugging-pipe (JSON messages ended by NUL)."""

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

    def open(self, url):
        target = self.call("Target.createTarget", session=False, url=url)["targetId"]
        self.session = self.call("Target.attachToTarget", session=False, targetId=target, flatten=True)["sessionId"]
        self.call("Runtime.enable")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("page: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for_state(self, state):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.evaluate(STATE) == state:
                return
            time.sleep(0.05)
        raise TimeoutError("the page never reached state %r (it is %r)" %
                           (state, self.evaluate(STATE)))

    def wait_for_run(self, run):
        deadline = time.monotonic() + TIMEOUT
        while self.evaluate("document.body ? document.body.dataset.run : ''") != str(run):
            if time.monotonic() > deadline:
                raise TimeoutError("the page never began run %d" % run)
            time.sleep(0.05)

    def canvas(self):
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        import base64
        return read_png(base64.b64decode(url.split(",", 1)[1]))

    def type_key(self, text):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=text, text=text if kind == "keyDown" else "",
                      code="Key" + text.upper(), windowsVirtualKeyCode=ord(text.upper()))


def serve(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def headless(build, words, passes, folder):
    """The headless run's frames folder, snapshot and text dump."""
    frames = os.path.join(folder, "frames")
    os.makedirs(frames, exist_ok=True)
    snapshot = os.path.join(folder, "snapshot.png")
    run = subprocess.run([os.path.join(build, "regiscan"), "--display=none", "--passes=%d" % passes,
                          "--frames=" + frames, "--snapshot=" + snapshot] + words,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if run.returncode != 0:
        raise RuntimeError("headless run failed: %r" % run.stderr)
    return frames, snapshot, run.stdout.decode("utf-8")


def check_sound(browser, server, build, work, failures):
    browser.open("http://127.0.0.1:%d/index.html?hold=3" % server.server_address[1])
    browser.wait_for_state("held")
    pieces = browser.evaluate("Module.page.heard.pieces.map(p => ({first: p.first, samples: Array.from(p.samples)}))")
    wav_path = os.path.join(work, "sound.wav")
    subprocess.run([os.path.join(build, "regiscan"), "--display=none", "--passes=3", "--audio-out=" + wav_path],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=TIMEOUT)
    with wave.open(wav_path) as w:
        wav = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
    if not pieces:
        failures.append("sound: the page handed no sound over by pass 3")
        return
    covered = set()
    for piece in pieces:
        first, samples = int(piece["first"]), piece["samples"]
        if list(wav[first:first + len(samples)]) != samples:
            failures.append("sound: the piece of %d samples from sample %d differs from the WAV" % (len(samples), first))
        covered.update(range(first, first + len(samples)))
    end = max(covered) + 1
    missing = [i for i in range(end) if wav[i] != 0 and i not in covered]
    if missing:
        failures.append("sound: %d sounding samples of the WAV before sample %d were not handed over, first %d"
                        % (len(missing), end, missing[0]))
    print("sound: %d pieces, %d samples, the same as the WAV" % (len(pieces), len(covered)))
    # The note says the page is silent until a click; after one, that the sound is on.
    before = browser.evaluate("document.getElementById('sound-note').textContent")
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=100, y=100, button="left", clickCount=1)
    deadline = time.monotonic() + 5
    after = before
    while time.monotonic() < deadline and after == before:
        time.sleep(0.05)
        after = browser.evaluate("document.getElementById('sound-note').textContent")
    if not before.startswith("Silent until you click") or after != "Sound on.":
        failures.append("sound: the note said %r before the click and %r after it" % (before, after))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    web = os.path.join(build, "web")
    if not all(os.path.exists(os.path.join(web, f)) for f in ("index.html", "regiscan.js", "regiscan.wasm")):
        skip("the web page was not built (emcc missing?)")
    if not shutil.which("chromium"):
        skip("chromium is not installed")

    failures = []
    # The page stays small enough to open from a link.
    size = sum(os.path.getsize(os.path.join(web, f)) for f in ("regiscan.js", "regiscan.wasm"))
    if size > PAGE_BYTES:
        failures.append("regiscan.js and regiscan.wasm take %d bytes, more than %d" % (size, PAGE_BYTES))
    # The catalogue and the notices have the same Shift-JIS bytes, and read back as the same text,
    # with the page's C++ library and tables as with the native program's.
    native = os.path.join(build, "web-test", "regiscan_test_text_bytes")
    page = os.path.join(build, "web-test", "text_bytes.js")
    if os.path.exists(native) and os.path.exists(page) and shutil.which("node"):
        ours = subprocess.run([native], capture_output=True, check=True, timeout=TIMEOUT).stdout
        theirs = subprocess.run(["node", page], capture_output=True, check=True, timeout=TIMEOUT).stdout
        if ours != theirs or not ours:
            failures.append("text bytes: the page's differ from the native program's:\n%s\n---\n%s"
                            % (theirs.decode(errors="replace"), ours.decode(errors="replace")))
        print("text bytes: %d lines, the same natively and for the page" % ours.count(b"\n"))
    else:
        failures.append("text bytes: the printers were not built (or node is missing)")
    server = serve(web)
    work = tempfile.mkdtemp(prefix="regiscan-web-test-")
    browser = Browser(os.path.join(work, "profile"))
    try:
        for index, (address, words, passes, keys) in enumerate(CASES):
            name = "%s %s=%d" % (address or "default", keys, passes)
            frames, snapshot, dump = headless(build, words, passes, os.path.join(work, "run%d" % index))
            query = "?" + "&".join(w for w in (address, "speed=max", "%s=%d" % (keys, passes)) if w)
            browser.open("http://127.0.0.1:%d/index.html%s" % (server.server_address[1], query))
            if keys == "hold":
                browser.wait_for_state("held")
                frame = read_png(open(os.path.join(frames, "frame-%06d.png" % passes), "rb").read())
                wrong = differing_pixels(browser.canvas(), frame)
                if wrong:
                    failures.append("%s: the canvas differs from the headless frame at %d pixels, first %r"
                                    % (name, len(wrong), wrong[:5]))
                browser.type_key("a")
            browser.wait_for_state("ended")
            mirror = browser.evaluate("document.getElementById('text-plane').textContent")
            if mirror != dump:
                failures.append("%s: the bill's text differs from the headless dump:\n%s\n---\n%s" % (name, mirror, dump))
            # The cursor blinks on the page; its cell (row 23, column 1) is left out.
            wrong = differing_pixels(browser.canvas(), read_png(open(snapshot, "rb").read()),
                                     ignore=(0, 22 * 16, 7, 23 * 16 - 1))
            if wrong:
                failures.append("%s: the bill's picture differs from the headless snapshot at %d pixels, first %r"
                                % (name, len(wrong), wrong[:5]))
            print("%s: compared" % name)
        # The final screen stays until a key, which starts a new run; a control changed restarts the
        # run with its switch, which the address then carries.
        browser.open("http://127.0.0.1:%d/index.html?speed=max&hold=2" % server.server_address[1])
        browser.wait_for_state("held")
        browser.evaluate("document.getElementById('silent').click()")
        browser.wait_for_run(2)
        browser.wait_for_state("held")
        search = browser.evaluate("location.search")
        if search != "?speed=max&hold=2&silent":
            failures.append("controls: after the silent box the address is %r" % search)
        # Shift alone is no key: the page stays held.
        for kind in ("rawKeyDown", "keyUp"):
            browser.call("Input.dispatchKeyEvent", type=kind, key="Shift", code="ShiftLeft", windowsVirtualKeyCode=16)
        time.sleep(0.5)
        if browser.evaluate(STATE) != "held":
            failures.append("Shift alone ended the held show")
        browser.type_key("a")
        browser.wait_for_state("ended")
        time.sleep(0.5)
        if browser.evaluate(STATE) != "ended" or browser.evaluate("document.body.dataset.run") != "2":
            failures.append("the final screen did not stay")
        browser.type_key("a")
        browser.wait_for_run(3)
        browser.wait_for_state("held")
        print("final screen, new run and controls: checked")

        # At its own pace the page hands the sound renderer's samples to Web Audio, before a click
        # as after one: they are the headless run's WAV, sample for sample.
        check_sound(browser, server, build, work, failures)

        # At its own pace the page's machine keeps to the page's clock: pass 2 is reached no sooner
        # than its machine time after the page began (give or take the 10 ms the machine may run
        # ahead), and not absurdly later on a loaded machine.
        browser.open("http://127.0.0.1:%d/index.html?hold=2" % server.server_address[1])
        browser.wait_for_state("held")
        machine = float(browser.evaluate("document.body.dataset.machineSeconds"))
        page = browser.evaluate("performance.now()") / 1000.0
        if not machine - 0.02 <= page <= machine + 20.0:
            failures.append("at the default pace pass 2 came at %.3f s of machine time but %.3f s of page time"
                            % (machine, page))
        print("default pace: pass 2 at %.3f s of machine time, %.3f s of page time" % (machine, page))
        failures.extend("the page reported: " + e for e in browser.page_errors)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
