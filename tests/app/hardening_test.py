"""The programs are built hardened: hardening-check passes regiscan and regiscan-jan (PIE, stack
protector, fortified libc calls, read-only relocations, immediate binding), and regiscan.scr, read
with objdump -p, keeps its relocations and the marks for ASLR, high-entropy ASLR and no-execute,
and carries the time stamp 0 rather than the time it was built.

Usage: hardening_test.py BUILD_DIR SCR_DIR [--nofortify]   (--nofortify for a build that has no
       fortified calls: one without optimisation or with the sanitizers; exit 77: a tool or
       regiscan.scr is missing, the rest checked; under CI=true that fails instead)
"""

import calendar
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import needs  # noqa: E402

OBJDUMP = "x86_64-w64-mingw32-objdump"
# IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, _DYNAMIC_BASE and _NX_COMPAT.
DLL_MARKS = {0x0020: "HIGH_ENTROPY_VA", 0x0040: "DYNAMIC_BASE", 0x0100: "NX_COMPAT"}
RELOCATIONS_STRIPPED = 0x0001


def check_elf(build, nofortify):
    """Whether hardening-check passes both programs; it prints what it found."""
    # Control-flow protection and stack-clash probes are not among the flags the programs get.
    command = ["hardening-check", "--nocfprotection"] + (["--nofortify"] if nofortify else [])
    command += [os.path.join(build, "regiscan"), os.path.join(build, "regiscan-jan")]
    said = subprocess.run(command, capture_output=True, text=True, timeout=120)
    print(said.stdout + said.stderr, end="")
    if said.returncode != 0:
        print("FAILED: hardening-check found the programs unhardened (exit %d)" % said.returncode)
    return said.returncode == 0


def check_scr(scr):
    """The failures objdump -p shows in regiscan.scr's headers."""
    said = subprocess.run([OBJDUMP, "-p", scr], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, TZ="UTC", LC_ALL="C"))
    if said.returncode != 0:
        return ["%s -p failed: %s" % (OBJDUMP, said.stderr.strip())]
    fields = dict(re.findall(r"^(Time/Date|DllCharacteristics|Characteristics)\s+(.+)$", said.stdout, re.M))
    print("regiscan.scr: %s" % fields)
    failures = []
    if len(fields) != 3:
        return ["objdump -p shows no %s" % ", ".join({"Time/Date", "DllCharacteristics", "Characteristics"} - set(fields))]
    marks = int(fields["DllCharacteristics"].split()[0], 16)
    for bit, name in DLL_MARKS.items():
        if not marks & bit:
            failures.append("regiscan.scr is not marked %s" % name)
    if int(fields["Characteristics"].split()[0], 16) & RELOCATIONS_STRIPPED:
        failures.append("regiscan.scr has no relocations: it cannot be moved, whatever DYNAMIC_BASE says")
    stamp = calendar.timegm(time.strptime(fields["Time/Date"].strip(), "%a %b %d %H:%M:%S %Y"))
    if stamp != 0:
        failures.append("regiscan.scr's time stamp is %s, not 0" % fields["Time/Date"].strip())
    return failures


def main():
    build, scr_dir = sys.argv[1:3]
    nofortify = "--nofortify" in sys.argv[3:]
    needs.tool("hardening-check", "devscripts")
    ok = check_elf(build, nofortify)
    scr = os.path.join(scr_dir, "regiscan.scr")
    missing = None
    if not os.path.exists(scr):
        missing = "no regiscan.scr in %s (scripts/build-windows %s)" % (scr_dir, scr_dir)
    elif not shutil.which(OBJDUMP):
        missing = "%s is not installed (Debian package binutils-mingw-w64-x86-64)" % OBJDUMP
    else:
        for failure in check_scr(scr):
            print("FAILED: " + failure)
            ok = False
    if not ok:
        return 1
    if missing:
        needs.missing(missing)
    return 0


if __name__ == "__main__":
    sys.exit(main())
