#!/usr/bin/env python3
"""The web page against the headless program: served on 127.0.0.1 and driven in headless chromium
over the DevTools protocol (its pipe), or in headless firefox over WebDriver BiDi (firefox_bidi.py),
the canvas held at the end of pass N must equal the headless frame of pass N pixel for pixel, and a
key typed on the page must bring the bill whose text equals the headless text dump (and whose
picture equals the headless snapshot but for the cursor's cell). Then the page as people use it:
the sound it schedules equals the headless WAV; silent it makes no audio context; a click or a tap
on the picture brings the bill; the picture fits windows and phones; bad address words are said
and dropped; Tab moves the focus and ends nothing; a key pressed while it loads is kept; a hidden
page holds the show; opened from disk it says how to serve it (or runs, in a browser that can).
Each case runs in both browsers; the browsers are driven by page_driver.py.

Usage: page_test.py BUILD_DIR [--browser=chromium|firefox] [--site=DIR]
       (the page's files in DIR, by default where the build puts them: BUILD_DIR/web)
       (exit 77: skipped, with the reason on standard output; under CI=true a missing
       browser or page fails instead)
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

import page_driver
from page_driver import MIRROR, PASS, STATE, TIMEOUT, page_url, read_png, serve

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import needs  # noqa: E402

PAGE_BYTES = 400_000

# Each run: the page's address words, the same switches on the command line, the pass N, and how
# the page gets its key: "hold" holds the page at pass N until the test types one, "passes" lets
# the page's own scripted key come at pass N, as the command line's --passes does.
CASES = [
    ("", [], 3, "hold"),
    ("second-sound&pause=1", ["/f", "/1"], 3, "hold"),
    ("silent", ["/s"], 7, "hold"),
    ("second-sound", ["/f"], 5, "passes"),
]


# Put into every page before its own script: counts the audio contexts, the timers and the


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


def note(browser):
    return browser.evaluate("document.getElementById('sound-note').textContent")


def click_beside(browser):
    """A click on the page beside the picture and the controls: a gesture, but no key."""
    x, y = browser.centre_of("#sound-note")
    browser.click(x, y)


# Clicked while the page loads, the page's sound is the WAV's sample for sample from the start,
# and at twice the speed every other sample of it (the pitch follows the speed); clicked later,
# amid the sound, it begins with the ramp of a tone's start (no click) and goes on without a gap.
# Each case: clicked late, and the speed.
SOUND_CASES = [(False, 1), (True, 1), (False, 2)]
# The renderer's sound rises to its full level over 2 ms (96 samples): its first sample is small.
RAMP_FIRST = 8192 // 96 + 1


def check_sound(browser, server, build, work, failures):
    """After a click beside the picture, the sound the page hands to Web Audio is the headless run's
    WAV, with nothing left out from the first piece on, through one audio context."""
    wav_path = os.path.join(work, "sound.wav")
    subprocess.run([os.path.join(build, "regiscan"), "--display=none", "--passes=6", "--audio-out=" + wav_path],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=TIMEOUT)
    with wave.open(wav_path) as w:
        wav = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
    for late, speed in SOUND_CASES:
        name = "sound" + (" (clicked amid the sound)" if late else "") + (" at speed %d" % speed if speed != 1 else "")
        # On a loaded machine the show can reach its hold before a late click has taken effect,
        # and nothing sounds after it: the case is then tried again, a few times at the most.
        for attempt in range(5):
            if late:
                browser.open(page_url(server, "?hold=6"))
                browser.wait_for(PASS + " >= 2", "pass 2")
                before = note(browser)
                click_beside(browser)
            else:
                browser.open(page_url(server, "?hold=4&speed=%d" % speed), stall="regiscan.wasm")
                browser.wait_for_stalled()
                browser.wait_for("typeof Module !== 'undefined' && Module.web !== undefined", "the page's script")
                before = note(browser)
                click_beside(browser)
                browser.release_stalled()
            browser.wait_for("document.getElementById('sound-note').textContent === 'Sound on.'", "sound on")
            browser.wait_for_state("held")
            pieces = browser.evaluate(
                "Module.web.heard.pieces.map(p => ({first: p.first, samples: Array.from(p.samples)}))")
            if pieces or not late:
                break
            print("%s: the show was held before the click took effect; tried again" % name)
        if not pieces:
            failures.append("%s: the page scheduled no sound by its hold" % name)
            continue
        covered = set()
        for piece in pieces:
            first, samples = int(piece["first"]), piece["samples"]
            if not late and list(wav[first:first + speed * len(samples):speed]) != samples:
                failures.append("%s: the piece of %d samples from sample %d differs from the WAV"
                                % (name, len(samples), first))
            covered.update(range(first, first + speed * len(samples)))
        start, end = min(covered), max(covered) + 1
        missing = [i for i in range(start, end) if wav[i] != 0 and i not in covered]
        if missing:
            failures.append("%s: %d sounding samples of the WAV from sample %d to %d were not scheduled, first %d"
                            % (name, len(missing), start, end, missing[0]))
        if late and (start == 0 or wav[start - 1] == 0 or abs(pieces[0]["samples"][0]) > RAMP_FIRST):
            failures.append("%s: the sound began at sample %d with %d, not amid the sound with a ramp"
                            % (name, start, pieces[0]["samples"][0]))
        print("%s: %d pieces, %d samples from sample %d%s" % (name, len(pieces), len(covered), start,
                                                             "" if late else ", the same as the WAV"))
        if not before.startswith("Silent until you click"):
            failures.append("%s: before the click the note said %r" % (name, before))
        contexts = browser.evaluate("__watch.contexts")
        if contexts != 1:
            failures.append("%s: the page made %d audio contexts" % (name, contexts))
    check_sound_after_clock_step(browser, server, failures)


# The context's clock as the page reads it, moved back by window.__clockStep seconds: the page then
# finds the sound it has queued lagging its time.
CLOCK_STEP_SCRIPT = r"""
(() => {
  const base = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime').get;
  Object.defineProperty(BaseAudioContext.prototype, 'currentTime', {
    get() { return base.call(this) - (window.__clockStep || 0); }, configurable: true});
})();
"""


def check_sound_after_clock_step(browser, server, failures):
    """When the audio clock and the page's clock drift 0.3 s apart amid the sound, the pieces that
    follow never overlap the ones queued before them (which would play two pieces on top of each
    other at twice the level), nor repeat their samples."""
    name = "sound after a clock step"
    for attempt in range(5):
        browser.open(page_url(server, "?hold=6"), script=CLOCK_STEP_SCRIPT)
        browser.wait_for(PASS + " >= 1", "pass 1")
        click_beside(browser)
        browser.wait_for("document.getElementById('sound-note').textContent === 'Sound on.'", "sound on")
        browser.wait_for("Module.web.heard.pieces.length >= 3 || document.body.dataset.state === 'held'",
                         "three pieces of sound")
        before = browser.evaluate("window.__clockStep = 0.3, Module.web.heard.pieces.length")
        browser.wait_for_state("held")
        pieces = browser.evaluate(
            "Module.web.heard.pieces.map(p => ({first: p.first, frame: p.frame, length: p.samples.length}))")
        if before >= 3 and len(pieces) > before:
            break
        print("%s: the show was held before the step took effect; tried again" % name)
    else:
        failures.append("%s: no sound was scheduled after the step" % name)
        return
    for previous, piece in zip(pieces, pieces[1:]):
        if piece["frame"] < previous["frame"] + previous["length"]:
            failures.append("%s: the piece from sample %d starts at frame %d, inside the one before it (%d to %d)"
                            % (name, piece["first"], piece["frame"], previous["frame"],
                               previous["frame"] + previous["length"]))
        if piece["first"] < previous["first"] + previous["length"]:
            failures.append("%s: the piece from sample %d repeats samples of the one before it (%d to %d)"
                            % (name, piece["first"], previous["first"], previous["first"] + previous["length"]))
    print("%s: %d pieces, %d after the step" % (name, len(pieces), len(pieces) - before))


def check_silent_makes_no_audio(browser, server, failures):
    """Silent, a click and a key make no audio context; the silent box cleared (a gesture) makes
    one, which the next run keeps. A click on the picture is a key: it brings the bill."""
    browser.open(page_url(server, "?silent"))
    browser.wait_for_state("running")
    click_beside(browser)
    browser.type_key("a")
    browser.wait_for_state("ended")
    x, y = browser.centre_of("#screen")
    browser.click(x, y)
    browser.wait_for_run(2)
    browser.wait_for_state("running")
    browser.click(x, y)
    browser.wait_for_state("ended")
    contexts = browser.evaluate("__watch.contexts")
    if contexts != 0:
        failures.append("silent: a click and keys made %d audio contexts" % contexts)
    if not note(browser).startswith("Silent (the silent switch"):
        failures.append("silent: the note says %r" % note(browser))
    browser.evaluate("document.getElementById('silent').click()")
    browser.wait_for_run(3)
    browser.wait_for("document.getElementById('sound-note').textContent === 'Sound on.'", "sound on")
    browser.type_key("a")
    browser.wait_for_state("ended")
    browser.type_key("a")
    browser.wait_for_run(4)
    contexts = browser.evaluate("__watch.contexts")
    if contexts != 1:
        failures.append("silent: after the silent box was cleared and a new run began, %d audio contexts" % contexts)
    print("silent: no audio context; a click on the picture brings the bill")


# Browsers where the sound cannot start: one whose audio output never starts (a machine with no
# sound device), one with no Web Audio at all.
NO_SOUND_CASES = [
    ("an output that never starts", r"""
