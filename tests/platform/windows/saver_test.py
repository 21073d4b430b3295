#!/usr/bin/env python3
"""regiscan.scr under Wine on Xvfb, against the headless program of the build machine.

Usage: saver_test.py CASE BUILD_DIR SCR_DIR   (exit 77: skipped, with the reason on standard output)

CASE is one of:
  file       regiscan.scr itself: at most 1 MB, importing only Windows' own DLLs, its name (string
             1), its manifest (per-monitor DPI aware), version and icons
  prefix     makes the private Wine prefix the other cases share (BUILD_DIR/wine-prefix)
  show       /s: the picture equals a headless frame at scale 2 (at scale 1 after a change to
             800 x 600); a key, a click and a move of the mouse each end it with exit 0 at once,
             a move of 2 pixels does not
  arguments  malformed arguments and a dead preview window: exit 2 with one line
  preview    /p HWND: a child of the given window, exit 0 when that window goes
  sound      with no sound device nothing is said; with one, what the saver sends is the
             headless WAV's samples, with the silences Wine's mixer puts in where it found none
  settings   /c: the dialog stores its choices in the registry, Cancel changes nothing, and the
             next /s is the show with those switches, silent
"""

import contextlib
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

SKIP = 77
# Every wait for something the test expects is bounded by this.
TIMEOUT = 60.0
# An ending by the user reaches the process's exit within this.
END_WITHIN = 1.0
WIDTH, HEIGHT = 1280, 800
HERE = os.path.dirname(os.path.abspath(__file__))

sys.path.insert(0, os.path.join(HERE, "..", "web"))
from page_test import read_png  # noqa: E402  (one PNG reader for the tests)


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def wait_for(what, probe, timeout=TIMEOUT, every=0.05):
    """Polls `probe` until it gives something true, up to `timeout`; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed("timed out waiting for " + what)
        time.sleep(every)


class Setting:
    """The build folders and the environment every Wine process of the test gets."""

    def __init__(self, build_dir, scr_dir):
        self.build = os.path.abspath(build_dir)
        self.scr = os.path.join(os.path.abspath(scr_dir), "regiscan.scr")
        self.helper = os.path.join(os.path.abspath(scr_dir), "preview_parent.exe")
        self.prefix = os.path.join(self.build, "wine-prefix")
        self.program = os.path.join(self.build, "regiscan")
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No prompt to install Mono or Gecko.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.env.pop("DISPLAY", None)

    def need(self, prefix=True):
        for tool in ("wine", "wineserver", "wineboot"):
            if not shutil.which(tool):
                skip(tool + " is not installed (Debian packages wine, wine64)")
        if not os.path.exists(self.scr):
            skip("no cross build at " + self.scr + " (scripts/build-windows)")
        if prefix and not os.path.exists(os.path.join(self.prefix, "ready")):
            skip("the Wine prefix was not made (the windows_prefix test)")

    def wine(self, args, env=None):
        """Runs a Wine program to its end: (exit code, standard output, standard error). The
        output goes through files, as the Wine services a first program starts keep pipes open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen(["wine"] + args, env=env or self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err)
            process.wait(timeout=TIMEOUT)
            out.seek(0)
            err.seek(0)
            return process.returncode, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")

    def reg(self, *args):
        code, out, _ = self.wine(["reg"] + list(args))
        return code, out

    def start_wine(self):
        """A Wine server that stays until stop_wine, so that no program ends as the server does."""
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=TIMEOUT)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=TIMEOUT)


