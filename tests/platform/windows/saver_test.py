"""regiscan.scr under Wine on Xvfb, against the headless program of the build machine.

Usage: saver_test.py CASE BUILD_DIR SCR_DIR   (exit 77: skipped, with the reason on standard output;
       under CI=true a missing tool or cross build fails instead). Wine is driven by wine_driver.py.

CASE is one of:
  file       regiscan.scr itself: at most 1 MB, importing only Windows' own DLLs, its name (string
             1), its manifest (per-monitor DPI aware), version and icons
  prefix     makes the private Wine prefix the other cases share (BUILD_DIR/wine-prefix)
  show       /s with Fill 0: the picture equals a headless frame at scale 2 (at scale 1 after a
             change to 800 x 600); a key, a click and a move of the mouse each end it with exit 0 at once,
             a move of 2 pixels does not
  dismissal  /s ended with exit 0 by each other way Windows users end a saver: the wheel up, down,
             left and right, a system key, and another program's window made the foreground one
  arguments  malformed arguments and a dead preview window: exit 2 with one line; /a in its forms
             exit 0 with nothing written; started with no console, a wrong argument shows its line in
             an error box and exits 2 once the box is closed
  preview    /p HWND: a child of the given window, exit 0 when that window goes
  sound      with no sound device nothing is said; with one, what the saver sends is the
             headless WAV's samples, with the silences Wine's mixer puts in where it found none
  settings   /c: the dialog stores its choices in the registry, Cancel changes nothing, its
             access keys (Alt+S, Alt+M, Alt+O) reach their controls, and the next /s is the show with
             those switches, silent
  dialog     the dialog at 96, 120, 144 and 192 dots per inch: every control's text within it, and
             laid out anew (larger) on WM_DPICHANGED; /c:HWND centred over that window and closed
             (exit 0) when it goes
  fill       /s at 1366 x 768 and 1920 x 1080: the picture as large as fits (at least 90 % of the
             largest picture of its aspect, measured from the bar code), a reader finds its code, and
             it equals ImageMagick's point-sampled resize of a headless frame but beside an edge
             between two colours; with Fill 0, at the largest whole scale, pixel for pixel
"""

import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

from wine_driver import (END_WITHIN, TIMEOUT, Failed, OtherProgram, PeFile, PreviewParent, Saver, Setting,
                         bar_code_box,
                         capture_sound, check, headless_frames, matches_a_frame, needs, off_edge, pcm, read_png,
                         session, set_audio, settings_dialog, start_show, store_settings, stored, wait_for)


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
            store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None, "Fill": 0})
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
                # Nothing is to happen, and Wine shows nothing of the saver's messages to wait on:
                # it is watched for half as long again as an ending may take (checked below).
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


# Each other way of ending the saver: what xdotool does (X buttons 4 to 7 are Wine's wheel up, down,
# left and right), or None for another program's window made the foreground one.
DISMISSALS = [
    ("the wheel up", ["click", "4"]),
    ("the wheel down", ["click", "5"]),
    ("the wheel left", ["click", "6"]),
    ("the wheel right", ["click", "7"]),
    ("F10, a system key", ["key", "F10"]),
    ("Alt, a system key", ["key", "alt"]),
    ("another program made foreground", None),
]


def case_dismissal(setting):
    setting.need()
    with tempfile.TemporaryDirectory() as folder:
        frames = headless_frames(setting, [], 40, folder)
    with session(setting) as display:
        set_audio(setting, "")
        store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None, "Fill": 0})
        for what, command in DISMISSALS:
            saver = start_show(setting, display, frames)
            other = None
            try:
                if command:
                    display.tool("xdotool", *command)
                else:
                    other = OtherProgram(setting, display, ["foreground"])
                    said = other.line()
                    check(said == "foreground 1", "the other program: %r" % said)
                # A generous bound: the other program's start under Wine takes its time.
                check(saver.ended_within(10), what + " did not end the saver within 10 s")
                print("%s: exit %d" % (what, saver.process.returncode))
                check(saver.process.returncode == 0, what + ": exit %d" % saver.process.returncode)
                check(saver.stderr() == "", what + ": the saver wrote " + saver.stderr())
            finally:
                saver.kill()
                if other:
                    other.close()