(() => {
  AudioContext.prototype.resume = function () { return new Promise(() => {}); };
  Object.defineProperty(BaseAudioContext.prototype, 'state', {get() { return 'suspended'; }, configurable: true});
})();
""", "No sound: the browser could not start its audio output."),
    ("no Web Audio", "delete window.AudioContext; delete window.webkitAudioContext;",
     "No sound: this browser has no Web Audio."),
]


def check_no_sound(browser, server, failures):
    """Where the sound cannot start, a click makes the note say so, in place of asking for the
    click it just had; the show runs on and a key brings the bill."""
    for what, script, expected in NO_SOUND_CASES:
        browser.open(page_url(server), script=script)
        browser.wait_for_state("running")
        if not note(browser).startswith("Silent until you click"):
            failures.append("no sound, %s: before a click the note says %r" % (what, note(browser)))
        click_beside(browser)
        try:
            browser.wait_for("document.getElementById('sound-note').textContent === %s" % json.dumps(expected),
                             "the note on the missing sound")
        except TimeoutError:
            failures.append("no sound, %s: after a click the note says %r" % (what, note(browser)))
        browser.type_key("a")
        browser.wait_for_state("ended")
    print("no sound: the note says why after a click, and the show goes on")


def check_tap(browser, server, failures):
    """On a phone, a tap beside the picture starts the sound (a touch lets a page start sound only
    as it lifts); a tap on the picture during the show brings the bill; one on the bill starts
    again."""
    browser.open(page_url(server), width=390, height=844, scale=3, mobile=True)
    browser.wait_for(PASS + " >= 1", "pass 1")
    browser.tap(*browser.centre_of("#sound-note"))
    browser.wait_for("Module.web.audioState === 'running'", "the sound after a tap")
    x, y = browser.centre_of("#screen")
    browser.tap(x, y)
    browser.wait_for_state("ended")
    browser.tap(x, y)
    browser.wait_for_run(2)
    browser.wait_for_state("running")
    print("tap: starts the sound, brings the bill, and then a new run")


# Window sizes in CSS pixels, device pixels per CSS pixel, and with scale=whole the device pixels
# per pixel of the picture: a whole number where one fits (the controls take about 130 CSS pixels
# below it), None for a smaller fitted scale.
WHOLE_VIEWPORTS = [
    (500, 400, 1, False, None),
    (700, 250, 1, False, None),
    (390, 844, 3, True, 1),
    (320, 480, 2, True, None),
    (1280, 900, 1, False, 1),
    (1700, 1000, 1, False, 2),
    (800, 600, 2, False, 2),
]

# The devices the picture fills by default: phones upright and across, a laptop at 125 % and a
# large desktop window.
FIT_VIEWPORTS = [
    (390, 844, 3, True),
    (412, 915, 2.625, True),
    (844, 390, 3, True),
    (1536, 730, 1.25, False),
    (2560, 1305, 1, False),
    (500, 400, 1, False),
]

MEASURE = """(() => {
    const canvas = document.getElementById('screen');
    const r = canvas.getBoundingClientRect();
    const d = document.documentElement;
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
            innerWidth: innerWidth, innerHeight: innerHeight, ratio: devicePixelRatio,
            scrollWidth: d.scrollWidth, clientWidth: d.clientWidth,
            scrollHeight: d.scrollHeight, clientHeight: d.clientHeight,
            others: document.body.getBoundingClientRect().height - r.height,
            rendering: canvas.style.imageRendering};
})()"""


def measure(browser, name, failures):
    """The canvas's place, and whether it lies in the viewport without the page scrolling."""
    m = browser.evaluate(MEASURE)
    if m["left"] < 0 or m["top"] < 0 or m["right"] > m["innerWidth"] + 0.01 or m["bottom"] > m["innerHeight"] + 0.01:
        failures.append("%s: the canvas lies at %r, outside the viewport" % (name, m))
    if m["scrollWidth"] > m["clientWidth"] or m["scrollHeight"] > m["clientHeight"]:
        failures.append("%s: the page scrolls: %r" % (name, m))
    return m