class Display:
    """An Xvfb of its own at 1280 x 800, its number chosen by the server."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            skip("Xvfb is not installed (Debian package xvfb)")
        for tool in ("xdotool", "xwd"):
            if not shutil.which(tool):
                skip(tool + " is not installed (Debian packages xdotool, x11-apps)")
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.name = ":" + number.decode()

    def resize(self, width, height):
        """Switches the screen to `width` x `height` (a mode of its own), as a resolution change does."""
        if not shutil.which("xrandr"):
            skip("xrandr is not installed (Debian package x11-xserver-utils)")
        mode = "%dx%d_test" % (width, height)
        # The mode's timings matter to no one: Xvfb shows no picture.
        self.tool("xrandr", "--newmode", mode, "40", str(width), str(width + 40), str(width + 168),
                  str(width + 256), str(height), str(height + 1), str(height + 5), str(height + 28))
        self.tool("xrandr", "--addmode", "screen", mode)
        check(self.tool("xrandr", "--output", "screen", "--mode", mode).returncode == 0, "xrandr cannot switch")

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=TIMEOUT)

    def tool(self, *args):
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(list(args), env=env, capture_output=True, timeout=TIMEOUT)

    def grab(self):
        """The screen as rows of RGB bytes, from an XWD image of the root window."""
        data = self.tool("xwd", "-root", "-silent").stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line, ncolours = fields[7], fields[11], fields[12], fields[19]
        check(bits_per_pixel == 32, "the screen is not 32 bits a pixel")
        pixels = data[header_size + 12 * ncolours:]
        rows = []
        for y in range(height):
            line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
            rgb = bytearray(3 * width)
            # Least significant byte first: blue, green, red, unused.
            r, g, b = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[r::4], line[g::4], line[b::4]
            rows.append(bytes(rgb))
        return width, height, rows


@contextlib.contextmanager
def session(setting):
    """An Xvfb and a Wine server of their own for the Wine programs run inside: every one of them,
    registry commands included, sees that display."""
    display = Display()
    setting.env["DISPLAY"] = display.name
    try:
        setting.start_wine()
        yield display
    finally:
        setting.stop_wine()
        setting.env.pop("DISPLAY", None)
        display.close()


def headless_frames(setting, switches, passes, folder):
    """The headless program's frames of the show with `switches` up to pass `passes`."""
    subprocess.run([setting.program, "--display=none", "--frames=" + folder, "--passes=%d" % passes]
                   + switches, check=True, capture_output=True, timeout=TIMEOUT)
    frames = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            width, height, rows = read_png(f.read())
        check((width, height) == (640, 400), "a headless frame is not 640 x 400")
        frames.append(rows)
    return frames


def halved(grab):
    """The grab's 640 x 400 picture when every screen pixel is a 2 x 2 block of one colour; else None."""
    width, height, rows = grab
    if (width, height) != (WIDTH, HEIGHT):
        return None
    out = []
    for y in range(0, HEIGHT, 2):
        top, bottom = rows[y], rows[y + 1]
        if top != bottom:
            return None
        picked = bytearray(3 * 640)
        for c in range(3):
            left, right = top[c::6], top[c + 3::6]
            if left != right:
                return None
            picked[c::3] = left
        out.append(bytes(picked))
    return out


def centred(grab):
    """The grab's middle 640 x 400 pixels, where a screen too small for scale 2 shows the picture."""
    width, height, rows = grab
    if width < 640 or height < 400 or width >= WIDTH:
        return None
    x, y = (width - 640) // 2, (height - 400) // 2
    return [row[3 * x:3 * (x + 640)] for row in rows[y:y + 400]]