# The screens, the Fill value, and where the picture lies on the main monitor, worked by hand from
# the rule: fit keeps whole columns where they fill nearly as much as the largest picture of the
# screen's aspect (the lines squeezed by at most a quarter); Fill 0 keeps the largest whole scale.
FILL_CASES = [
    ((1366, 768), None, (43, 0, 1280, 768), None),
    ((1920, 1080), None, (0, 0, 1920, 1080), None),
    ((1366, 768), 0, (363, 184, 640, 400), 1),
    ((1920, 1080), 0, (320, 140, 1280, 800), 2),
]


def bar_code_in(image):
    """What a bar-code reader finds in an ImageMagick input: light bars on black inverted first."""
    run = subprocess.run("convert %s -negate -bordercolor white -border 40 png:- | zbarimg -q --raw -" % image,
                         shell=True, capture_output=True, timeout=TIMEOUT)
    return run.stdout.decode().strip()


def case_fill(setting):
    setting.need()
    needs.tool("zbarimg", "zbar-tools")
    needs.tool("convert", "imagemagick")
    with tempfile.TemporaryDirectory() as folder:
        frames = headless_frames(setting, [], 40, folder)
        names = sorted(os.listdir(folder))
        for (width, height), fill, (x0, y0, pw, ph), whole in FILL_CASES:
            what = "%d x %d, Fill %s" % (width, height, "unset" if fill is None else fill)
            resized = []
            for name in names:
                png = subprocess.run(["convert", os.path.join(folder, name), "-filter", "point", "-resize",
                                      "%dx%d!" % (pw, ph), "PNG24:-"], capture_output=True, check=True,
                                     timeout=TIMEOUT).stdout
                resized.append(read_png(png)[2])
            grab_file = os.path.join(folder, "grab.xwd")
            with session(setting, (width, height)) as display:
                set_audio(setting, "")
                store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None, "Fill": fill})
                saver = Saver(setting, display, ["/s"])
                try:
                    def shown():
                        if not saver.running():
                            return None
                        grab = display.grab(keep=grab_file)
                        for number, reference in enumerate(resized, 1):
                            differing, away = off_edge(grab, reference, x0, y0, 1)
                            if away == 0 and (whole is None or differing == 0) and bar_code_in("xwd:" + grab_file):
                                return number, differing, grab
                        return None
                    number, differing, grab = wait_for("the picture of " + what + " to show a resized frame", shown,
                                                       every=0.2)
                    check(saver.running(), what + ": the saver ended: " + saver.stderr())
                finally:
                    saver.kill()
            frame_path = os.path.join(folder, names[number - 1])
            with open(frame_path, "rb") as f:
                fw, fh, frame_rows = read_png(f.read())
            code = bar_code_in("xwd:" + grab_file)
            check(code == bar_code_in(frame_path), what + ": the reader finds %r, not the frame's code" % code)
            box, frame_box = bar_code_box(*grab), bar_code_box(fw, fh, frame_rows)
            columns = (box[2] - box[0] + 1) / (frame_box[2] - frame_box[0] + 1)
            lines = (box[3] - box[1] + 1) / (frame_box[3] - frame_box[1] + 1)
            fit_width = min(width, height * 1.6)
            across, down = 640 * columns / fit_width, 400 * lines / (fit_width / 1.6)
            print("%s: frame %d, code %s; columns x %.3f, lines x %.3f; %.0f %% of the width and %.0f %% of the "
                  "height that fit; %d pixels differ from the point-sampled resize, all beside an edge"
                  % (what, number, code, columns, lines, 100 * across, 100 * down, differing))
            if whole is None:
                check(max(across, down) >= 0.9, what + ": the picture fills too little")
            else:
                check(columns == whole and lines == whole, what + ": not at scale %d" % whole)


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
        # Old Windows' password change: nothing to do, nothing said.
        for args in (["/a"], ["/A", "1234"], ["-a:1234"]):
            code, out, errors = setting.wine([setting.scr] + args)
            print("%s: exit %d, %r %r" % (" ".join(args), code, out, errors))
            check(code == 0 and out == "" and errors == "", "%s: exit %d, %r %r" % (args, code, out, errors))
    # Started as the desktop starts it, with no console: the line in an error box titled regiscan.
    with session(setting) as display:
        starter = OtherProgram(setting, display, ["start", setting.scr, "/x"])
        try:
            check(starter.line() == "started", "the saver was not started")
            box = wait_for("the error box", lambda: display.tool("xdotool", "search", "--name", "^regiscan$").stdout.split())
            check(starter.process.poll() is None, "the starter ended before the box was closed")
            title = display.tool("xdotool", "getwindowname", box[0]).stdout.decode().strip()
            print("a wrong argument without a console: a box titled %r" % title)
            # Return presses the box's OK button once the box has the keyboard.
            wait_for("the error box to have the keyboard",
                     lambda: display.tool("xdotool", "getwindowfocus").stdout.strip() in
                     display.tool("xdotool", "search", "--name", "^regiscan$").stdout.split())
            display.tool("xdotool", "key", "Return")
            said = starter.line()
            print("after the box was closed: %s" % said)
            check(said == "exit 2", "after the box: %r" % said)
        finally:
            starter.close()


