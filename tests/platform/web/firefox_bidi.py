"""Headless firefox driven over WebDriver BiDi: the browser listens for a WebSocket on a port of its
own choosing, and a small client here (the opening handshake, masked text frames out, plain frames
in) speaks JSON commands to it. The same face as page_test's chromium driver, so the page's cases
run on either.
"""

import base64
import hashlib
import json
import os
import re
import socket
import struct
import subprocess
import time

TIMEOUT = 60.0

# The fresh profile's preferences: no first-run pages, updates or reports; sound without a
# gesture from the browser's side (the page keeps its own rule of waiting for one), heard by
# nobody; fullscreen at once, without the browser's animation.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.page": 0,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "app.update.disabledForTesting": True,
    "media.autoplay.default": 0,
    "media.autoplay.block-webaudio": False,
    # A machine with no sound server: the audio runs on a stand-in device, on the system's clock.
    "media.cubeb.force_mock_context": True,
    "full-screen-api.transition-duration.enter": "0 0",
    "full-screen-api.transition-duration.leave": "0 0",
    "full-screen-api.warning.timeout": 0,
}

# The key values of WebDriver for keys that are no character.
KEYS = {"Tab": "\ue004", "Shift": "\ue008"}


class WebSocket:
    """A WebSocket client of text messages (RFC 6455), enough for one local peer."""

    GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

    def __init__(self, host, port, path):
        self.sock = socket.create_connection((host, port), timeout=TIMEOUT)
        key = base64.b64encode(os.urandom(16))
        self.sock.sendall(b"GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          b"Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                          % (path.encode(), host.encode(), port, key))
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self._fill(time.monotonic() + TIMEOUT)
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        if lines[0].split()[1:2] != ["101"]:
            raise RuntimeError("no WebSocket from firefox: %r" % lines[0])
        accept = base64.b64encode(hashlib.sha1(key + self.GUID).digest()).decode()
        if not any(l.lower().startswith("sec-websocket-accept:") and l.split(":", 1)[1].strip() == accept
                   for l in lines):
            raise RuntimeError("firefox's WebSocket answered with the wrong key")

    def close(self):
        try:
            self._send_frame(0x8, b"")
        except OSError:
            pass
        self.sock.close()

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("no answer from firefox")
        self.sock.settimeout(left)
        try:
            chunk = self.sock.recv(1 << 16)
        except socket.timeout:
            raise TimeoutError("no answer from firefox")
        if not chunk:
            raise RuntimeError("firefox closed its WebSocket")
        self.buffer += chunk

    def _take(self, count, deadline):
        while len(self.buffer) < count:
            self._fill(deadline)
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def _send_frame(self, opcode, payload):
        # A client masks every frame it sends.
        size = len(payload)
        header = bytes([0x80 | opcode])
        if size < 126:
            header += bytes([0x80 | size])
        elif size < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", size)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", size)
        mask = os.urandom(4)
        repeated = (mask * (size // 4 + 1))[:size]
        masked = (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(size, "big")
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode("utf-8"))

    def receive(self, deadline):
        """The next text message, pieced together from its frames; answers pings on the way."""
        message = b""
        while True:
            first, second = self._take(2, deadline)
            opcode, size = first & 0x0F, second & 0x7F
            if size == 126:
                size = struct.unpack(">H", self._take(2, deadline))[0]
            elif size == 127:
                size = struct.unpack(">Q", self._take(8, deadline))[0]
            mask = self._take(4, deadline) if second & 0x80 else None
            payload = self._take(size, deadline)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                raise RuntimeError("firefox closed its WebSocket")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload
            if first & 0x80:
                return message.decode("utf-8")


def remote_value(value):
    """A BiDi remote value as Python: strings, numbers, booleans, arrays and objects."""
    kind = value.get("type")
    inner = value.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind == "number":
        return {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"), "-Infinity": float("-inf")}.get(inner, inner)
    if kind in ("string", "boolean"):
        return inner
    if kind == "bigint":
        return int(inner)
    if kind in ("array", "set"):
        return [remote_value(v) for v in inner or []]
    if kind in ("object", "map"):
        return {(k if isinstance(k, str) else remote_value(k)): remote_value(v) for k, v in inner or []}
    return {"type": kind}


class Firefox:
    """Headless firefox-esr with a fresh profile, one tab at a time, over WebDriver BiDi."""

    name = "firefox"

    def __init__(self, profile, test_script=""):
        self.test_script = test_script
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for name, value in PREFERENCES.items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.stderr_path = os.path.join(profile, "stderr.txt")
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1")
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                ["firefox-esr", "-headless", "-no-remote", "-profile", profile, "--remote-debugging-port", "0",
                 "about:blank"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr, env=env)
        self.socket = None
        self.next_id = 0
        self.page_errors = []
        self.events = []
        self.context = None
        self.cover = None
        self.preload = None
        self.intercept = None
        try:
            port = self._listening_port()
            self.socket = WebSocket("127.0.0.1", port, "/session")
            self.call("session.new", capabilities={"alwaysMatch": {}})
            self.call("session.subscribe", events=["log.entryAdded", "network.beforeRequestSent"])
            self.context = self.call("browsingContext.getTree", maxDepth=0)["contexts"][0]["context"]
        except Exception:
            self.close()
            raise

    def _listening_port(self):
        deadline = time.monotonic() + TIMEOUT
        while True:
            with open(self.stderr_path, "rb") as stderr:
                found = re.search(rb"WebDriver BiDi listening on ws://127\.0\.0\.1:(\d+)", stderr.read())
            if found:
                return int(found.group(1))
            if self.process.poll() is not None:
                raise RuntimeError("firefox ended with status %d before it listened" % self.process.returncode)
            if time.monotonic() > deadline:
                raise TimeoutError("firefox never said where it listens")
            time.sleep(0.05)

    def close(self):
        if self.socket:
            try:
                self.call("browser.close")
            except Exception:
                pass
            self.socket.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def _note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "log.entryAdded" and params.get("level") in ("error", "warn"):
            self.page_errors.append("%s: %s" % (params.get("type"), params.get("text")))
        elif method == "network.beforeRequestSent" and params.get("isBlocked"):
            self.events.append(message)

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        deadline = time.monotonic() + TIMEOUT
        while True:
            answer = json.loads(self.socket.receive(deadline))
            if answer.get("type") == "event":
                self._note(answer)
            elif answer.get("id") == self.next_id:
                if answer.get("type") == "error":
                    raise RuntimeError("%s: %s: %s" % (method, answer.get("error"), answer.get("message")))
                return answer.get("result", {})

    def open(self, url, width=1280, height=900, scale=1, mobile=False, stall=None, script=""):
        """Opens `url` in a new tab of `width` by `height` CSS pixels at `scale` device pixels each,
        with the test's script and `script` in place before the page's own. Firefox has no mobile
        mode: the page has the phone's size and density but a desktop's browser. With `stall`, the
        request for the file of that name waits until release_stalled."""
        old = self.context
        self.context = self.call("browsingContext.create", type="tab")["context"]
        if self.preload:
            self.call("script.removePreloadScript", script=self.preload)
        self.call("browsingContext.close", context=old)
        self.call("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=scale)
        self.preload = self.call("script.addPreloadScript",
                                 functionDeclaration="() => {%s\n%s}" % (self.test_script, script),
                                 contexts=[self.context])["script"]
        if stall:
            self.intercept = self.call("network.addIntercept", phases=["beforeRequestSent"],
                                       urlPatterns=[{"type": "pattern", "pathname": "/" + stall}],
                                       contexts=[self.context])["intercept"]
        self.call("browsingContext.navigate", context=self.context, url=url, wait="none")

    def stalled(self):
        return self.events

    def release_stalled(self):
        for event in self.events:
            self.call("network.continueRequest", request=event["params"]["request"]["request"])
        self.events = []
        self.call("network.removeIntercept", intercept=self.intercept)
        self.intercept = None

    def evaluate(self, expression, gesture=False):
        # The value comes back as JSON text, as the chromium driver's does by value.
        wrapped = "(() => { const v = (%s); return v === undefined ? undefined : JSON.stringify(v); })()" % expression
        result = self.call("script.evaluate", expression=wrapped, target={"context": self.context},
                           awaitPromise=False, userActivation=gesture)
        if result.get("type") == "exception":
            raise RuntimeError("page: %s" % result.get("exceptionDetails", {}).get("text"))
        text = remote_value(result["result"])
        return None if text is None else json.loads(text)

    def _perform(self, *sources):
        self.call("input.performActions", context=self.context, actions=list(sources))

    def _press_at(self, x, y, kind):
        self._perform({"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                       "actions": [{"type": "pointerMove", "x": int(round(x)), "y": int(round(y))},
                                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})

    def click(self, x, y):
        self._press_at(x, y, "mouse")

    def tap(self, x, y):
        """A touch of one finger: touch pointer events and touch events, though the page sees no
        touch screen (firefox emulates no touch device)."""
        self._press_at(x, y, "touch")

    def press(self, key, shift=False):
        value = KEYS.get(key, key)
        actions = [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        if shift:
            actions = [{"type": "keyDown", "value": KEYS["Shift"]}] + actions + [{"type": "keyUp", "value": KEYS["Shift"]}]
        self._perform({"type": "key", "id": "keyboard", "actions": actions})

    def type_key(self, text):
        self.press(text)

    def hide(self):
        """Puts another tab in front of the page's, which hides it as a tab in the background."""
        self.cover = self.call("browsingContext.create", type="tab")["context"]
        self.call("browsingContext.activate", context=self.cover)

    def show(self):
        self.call("browsingContext.activate", context=self.context)
        self.call("browsingContext.close", context=self.cover)
        self.cover = None