def check_viewports(browser, server, failures):
    for width, height, scale, mobile, whole in WHOLE_VIEWPORTS:
        name = "%dx%d at %g, scale=whole" % (width, height, scale)
        browser.open(page_url(server, "?speed=max&hold=1&scale=whole"), width=width, height=height, scale=scale,
                     mobile=mobile)
        browser.wait_for_state("held")
        m = measure(browser, name, failures)
        per_pixel = m["width"] * m["ratio"] / 640
        if whole is None:
            if per_pixel >= 1 or m["rendering"] != "auto":
                failures.append("%s: %.3f device pixels per pixel (%s), not a smaller fitted scale"
                                % (name, per_pixel, m["rendering"]))
        elif abs(per_pixel - whole) > 0.01 or m["rendering"] != "pixelated":
            failures.append("%s: %.3f device pixels per pixel (%s), not %d" % (name, per_pixel, m["rendering"], whole))
    print("viewports: with scale=whole the picture fits %d window sizes at whole scales" % len(WHOLE_VIEWPORTS))
    for width, height, scale, mobile in FIT_VIEWPORTS:
        name = "%dx%d at %g" % (width, height, scale)
        browser.open(page_url(server, "?speed=max&hold=1"), width=width, height=height, scale=scale, mobile=mobile)
        browser.wait_for_state("held")
        m = measure(browser, name, failures)
        # The largest picture of the monitor's aspect in the page's width (less its margins) and the
        # height its controls leave.
        room_width, room_height = m["clientWidth"] - 16, m["innerHeight"] - m["others"] - 1
        fit_width = min(room_width, room_height * 1.6)
        share = m["width"] / fit_width
        device_width, device_height = m["width"] * m["ratio"], m["height"] * m["ratio"]
        print("  %s: %.0f x %.0f device pixels (%.3f a pixel across, %.3f down), %.0f %% as wide as the largest "
              "picture that fits (%.0f CSS pixels)" % (name, device_width, device_height, device_width / 640,
                                                        device_height / 400, 100 * share, fit_width))
        if share < 0.9:
            failures.append("%s: the picture is %.0f %% as wide as the largest that fits" % (name, 100 * share))
        # Whole device pixels, to the 1/64 of a CSS pixel that the browser lays out in.
        if abs(device_width - round(device_width)) > 0.1 or abs(device_height - round(device_height)) > 0.1:
            failures.append("%s: the picture is not whole device pixels: %r" % (name, m))
        if device_width < 640:
            # Smaller than the picture's own pixels: shrunk smoothly.
            if m["rendering"] != "auto":
                failures.append("%s: shrunk, but drawn %s" % (name, m["rendering"]))
            continue
        if m["rendering"] != "pixelated":
            failures.append("%s: drawn %s, not by the nearest device pixels" % (name, m["rendering"]))
        if hasattr(browser, "screenshot"):
            # Sharp: in the device pixels of the picture's top quarter (the notice row and what is
            # under it) every colour is one of the picture's own, none blended from two.
            _, _, canvas_rows = browser.canvas()
            colours = {row[i:i + 3] for row in canvas_rows for i in range(0, len(row), 3)}
            inset = 1 / m["ratio"]
            _, _, shot = browser.screenshot(m["left"] + inset, m["top"] + inset, m["width"] - 2 * inset,
                                            m["height"] / 4)
            blended = sum(1 for row in shot for i in range(0, len(row), 3) if row[i:i + 3] not in colours)
            if blended:
                failures.append("%s: %d device pixels of the picture's top quarter are blends" % (name, blended))
    print("viewports: by default the picture fills %d devices%s" % (
        len(FIT_VIEWPORTS), ", sharp in the screenshots" if hasattr(browser, "screenshot") else ""))