def case_preview(setting):
    setting.need()
    if not os.path.exists(setting.helper):
        needs.missing("no cross-built preview helper at " + setting.helper)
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


def case_settings(setting):
    setting.need()
    with tempfile.TemporaryDirectory() as folder:
        frames = headless_frames(setting, ["/s", "/3"], 40, folder)
    with session(setting) as display:
        set_audio(setting, None)
        # A value of another type or out of its range is its default: OK then stores the defaults.
        store_settings(setting, {"SecondSound": 7, "Pause": 9, "Fill": 5, "EveryMonitor": 3})
        setting.reg("add", r"HKCU\Software\regiscan", "/v", "Silent", "/t", "REG_SZ", "/d", "1", "/f")
        check(settings_dialog(setting, display, ["Return"]) == 0, "/c with malformed values: not exit 0")
        values = stored(setting)
        print("malformed values, then OK: %r" % values)
        check(values == {"Silent": 0, "SecondSound": 0, "Pause": 0, "Fill": 1, "EveryMonitor": 0},
              "the defaults were not shown: %r" % values)
        store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None, "Fill": None,
                                 "EveryMonitor": None})
        # Silent ticked (it has the keyboard first), past the second sound to the pause, three down
        # to pause 3, then OK.
        check(settings_dialog(setting, display, ["space", "Tab", "Tab", "Down", "Down", "Down", "Return"]) == 0,
              "/c after OK: not exit 0")
        values = stored(setting)
        print("after OK: %r" % values)
        check(values == {"Silent": 1, "SecondSound": 0, "Pause": 3, "Fill": 1, "EveryMonitor": 0},
              "after OK the registry holds %r" % values)
        # Silent unticked and the second sound ticked, then Cancel: nothing changes.
        check(settings_dialog(setting, display, ["space", "Tab", "space", "Escape"]) == 0, "/c after Cancel: not exit 0")
        values = stored(setting)
        print("after Cancel: %r" % values)
        check(values == {"Silent": 1, "SecondSound": 0, "Pause": 3, "Fill": 1, "EveryMonitor": 0},
              "after Cancel the registry holds %r" % values)
        # Past the pause to "Fill the screen", unticked, then OK: the next /s shows whole scales.
        check(settings_dialog(setting, display, ["Tab", "Tab", "Tab", "space", "Return"]) == 0,
              "/c after unticking Fill: not exit 0")
        values = stored(setting)
        print("after Fill unticked: %r" % values)
        check(values == {"Silent": 1, "SecondSound": 0, "Pause": 3, "Fill": 0, "EveryMonitor": 0},
              "after Fill unticked the registry holds %r" % values)
        # The access keys: Alt+S unticks Silent, Alt+M ticks "Show on every monitor", Alt+O is OK.
        check(settings_dialog(setting, display, ["alt+s", "alt+m", "alt+o"]) == 0, "/c after Alt+O: not exit 0")
        values = stored(setting)
        print("after Alt+S, Alt+M, Alt+O: %r" % values)
        check(values == {"Silent": 0, "SecondSound": 0, "Pause": 3, "Fill": 0, "EveryMonitor": 1},
              "after the access keys the registry holds %r" % values)
        store_settings(setting, {"Silent": 1})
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