def matches_a_frame(grab, frames):
    """The number of the frame the grab shows, at scale 2 on the whole screen or at scale 1 in its
    middle, but for one text cell (the cursor's)."""
    picture = halved(grab) or centred(grab)
    if picture is None:
        return None
    for number, frame in enumerate(frames, 1):
        cells = set()
        for y, (a, b) in enumerate(zip(picture, frame)):
            if a == b:
                continue
            for x in range(640):
                if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                    cells.add((x // 8, y // 16))
            if len(cells) > 1:
                break
        if len(cells) <= 1:
            return number
    return None


class Saver:
    """regiscan.scr started under Wine with its standard error kept."""

    def __init__(self, setting, display, args, env=None):
        env = dict(env or setting.env)
        if display:
            env["DISPLAY"] = display.name
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["wine", setting.scr] + args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)

    def running(self):
        return self.process.poll() is None

    def ended_within(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(timeout=TIMEOUT)


def case_prefix(setting):
    setting.need(prefix=False)
    os.makedirs(setting.prefix, exist_ok=True)
    ready = os.path.join(setting.prefix, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    subprocess.run(["wineboot", "-i"], env=setting.env, capture_output=True, timeout=600, check=True)
    subprocess.run(["wineserver", "-w"], env=setting.env, capture_output=True, timeout=600)
    # Without a window manager Wine otherwise takes seconds to close a window.
    check(setting.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")[0] == 0,
          "cannot set Managed=N")
    setting.stop_wine()
    with open(ready, "w") as f:
        f.write("made by saver_test.py\n")


def set_audio(setting, device):
    """Wine's sound driver: "" for none, None for its own choice."""
    key = r"HKCU\Software\Wine\Drivers"
    if device is None:
        setting.reg("delete", key, "/v", "Audio", "/f")
    else:
        setting.reg("add", key, "/v", "Audio", "/d", device, "/f")


def store_settings(setting, values):
    """The saver's registry values: a dict of name to DWORD, or to None to delete it."""
    key = r"HKCU\Software\regiscan"
    for name, value in values.items():
        if value is None:
            setting.reg("delete", key, "/v", name, "/f")
        else:
            setting.reg("add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")


def start_show(setting, display, frames, env=None):
    """A /s saver whose picture is on the screen, equal to one of `frames`."""
    saver = Saver(setting, display, ["/s"], env)
    try:
        wait_for("the saver's picture to equal a headless frame",
                 lambda: not saver.running() or matches_a_frame(display.grab(), frames), every=0.2)
        check(saver.running(), "the saver ended before its picture showed: " + saver.stderr())
    except BaseException:
        saver.kill()
        raise
    return saver


def case_show(setting):
    setting.need()
    with tempfile.TemporaryDirectory() as folder:
        frames = headless_frames(setting, [], 40, folder)
    # Each way of ending it, with the input that must not end it first.
    endings = [
        ("a key", ["key", "a"]),
        ("a click", ["click", "1"]),
        ("a move of 50 pixels", ["mousemove_relative", "--", "50", "50"]),
    ]
    for what, command in endings:
        with session(setting) as display:
            set_audio(setting, "")
            store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None})
            saver = start_show(setting, display, frames)
            try:
                if what == endings[0][0]:
                    # Windows may start a second saver while one shows: it leaves the screen to the first.
                    second = Saver(setting, display, ["/s"])
                    check(second.ended_within(TIMEOUT), "a second saver did not end")
                    check(second.process.returncode == 0, "a second saver: exit %d" % second.process.returncode)
                    check(saver.running(), "a second saver ended the first")
                if what == endings[1][0]:
                    # Another resolution: the picture follows, at scale 1 in the middle of 800 x 600.
                    display.resize(800, 600)
                    wait_for("the picture at scale 1 in the middle of 800 x 600",
                             lambda: display.grab()[0] == 800 and matches_a_frame(display.grab(), frames))
                display.tool("xdotool", "mousemove_relative", "--", "2", "2")
                check(not saver.ended_within(END_WITHIN * 1.5), "a move of 2 pixels ended the saver")
                started = time.monotonic()
                display.tool("xdotool", *command)
                check(saver.ended_within(TIMEOUT), what + " did not end the saver")
                took = time.monotonic() - started
                print("%s: exit %d after %.2f s" % (what, saver.process.returncode, took))
                check(saver.process.returncode == 0, what + ": exit %d" % saver.process.returncode)
                check(took < END_WITHIN, what + " took %.2f s to end the saver" % took)
                check(saver.stderr() == "", "the saver wrote: " + saver.stderr())
            finally:
                saver.kill()


def case_arguments(setting):
    setting.need()
    with session(setting):
        # 4026531839 (0xEFFFFFFF) names no window.
        for args in (["/x"], ["/p"], ["/p", "abc"], ["-p:0"], ["/p", "4026531839"], ["/s", "more"], ["/c:x"]):
            code, _, errors = setting.wine([setting.scr] + args)
            print("%s: exit %d, %r" % (" ".join(args), code, errors))
            check(code == 2, "%s: exit %d" % (args, code))
            check(errors.count("\n") == 1 and errors.endswith("\n") and errors.startswith("regiscan: "),
                  "%s: %r" % (args, errors))


class PreviewParent:
    """The helper's window, standing for the settings dialog's small monitor."""

    def __init__(self, setting, display):
        self.process = subprocess.Popen(["wine", setting.helper], env=dict(setting.env, DISPLAY=display.name),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.number = self.ask(None)

    def ask(self, command):
        if command:
            self.process.stdin.write(command.encode() + b"\n")
            self.process.stdin.flush()
        return self.process.stdout.readline().decode().strip()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=TIMEOUT)


def case_preview(setting):
    setting.need()
    if not os.path.exists(setting.helper):
        skip("no cross-built preview helper at " + setting.helper)
    with session(setting) as display:
        set_audio(setting, "")
        parent = PreviewParent(setting, display)
        check(parent.number.isdigit(), "the helper gave no window number: %r" % parent.number)
        saver = Saver(setting, display, ["/p", parent.number])
        try:
            wait_for("the preview's child window",
                     lambda: not saver.running() or parent.ask("children") == "1", every=0.1)
            check(saver.running(), "the preview ended before its parent went: " + saver.stderr())
            started = time.monotonic()
            check(parent.ask("destroy") == "destroyed", "the helper did not destroy its window")
            check(saver.ended_within(TIMEOUT), "the preview did not end when its parent went")
            took = time.monotonic() - started
            print("parent destroyed: exit %d after %.2f s" % (saver.process.returncode, took))
            check(saver.process.returncode == 0, "exit %d" % saver.process.returncode)
            check(took < END_WITHIN, "the preview took %.2f s to end" % took)
            check(saver.stderr() == "", "the preview wrote: " + saver.stderr())
        finally:
            saver.kill()
            parent.close()


def capture_sound(setting, folder):
    """An environment whose ALSA default device writes what Wine sends it to folder/sound.wav."""
    with open(os.path.join(folder, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n'
                % os.path.join(folder, "sound.wav"))
    return dict(setting.env, HOME=folder)


def settings_dialog(setting, display, keys):
    """Runs /c, types `keys` once the dialog has the keyboard, and gives its exit code."""
    saver = Saver(setting, display, ["/c"])
    try:
        def dialog_focused():
            found = display.tool("xdotool", "search", "--name", "regiscan settings").stdout.split()
            focus = display.tool("xdotool", "getwindowfocus").stdout.strip()
            return bool(found) and focus in found
        wait_for("the settings dialog to have the keyboard", lambda: not saver.running() or dialog_focused())
        check(saver.running(), "/c ended before its dialog showed: " + saver.stderr())
        for key in keys:
            display.tool("xdotool", "key", key)
        check(saver.ended_within(TIMEOUT), "the dialog did not close")
        return saver.process.returncode
    finally:
        saver.kill()


def stored(setting):
    code, out, _ = setting.wine(["reg", "query", r"HKCU\Software\regiscan"])
    values = {}
    for line in out.splitlines():
        words = line.split()
        if len(words) == 3 and words[1] == "REG_DWORD":
            values[words[0]] = int(words[2], 16)
    return values


def case_settings(setting):
    setting.need()
    with tempfile.TemporaryDirectory() as folder:
        frames = headless_frames(setting, ["/s", "/3"], 40, folder)
    with session(setting) as display:
        set_audio(setting, None)
        # A value of another type or out of its range is its default: OK then stores the defaults.
        store_settings(setting, {"SecondSound": 7, "Pause": 9})
        setting.reg("add", r"HKCU\Software\regiscan", "/v", "Silent", "/t", "REG_SZ", "/d", "1", "/f")
        check(settings_dialog(setting, display, ["Return"]) == 0, "/c with malformed values: not exit 0")
        values = stored(setting)
        print("malformed values, then OK: %r" % values)
        check(values == {"Silent": 0, "SecondSound": 0, "Pause": 0}, "the defaults were not shown: %r" % values)
        store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None})
        # Silent ticked (it has the keyboard first), past the second sound to the pause, three down
        # to pause 3, then OK.
        check(settings_dialog(setting, display, ["space", "Tab", "Tab", "Down", "Down", "Down", "Return"]) == 0,
              "/c after OK: not exit 0")
        values = stored(setting)
        print("after OK: %r" % values)
        check(values == {"Silent": 1, "SecondSound": 0, "Pause": 3}, "after OK the registry holds %r" % values)
        # Silent unticked and the second sound ticked, then Cancel: nothing changes.
        check(settings_dialog(setting, display, ["space", "Tab", "space", "Escape"]) == 0, "/c after Cancel: not exit 0")
        values = stored(setting)
        print("after Cancel: %r" % values)
        check(values == {"Silent": 1, "SecondSound": 0, "Pause": 3}, "after Cancel the registry holds %r" % values)
        # The next /s is the show with /s /3, and sends no sound to a device that would capture it.
        with tempfile.TemporaryDirectory() as home:
            saver = start_show(setting, display, frames, env=capture_sound(setting, home))
            try:
                display.tool("xdotool", "key", "a")
                check(saver.ended_within(TIMEOUT), "a key did not end the silent saver")
            finally:
                saver.kill()
            captured = os.path.join(home, "sound.wav")
            size = os.path.getsize(captured) if os.path.exists(captured) else 0
            print("the silent saver's capture: %d bytes" % size)
            check(size <= 44, "the silent saver sent sound: %d bytes" % size)