def check_fullscreen(browser, server, failures):
    """The fullscreen button gives the picture the whole screen, filled as in a window, and the
    focus goes back to the picture; the show goes on."""
    browser.open(page_url(server, "?speed=max&hold=1"), width=1000, height=700)
    browser.wait_for_state("held")
    before = browser.evaluate("document.getElementById('screen').getBoundingClientRect().width")
    x, y = browser.centre_of("#fullscreen")
    browser.click(x, y)
    browser.wait_for("document.fullscreenElement && document.fullscreenElement.id === 'stage'", "fullscreen")
    # The program places the picture afresh when it next wakes: waited for until it fills the screen.
    m = browser.wait_for("""(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return r.width !== %r && r.width >= 0.9 * Math.min(innerWidth, innerHeight * 1.6) &&
               {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
                innerWidth: innerWidth, innerHeight: innerHeight, ratio: devicePixelRatio,
                focus: document.activeElement.id};
    })()""" % before, "the picture filling the screen")
    share = m["width"] / min(m["innerWidth"], m["innerHeight"] * 1.6)
    fits = m["left"] >= 0 and m["top"] >= 0 and m["right"] <= m["innerWidth"] + 0.01 and m["bottom"] <= m["innerHeight"] + 0.01
    if not fits or share < 0.9:
        failures.append("fullscreen: the picture lies at %r, %.0f %% as wide as the screen holds" % (m, 100 * share))
    if m["focus"] != "screen":
        failures.append("fullscreen: the focus is on %r, not the picture" % m["focus"])
    browser.type_key("a")
    browser.wait_for_state("ended")
    print("fullscreen: %g x %g, the picture %g CSS pixels wide, %.0f %% of what fits"
          % (m["innerWidth"], m["innerHeight"], m["width"], 100 * share))


