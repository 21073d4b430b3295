"""regiscan.scr's driver under Wine on an Xvfb of its own: the build folders and Wine's
environment, the display and its grabs, the saver started and ended, its registry settings, its
sound captured and its PE file read; what the cases (saver_test.py) ask of Windows."""

import contextlib
import os
import select
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import needs  # noqa: E402,F401  (the cases end a test for a missing tool through it too)
from png_reader import read_png  # noqa: E402,F401  (the cases read PNGs too)

# Every wait for something the test expects is bounded by this.
TIMEOUT = 60.0
# An ending by the user reaches the process's exit within this.
END_WITHIN = 1.0
WIDTH, HEIGHT = 1280, 800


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
        self.other = os.path.join(os.path.abspath(scr_dir), "other_program.exe")
        self.settings_check = os.path.join(os.path.abspath(scr_dir), "settings_check.exe")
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
            needs.tool(tool, "wine")
        if not os.path.exists(self.scr):
            needs.missing("no cross build at " + self.scr + " (scripts/build-windows)")
        if prefix and not os.path.exists(os.path.join(self.prefix, "ready")):
            needs.missing("the Wine prefix was not made (the windows_prefix test)")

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
    """An Xvfb of its own at 1280 x 800 (or `size`), its number chosen by the server."""

    def __init__(self, size=(WIDTH, HEIGHT)):
        for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("xwd", "x11-apps")):
            needs.tool(tool, package)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % size,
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
        needs.tool("xrandr", "x11-xserver-utils")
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

    def grab(self, keep=None):
        """The screen as rows of RGB bytes, from an XWD image of the root window (kept in the file
        `keep` when given)."""
        data = self.tool("xwd", "-root", "-silent").stdout
        if keep:
            with open(keep, "wb") as f:
                f.write(data)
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
def session(setting, size=(WIDTH, HEIGHT)):
    """An Xvfb (of `size`) and a Wine server of their own for the Wine programs run inside: every
    one of them, registry commands included, sees that display."""
    display = Display(size)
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


def bar_code_box(width, height, rows):
    """The extent of the bar code in a picture (left, top, right, bottom): the rows that show the most
    frequent row with at least 22 light bars on dark (a JAN-8 has 22; no row of text repeats so
    often), from the first light pixel of such a row to its last; None without one."""
    counts = {}
    for y, row in enumerate(rows):
        light = [v > 128 for v in row[0:3 * width:3]]
        bars = sum(1 for a, b in zip(light, light[1:]) if b and not a)
        if bars >= 22:
            counts.setdefault(row, []).append(y)
    if not counts:
        return None
    ys = max(counts.values(), key=len)
    light = [v > 128 for v in rows[ys[0]][0:3 * width:3]]
    return light.index(True), ys[0], width - 1 - light[::-1].index(True), ys[-1]


def off_edge(grab, reference, x0, y0, most):
    """How many pixels of `grab` differ from the picture `reference` (rows of RGB bytes) placed at
    (x0, y0) with black around it, and how many of those lie away from every edge of the reference
    between two colours (no other colour among the 3 x 3 around it); counting stops at `most` of
    the latter."""
    width, height, rows = grab
    rh, rw = len(reference), len(reference[0]) // 3
    black = bytes(3 * width)
    differing = away = 0
    for y in range(height):
        row = rows[y]
        if y < y0 or y >= y0 + rh:
            if row != black:
                differing += sum(1 for x in range(width) if row[3 * x:3 * x + 3] != b"\0\0\0")
                away = differing
            continue
        ref = reference[y - y0]
        if row[3 * x0:3 * (x0 + rw)] == ref and not any(row[:3 * x0]) and not any(row[3 * (x0 + rw):]):
            continue
        for x in range(width):
            got = row[3 * x:3 * x + 3]
            rx = x - x0
            want = ref[3 * rx:3 * rx + 3] if 0 <= rx < rw else b"\0\0\0"
            if got == want:
                continue
            differing += 1
            edge = 0 <= rx < rw and any(
                reference[ny][3 * nx:3 * nx + 3] != want
                for ny in range(max(y - y0 - 1, 0), min(y - y0 + 2, rh))
                for nx in range(max(rx - 1, 0), min(rx + 2, rw)))
            if not edge:
                away += 1
        if away >= most:
            break
    return differing, away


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


class OtherProgram:
    """other_program.exe with ARGS: another program on the desktop, its lines read as they come."""

    def __init__(self, setting, display, args):
        for path in (setting.other,):
            if not os.path.exists(path):
                needs.missing("no cross-built helper at " + path)
        self.process = subprocess.Popen(["wine", setting.other] + args, env=dict(setting.env, DISPLAY=display.name),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def line(self, timeout=TIMEOUT):
        """Its next line, or "" at its end; fails when none comes within `timeout`."""
        deadline = time.monotonic() + timeout
        got = b""
        fd = self.process.stdout.fileno()
        while not got.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0 and select.select([fd], [], [], left)[0], "other_program said nothing in %.0f s" % timeout)
            byte = os.read(fd, 1)
            if not byte:
                break
            got += byte
        return got.decode().strip()

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=TIMEOUT)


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


def pcm(path):
    """The samples of a 16-bit PCM WAV file, its rate and its channels."""
    with wave.open(path, "rb") as f:
        check(f.getsampwidth() == 2, path + " is not 16-bit")
        data = f.readframes(f.getnframes())
        return struct.unpack("<%dh" % (len(data) // 2), data), f.getframerate(), f.getnchannels()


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