def pcm(path):
    """The samples of a 16-bit PCM WAV file, its rate and its channels."""
    with wave.open(path, "rb") as f:
        check(f.getsampwidth() == 2, path + " is not 16-bit")
        data = f.readframes(f.getnframes())
        return struct.unpack("<%dh" % (len(data) // 2), data), f.getframerate(), f.getnchannels()


def case_sound(setting):
    setting.need()
    with tempfile.TemporaryDirectory() as folder:
        frames = headless_frames(setting, [], 40, folder)
        reference = os.path.join(folder, "reference.wav")
        subprocess.run([setting.program, "--display=none", "--passes=40", "--audio-out=" + reference],
                       check=True, capture_output=True, timeout=TIMEOUT)
        expected, rate, channels = pcm(reference)
        check((rate, channels) == (48000, 1), "the headless WAV is not 48 kHz mono")
        with session(setting) as display:
            store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None})
            # No sound device: the show goes on silent and says nothing.
            set_audio(setting, "")
            saver = start_show(setting, display, frames)
            try:
                display.tool("xdotool", "key", "a")
                check(saver.ended_within(TIMEOUT), "a key did not end the saver without a sound device")
                check(saver.process.returncode == 0, "without a sound device: exit %d" % saver.process.returncode)
                check(saver.stderr() == "", "without a sound device the saver wrote: " + saver.stderr())
            finally:
                saver.kill()
            set_audio(setting, None)
            saver = start_show(setting, display, frames, env=capture_sound(setting, folder))
            captured = os.path.join(folder, "sound.wav")
            try:
                # Three seconds of sound and more, as the file grows.
                wait_for("3 s of captured sound",
                         lambda: os.path.exists(captured) and os.path.getsize(captured) > 44 + 3 * 48000 * 2 * 2)
                display.tool("xdotool", "key", "a")
                check(saver.ended_within(TIMEOUT), "a key did not end the saver")
            finally:
                saver.kill()
            got, rate, channels = pcm(captured)
    print("captured: %d Hz, %d channel(s), %d samples" % (rate, channels, len(got)))
    if channels > 1:
        got = got[::channels]
    check(rate == 48000, "Wine's mixer chose %d Hz" % rate)
    # Wine's mixer takes the samples a period (10 ms) at a time and writes a period of silence
    # wherever it found none: the capture is the saver's sound with such silences put in. Within a
    # beep the sound is never 0, and the show beeps without a pause, so without its zeros the
    # capture must be the headless sound without its zeros, two seconds of it sample for sample.
    silences = [n for n in runs_of_zeros(got) if n % 480 == 0]
    a = [v for v in got if v][:2 * 48000]
    b = [v for v in expected if v][:2 * 48000]
    same = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    print("%d silences of whole periods put in; %d samples of sound the same" % (len(silences), same))
    check(len(a) == 2 * 48000 and same == len(a), "the captured sound differs from the headless WAV's at its "
          "sample %d of sound" % same)