def check_hidden(browser, server, failures):
    """A hidden page holds the show where it is: no pass, no picture, no sound, no timer (but the
    one that lets the sound die away); shown again, it goes on from the same pass."""
    browser.open(page_url(server))
    browser.wait_for_state("running")
    click_beside(browser)
    browser.wait_for(PASS + " >= 2 && Module.web.audioState === 'running'",
                     "pass 2 with sound")
    browser.hide()
    browser.wait_for("document.hidden && Module.web.asleepHidden", "the machine's sleep")
    look = ("({pass: " + PASS + ", pieces: Module.web.heard.pieces.length, timers: __watch.timers,"
            " frames: __watch.frames,"
            " text: " + MIRROR + ","
            " picture: document.getElementById('screen').toDataURL(), audio: Module.web.audioState})")
    before = browser.evaluate(look)
    # Nothing is to happen, so nothing can be waited for: the page is watched for ten seconds. A
    # hidden tab's timers still fire, if only once a second, so a show that was not held would
    # creep on: ten seconds give it ten chances to be seen.
    deadline = time.monotonic() + 10.0
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = browser.evaluate(look)
        if (now["pass"], now["pieces"], now["text"], now["picture"]) != (
                before["pass"], before["pieces"], before["text"], before["picture"]):
            failures.append("hidden: the show went on while hidden (pass %s, then %s)" % (before["pass"], now["pass"]))
            break
    after = browser.evaluate(look)
    if after["timers"] - before["timers"] > 1:
        failures.append("hidden: %d timers were set while hidden" % (after["timers"] - before["timers"]))
    if after["frames"] != before["frames"]:
        failures.append("hidden: %d animation frames were asked for while hidden" % (after["frames"] - before["frames"]))
    if after["audio"] != "suspended":
        failures.append("hidden: the audio is %s while hidden" % after["audio"])
    browser.show()
    held = int(before["pass"])
    seen = int(browser.wait_for("%s !== %d && %s" % (PASS, held, PASS),
                                "the next pass"))
    if seen != held + 1:
        failures.append("hidden: shown again after pass %d, the page went on at pass %d" % (held, seen))
    print("hidden: held at pass %d for 10 s, then went on with pass %d" % (held, seen))


# Address words the page leaves out, each with the command line that says why (the page says it
# of the word as the address has it), or the page's own line for a word it does not know.
BAD_WORDS = [
    ("pause=9", ["--pause=9"]),
    ("speed=-1", ["--speed=-1"]),
    ("speed=abc", ["--speed=abc"]),
    ("speed=5000", ["--speed=5000"]),
    ("passes=0", ["--passes=0"]),
    ("aspect=16:9", ["--aspect=16:9"]),
    ("scale=huge", ["--scale=huge"]),
    ("silent=0", ["--silent=0"]),
    ("speed", ["--speed"]),
    ("hold=x", ["--passes=x"]),
    ("colour=red", None),
]
UNKNOWN_WORD = (": not a word of this page, which takes silent, second-sound, pause=1|2|3|4|5, passes=N, "
                "speed=FACTOR|max, aspect=square|4:3, scale=fit|whole|N and hold=N")