def dialog_lines(setting, display, dpi, long_about):
    """settings_check's report at LogPixels `dpi` (with `long_about`, an About line that must
    break): its exit code and its lines."""
    key = r"HKCU\Control Panel\Desktop"
    setting.reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    try:
        code, out, _ = setting.wine([setting.settings_check] + (["long"] if long_about else []),
                                    env=dict(setting.env, DISPLAY=display.name))
    finally:
        setting.reg("delete", key, "/v", "LogPixels", "/f")
    return code, out.replace("\r", "").splitlines()


def case_dialog(setting):
    setting.need()
    if not os.path.exists(setting.settings_check):
        needs.missing("no cross-built helper at " + setting.settings_check)
    shots = os.environ.get("REGISCAN_DIALOG_SHOTS")
    with session(setting) as display:
        for dpi, long_about in [(dpi, long_about) for dpi in (96, 120, 144, 192) for long_about in (False, True)]:
            code, lines = dialog_lines(setting, display, dpi, long_about)
            print("LogPixels %d%s:\n  %s" % (dpi, ", a long About line" if long_about else "", "\n  ".join(lines)))
            cut = [line for line in lines if line.startswith("control") and " fits " not in line]
            check(code == 0 and not cut, "LogPixels %d: text cut or a control outside: %r" % (dpi, cut))
            check(lines and lines[0].startswith("dpi %d " % dpi), "LogPixels %d: the dialog is at %r" % (dpi, lines[:1]))
            # WM_DPICHANGED to 1.5 times: the dialog and its controls grow by about as much.
            changed = [line for line in lines if "->" in line]
            check(len(changed) == 1, "no WM_DPICHANGED report: %r" % lines)
            sizes = [tuple(map(int, part.split("x"))) for part in changed[0].split("dialog ")[1].split(" -> ")]
            (w0, h0), (w1, h1) = sizes
            check(1.3 < w1 / w0 < 1.7 and 1.3 < h1 / h0 < 1.7, "after WM_DPICHANGED: %r" % changed[0])
            controls = [line for line in lines if line.startswith("control")]
            half = len(controls) // 2
            grown = sum(1 for a, b in zip(controls[:half], controls[half:])
                        if int(b.split()[4].split("x")[0]) > int(a.split()[4].split("x")[0]))
            check(grown == half, "after WM_DPICHANGED only %d of %d controls grew" % (grown, half))
            if shots and dpi in (96, 144) and not long_about:
                settings_shot(setting, display, dpi, os.path.join(shots, "dialog-%d.png" % dpi))
        # /c:HWND: over that window, and gone with it.
        set_audio(setting, "")
        parent = PreviewParent(setting, display)
        display.tool("xdotool", "search", "--name", "preview parent")
        saver = Saver(setting, display, ["/c:" + parent.number])
        try:
            found = wait_for("the settings dialog",
                             lambda: not saver.running() or display.tool("xdotool", "search", "--name",
                                                                         "regiscan settings").stdout.split())
            check(saver.running(), "/c:HWND ended at once: " + saver.stderr())
            owner = display.tool("xdotool", "search", "--name", "preview parent").stdout.split()
            centre = []
            for window in (owner[0], found[0]):
                geometry = display.tool("xdotool", "getwindowgeometry", "--shell", window).stdout.decode()
                g = dict(line.split("=") for line in geometry.split())
                centre.append((int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2, g))
            print("owner centre %r, dialog centre %r" % (centre[0][:2], centre[1][:2]))
            # Centred over the owner, but kept on the screen: the owner sits at the top left.
            dialog = centre[1][2]
            want_x = max(0, centre[0][0] - int(dialog["WIDTH"]) // 2)
            want_y = max(0, centre[0][1] - int(dialog["HEIGHT"]) // 2)
            check(abs(int(dialog["X"]) - want_x) <= 40 and abs(int(dialog["Y"]) - want_y) <= 40,
                  "the dialog at %s, %s, not over its owner (%d, %d)" % (dialog["X"], dialog["Y"], want_x, want_y))
            check(parent.ask("destroy") == "destroyed", "the helper did not destroy its window")
            check(saver.ended_within(10), "the dialog stayed when its owner went")
            print("owner destroyed: exit %d" % saver.process.returncode)
            check(saver.process.returncode == 0, "exit %d" % saver.process.returncode)
        finally:
            saver.kill()
            parent.close()


def settings_shot(setting, display, dpi, path):
    """A PNG of the /c dialog as it shows at LogPixels `dpi`."""
    key = r"HKCU\Control Panel\Desktop"
    setting.reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    saver = Saver(setting, display, ["/c"])
    try:
        found = wait_for("the settings dialog", lambda: display.tool("xdotool", "search", "--name",
                                                                     "regiscan settings").stdout.split())
        # Painted once it has the keyboard.
        wait_for("the dialog to have the keyboard",
                 lambda: display.tool("xdotool", "getwindowfocus").stdout.strip() in found)
        xwd = display.tool("xwd", "-silent", "-id", found[0].decode()).stdout
        subprocess.run(["convert", "xwd:-", path], input=xwd, check=True, timeout=TIMEOUT)
        print("the dialog at %d dpi: %s" % (dpi, path))
    finally:
        saver.kill()
        setting.reg("delete", key, "/v", "LogPixels", "/f")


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
            store_settings(setting, {"Silent": None, "SecondSound": None, "Pause": None, "Fill": None})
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
    count = struct.unpack_from("<HHH", icons, 0)[2]
    # Each entry of the group: width and height (0 for 256), colours, reserved, planes, bits, bytes, id.
    entries = [struct.unpack_from("<BBBBHHIH", icons, 6 + 14 * i) for i in range(count)]
    sizes = [entry[0] or 256 for entry in entries]
    print("icon group: %s pixels" % ", ".join(map(str, sizes)))
    check(sizes == [16, 20, 24, 32, 40, 48, 64, 256], "the icon group holds %r pixels" % sizes)
    for size, entry in zip(sizes, entries):
        check(entry[0] == entry[1] and entry[5] == 32, "the %d-pixel icon is not square and 32-bit" % size)
        data = image.resource(3, entry[7])
        if size == 256:
            check(data[:8] == b"\x89PNG\r\n\x1a\n", "the 256-pixel icon is not stored as PNG")
            check(struct.unpack_from(">IIBB", data, 16) == (256, 256, 8, 6), "the 256-pixel PNG is not 8-bit RGBA")
        else:
            check(struct.unpack_from("<iiHH", data, 4) == (size, 2 * size, 1, 32),
                  "the %d-pixel icon is not a 32-bit bitmap of its size" % size)
    # icoutils reads the group back as Windows' Explorer would, from the resource itself.
    needs.tool("wrestool", "icoutils")
    needs.tool("icotool", "icoutils")
    with tempfile.TemporaryDirectory() as folder:
        ico = os.path.join(folder, "regiscan.ico")
        subprocess.run(["wrestool", "-x", "-t", "14", "-n", "100", "-o", ico, setting.scr], check=True, timeout=60)
        listed = subprocess.run(["icotool", "-l", ico], capture_output=True, text=True, check=True, timeout=60).stdout
    print(listed, end="")
    read = [int(line.split("--width=")[1].split()[0]) for line in listed.splitlines() if "--width=" in line]
    check(read == sizes, "icotool -l reads %r pixels" % read)
    # The 48-pixel one is the desktop's 48-pixel icon, pixel for pixel, its alpha too.
    desktop = os.path.join(setting.build, "icons", "regiscan-48.png")
    if os.path.exists(desktop):
        with open(desktop, "rb") as f:
            width, height, rows = read_png(f.read(), alpha=True)
        dib = image.resource(3, entries[sizes.index(48)][7])
        for y in range(48):
            line = dib[40 + 4 * 48 * (47 - y):40 + 4 * 48 * (48 - y)]
            rgba = bytearray(4 * 48)
            rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = line[2::4], line[1::4], line[0::4], line[3::4]
            check(bytes(rgba) == rows[y], "the 48-pixel icon differs from the desktop's in line %d" % y)

CASES = {
    "file": case_file,
    "settings": case_settings,
    "fill": case_fill,
    "sound": case_sound,
    "prefix": case_prefix,
    "show": case_show,
    "arguments": case_arguments,
    "dismissal": case_dismissal,
    "dialog": case_dialog,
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