def runs_of_zeros(samples):
    """The lengths of the runs of zero samples after the first sound."""
    runs, run, started = [], 0, False
    for v in samples:
        if v:
            if started and run:
                runs.append(run)
            started, run = True, 0
        else:
            run += 1
    return runs


class PeFile:
    """The parts of a PE image the checks read: its sections, imported DLLs and resources."""

    def __init__(self, data):
        self.data = data
        check(data[:2] == b"MZ", "not a PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        check(data[pe:pe + 4] == b"PE\0\0", "not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def at(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise Failed("address 0x%x is in no section" % rva)

    def string(self, rva):
        start = self.at(rva)
        return self.data[start:self.data.index(b"\0", start)].decode()

    def imports(self):
        names, entry = [], self.at(self.directories[1][0])
        while struct.unpack_from("<I", self.data, entry + 12)[0]:
            names.append(self.string(struct.unpack_from("<I", self.data, entry + 12)[0]).lower())
            entry += 20
        return names

    def resource(self, kind, name):
        """The bytes of the resource of type `kind` and id `name` (its first language)."""
        root = self.directories[2][0]

        def entries(offset):
            named, ids = struct.unpack_from("<HH", self.data, self.at(root + offset) + 12)
            first = self.at(root + offset) + 16
            return [struct.unpack_from("<II", self.data, first + 8 * i) for i in range(named + ids)]

        def find(offset, wanted):
            for key, value in entries(offset):
                if wanted is None or key == wanted:
                    return value & 0x7FFFFFFF
            raise Failed("no resource %r of type %r" % (name, kind))

        leaf = find(find(find(0, kind), name), None)
        rva, size = struct.unpack_from("<II", self.data, self.at(root + leaf))
        return self.data[self.at(rva):self.at(rva) + size]


def case_file(setting):
    setting.need(prefix=False)
    with open(setting.scr, "rb") as f:
        image = PeFile(f.read())
    size = os.path.getsize(setting.scr)
    imports = image.imports()
    print("%d bytes; imports %s" % (size, ", ".join(imports)))
    check(size <= 1 << 20, "regiscan.scr is %d bytes, more than 1 MB" % size)
    allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "advapi32.dll", "msvcrt.dll",
               "comctl32.dll"}
    check(set(imports) <= allowed, "regiscan.scr imports %s" % sorted(set(imports) - allowed))
    # The name Windows shows in its list of screen savers: string 1, the second of block 1.
    strings = image.resource(6, 1)
    at = 2 + 2 * struct.unpack_from("<H", strings, 0)[0]  # past string 0
    length = struct.unpack_from("<H", strings, at)[0]
    name = strings[at + 2:at + 2 + 2 * length].decode("utf-16-le")
    print("string 1: %r" % name)
    check(name == "regiscan", "string 1 is %r" % name)
    manifest = image.resource(24, 1).decode()
    check("PerMonitorV2" in manifest and "true/pm" in manifest, "the manifest declares no per-monitor DPI awareness")
    check("Microsoft.Windows.Common-Controls" in manifest, "the manifest asks for no common controls")
    version = image.resource(16, 1)
    check("regiscan.scr".encode("utf-16-le") in version, "the version resource does not name regiscan.scr")
    icons = image.resource(14, 100)
    check(struct.unpack_from("<HHH", icons, 0)[1:] == (1, 3), "the icon group is not three icons")
    # The largest is the desktop's 48-pixel icon, pixel for pixel.
    desktop = os.path.join(setting.build, "icons", "regiscan-48.png")
    if os.path.exists(desktop):
        with open(desktop, "rb") as f:
            width, height, rows = read_png(f.read())
        dib = image.resource(3, 3)
        check(struct.unpack_from("<ii", dib, 4) == (48, 96), "icon 3 is not the 48-pixel one")
        for y in range(48):
            line = dib[40 + 4 * 48 * (47 - y):40 + 4 * 48 * (48 - y)]
            rgb = bytearray(3 * 48)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            check(bytes(rgb) == rows[y], "the 48-pixel icon differs from the desktop's in line %d" % y)


CASES = {
    "file": case_file,
    "settings": case_settings,
    "sound": case_sound,
    "prefix": case_prefix,
    "show": case_show,
    "arguments": case_arguments,
    "preview": case_preview,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    setting = Setting(sys.argv[2], sys.argv[3])
    # A test stopped from outside (ctest's timeout) still ends its display and its Wine server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        CASES[sys.argv[1]](setting)
    except Failed as failure:
        print("FAILED: " + str(failure))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