def controls(browser):
    return browser.evaluate("['silent', 'second-sound', 'four-three'].map(id => document.getElementById(id).checked)"
                            ".concat([document.getElementById('pause').value])")


def check_address(browser, server, build, failures):
    expected = []
    for word, command in BAD_WORDS:
        if command is None:
            expected.append(word + UNKNOWN_WORD)
            continue
        run = subprocess.run([os.path.join(build, "regiscan")] + command, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=TIMEOUT)
        said = run.stderr.decode().splitlines()[0]
        # "regiscan: --pause: '9' is not one of ...": what follows the option's name.
        problem = said.split(": ", 2)[2].replace("(--", "(")
        if word.startswith("hold"):
            problem = problem.replace("(passes", "(hold")
        expected.append(word + ": " + problem)
    query = "?speed=max&hold=1&" + "&".join(w for w, _ in BAD_WORDS) + "&second-sound"
    browser.open(page_url(server, query))
    browser.wait_for_state("held")
    lines = browser.evaluate("document.getElementById('message').textContent").split("\n")
    if lines != expected:
        failures.append("address: the page said\n  %s\nnot\n  %s" % ("\n  ".join(lines), "\n  ".join(expected)))
    search = browser.evaluate("location.search")
    if search != "?speed=max&hold=1&second-sound":
        failures.append("address: bad words left the address %r" % search)
    if controls(browser) != [False, True, False, "0"]:
        failures.append("address: with bad words the controls show %r" % controls(browser))
    # Good words: no line, the address as it was, the controls set by it.
    browser.open(page_url(server, "?speed=max&hold=1&silent&pause=3&aspect=4:3"))
    browser.wait_for_state("held")
    if not browser.evaluate("document.getElementById('message').hidden"):
        failures.append("address: good words gave the line %r" % browser.evaluate("document.getElementById('message').textContent"))
    if browser.evaluate("location.search") != "?speed=max&hold=1&silent&pause=3&aspect=4:3":
        failures.append("address: good words became %r" % browser.evaluate("location.search"))
    if controls(browser) != [True, False, True, "3"]:
        failures.append("address: good words set the controls to %r" % controls(browser))
    print("address: %d bad words said and dropped, good words kept" % len(BAD_WORDS))


def check_file_address(browser, web, failures):
    """Opened from disk, the page says how to serve it; a browser that loads the WebAssembly from
    disk all the same runs the show, and the line gives way to it."""
    browser.open("file://" + os.path.abspath(os.path.join(web, "index.html")) + "?speed=max&hold=1")
    shown = "(() => { const m = document.getElementById('message'); return m && !m.hidden ? m.textContent : ''; })()"
    if browser.RUNS_FROM_DISK:
        browser.wait_for_state("held")
        line = browser.evaluate(shown)
        if line:
            failures.append("file address: %s runs the page from disk, and it says %r" % (browser.name, line))
        print("file address: the show runs from disk")
    else:
        line = browser.wait_for(shown, "a line about the file address")
        if "python3 -m http.server" not in line or "served over http" not in line:
            failures.append("file address: the page says %r" % line)
        print("file address: %r" % line)
    # The browser's own complaints about the file it may not load are expected here.
    browser.page_errors.clear()


def check_keyboard(browser, server, failures):
    """Tab and Shift-Tab move the focus through the controls and back, and never end the show;
    another key with the picture focused does."""
    browser.open(page_url(server, "?speed=max&hold=1"))
    browser.wait_for_state("held")
    active = "document.activeElement ? document.activeElement.id : ''"
    start = browser.evaluate(active)
    forward = []
    for _ in range(5):
        browser.press("Tab")
        forward.append(browser.evaluate(active))
    back = []
    for _ in range(5):
        browser.press("Tab", shift=True)
        back.append(browser.evaluate(active))
    wanted = ["silent", "second-sound", "pause", "four-three", "fullscreen"]
    if start != "screen" or forward != wanted or back != wanted[-2::-1] + ["screen"]:
        failures.append("keyboard: the focus went from %r to %r and back to %r" % (start, forward, back))
    if browser.evaluate(STATE) != "held":
        failures.append("keyboard: Tab ended the held show")
    browser.type_key("a")
    browser.wait_for_state("ended")
    print("keyboard: Tab reaches %s" % ", ".join(forward))


def check_key_while_loading(browser, server, failures):
    """A key pressed while the WebAssembly loads is the first run's."""
    browser.open(page_url(server, "?speed=max"), stall="regiscan.wasm")
    browser.wait_for_stalled()
    browser.wait_for("typeof Module !== 'undefined' && Module.web !== undefined", "the page's script")
    browser.type_key("a")
    browser.release_stalled()
    browser.wait_for_state("ended")
    print("key while loading: kept, the bill shown")


def check_passes(browser, server, build, work, failures):
    """The canvas held at the end of pass N equals the headless frame of pass N; the bill a key
    brings has the headless text dump's text and the headless snapshot's picture."""
    for index, (address, words, passes, keys) in enumerate(CASES):
        name = "%s %s=%d" % (address or "default", keys, passes)
        frames, snapshot, dump = headless(build, words, passes, os.path.join(work, "run%d" % index))
        query = "?" + "&".join(w for w in (address, "speed=max", "%s=%d" % (keys, passes)) if w)
        browser.open(page_url(server, query))
        if keys == "hold":
            browser.wait_for_state("held")
            frame = read_png(open(os.path.join(frames, "frame-%06d.png" % passes), "rb").read())
            wrong = differing_pixels(browser.canvas(), frame)
            if wrong:
                failures.append("%s: the canvas differs from the headless frame at %d pixels, first %r"
                                % (name, len(wrong), wrong[:5]))
            browser.type_key("a")
        browser.wait_for_state("ended")
        mirror = browser.evaluate(MIRROR)
        if mirror != dump:
            failures.append("%s: the bill's text differs from the headless dump:\n%s\n---\n%s" % (name, mirror, dump))
        # The cursor blinks on the page; its cell (row 23, column 1) is left out.
        wrong = differing_pixels(browser.canvas(), read_png(open(snapshot, "rb").read()),
                                 ignore=(0, 22 * 16, 7, 23 * 16 - 1))
        if wrong:
            failures.append("%s: the bill's picture differs from the headless snapshot at %d pixels, first %r"
                            % (name, len(wrong), wrong[:5]))
        print("%s: compared" % name)


# Counts, in the page, the machine's sleeps and the keys it takes (with the sleeps before each):
# a sleep after a key is the machine done with that key.
WATCH_MACHINE = r"""
(() => {
  const web = Module.web, watch = window.__watch, takeKey = web.takeKey, sleep = web.sleep;
  watch.sleeps = 0;
  watch.taken = [];
  web.takeKey = function (...args) {
    const kind = takeKey.apply(this, args);
    if (kind) watch.taken.push(watch.sleeps);
    return kind;
  };
  web.sleep = function (...args) { watch.sleeps += 1; return sleep.apply(this, args); };
})()
"""


def check_final_screen(browser, server, failures):
    """The final screen stays until a key, which starts a new run; a control changed restarts the
    run with its switch, which the address then carries."""
    browser.open(page_url(server, "?speed=max&hold=2"))
    browser.wait_for_state("held")
    browser.evaluate("document.getElementById('silent').click()")
    browser.wait_for_run(2)
    browser.wait_for_state("held")
    search = browser.evaluate("location.search")
    if search != "?speed=max&hold=2&silent":
        failures.append("controls: after the silent box the address is %r" % search)
    if browser.evaluate("document.activeElement.id") != "screen":
        failures.append("controls: after the silent box the focus is on %r, not the picture"
                        % browser.evaluate("document.activeElement.id"))
    # Shift alone is no key: the machine takes it, sleeps again, and the page stays held.
    browser.evaluate(WATCH_MACHINE)
    browser.press("Shift")
    browser.wait_for("__watch.taken.length > 0 && __watch.sleeps > __watch.taken[0]", "Shift taken")
    if browser.evaluate(STATE) != "held":
        failures.append("Shift alone ended the held show")
    browser.type_key("a")
    browser.wait_for_state("ended")
    # The final screen's own loop goes round twice (a blink of its cursor each) and it stays.
    ended_at = browser.evaluate("__watch.sleeps")
    browser.wait_for("__watch.sleeps >= %d" % (ended_at + 2), "two blinks of the final screen")
    if browser.evaluate(STATE) != "ended" or browser.evaluate("document.body.dataset.run") != "2":
        failures.append("the final screen did not stay")
    browser.type_key("a")
    browser.wait_for_run(3)
    browser.wait_for_state("held")
    print("final screen, new run and controls: checked")


def check_pace(browser, server, failures):
    """At its own pace the page's machine keeps to the page's clock: pass 2 is reached no sooner
    than its machine time after the page began (give or take the 40 ms the machine may run ahead),
    and not absurdly later on a loaded machine."""
    browser.open(page_url(server, "?hold=2"))
    browser.wait_for_state("held")
    machine = float(browser.evaluate("document.body.dataset.machineSeconds"))
    page = browser.evaluate("performance.now()") / 1000.0
    if not machine - 0.05 <= page <= machine + 20.0:
        failures.append("at the default pace pass 2 came at %.3f s of machine time but %.3f s of page time"
                        % (machine, page))
    print("default pace: pass 2 at %.3f s of machine time, %.3f s of page time" % (machine, page))


def check_requests(server, failures):
    """Every file the page asks for is there, its icon among them."""
    missing = sorted(set(path for path, status in server.requests if not 200 <= status < 400))
    if missing:
        failures.append("the server could not give %s" % ", ".join(missing))
    if not any(path.startswith("/favicon.svg") for path, _ in server.requests):
        failures.append("the page asked for no icon")


def check_files(build, web, failures):
    # The page stays small enough to open from a link.
    size = sum(os.path.getsize(os.path.join(web, f)) for f in ("regiscan.js", "regiscan.wasm"))
    if size > PAGE_BYTES:
        failures.append("regiscan.js and regiscan.wasm take %d bytes, more than %d" % (size, PAGE_BYTES))
    # The catalogue and the notices have the same Shift-JIS bytes, and read back as the same text,
    # with the page's C++ library and tables as with the native program's.
    native, page = page_driver.text_bytes_printers(build)
    if os.path.exists(native) and os.path.exists(page) and shutil.which("node"):
        ours = subprocess.run([native], capture_output=True, check=True, timeout=TIMEOUT).stdout
        theirs = subprocess.run(["node", page], capture_output=True, check=True, timeout=TIMEOUT).stdout
        if ours != theirs or not ours:
            failures.append("text bytes: the page's differ from the native program's:\n%s\n---\n%s"
                            % (theirs.decode(errors="replace"), ours.decode(errors="replace")))
        print("text bytes: %d lines, the same natively and for the page" % ours.count(b"\n"))
    else:
        failures.append("text bytes: the printers were not built (or node is missing)")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith(("--browser=", "--site="))]
    chosen = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--browser=")] or ["chromium"]
    sites = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--site=")]
    if len(args) != 1 or len(chosen) != 1 or chosen[0] not in page_driver.DRIVERS or len(sites) > 1:
        print(__doc__)
        return 2
    build = args[0]
    program, driver = page_driver.DRIVERS[chosen[0]]
    web = sites[0] if sites else page_driver.site_folder(build)
    if not all(os.path.exists(os.path.join(web, f)) for f in ("index.html", "regiscan.js", "regiscan.wasm")):
        needs.missing("the web page was not built in %s (emcc missing?)" % web)
    needs.tool(program, program)

    failures = []
    check_files(build, web, failures)
    server = serve(web)
    work = tempfile.mkdtemp(prefix="regiscan-web-test-")
    browser = driver(os.path.join(work, "profile"))
    cases = [
        ("passes", lambda: check_passes(browser, server, build, work, failures)),
        ("final screen", lambda: check_final_screen(browser, server, failures)),
        # At its own pace the page hands the sound renderer's samples to Web Audio, before a click
        # as after one: they are the headless run's WAV, sample for sample.
        ("sound", lambda: check_sound(browser, server, build, work, failures)),
        ("silent", lambda: check_silent_makes_no_audio(browser, server, failures)),
        ("no sound", lambda: check_no_sound(browser, server, failures)),
        ("tap", lambda: check_tap(browser, server, failures)),
        ("viewports", lambda: check_viewports(browser, server, failures)),
        ("address", lambda: check_address(browser, server, build, failures)),
        ("keyboard", lambda: check_keyboard(browser, server, failures)),
        ("key while loading", lambda: check_key_while_loading(browser, server, failures)),
        ("fullscreen", lambda: check_fullscreen(browser, server, failures)),
        ("hidden", lambda: check_hidden(browser, server, failures)),
        ("pace", lambda: check_pace(browser, server, failures)),
        ("requests", lambda: check_requests(server, failures)),
        ("file address", lambda: check_file_address(browser, web, failures)),
    ]
    try:
        for name, case in cases:
            start = time.monotonic()
            try:
                case()
            except Exception as error:  # one case stuck or broken: the others still run
                failures.append("%s: %s: %s" % (name, type(error).__name__, error))
            failures.extend("%s: the page reported: %s" % (name, e) for e in browser.page_errors)
            browser.page_errors.clear()
            print("  (%s: %.1f s)" % (name, time.monotonic() - start))
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
