"""Every place that shows the release says the version of project(... VERSION) and the date of
NEWS.md's newest heading: `regiscan --version` and `regiscan-jan --version`, both manual pages'
.TH lines, debian/changelog's top entry, the AppStream metadata's releases (every heading of
NEWS.md, newest first), and the Windows screen saver's version block and manifest.

Usage: release_test.py SOURCE_DIR BUILD_DIR SCR_DIR   (exit 77: regiscan.scr is not in SCR_DIR, the
       rest checked; under CI=true that fails instead)
"""

import email.utils
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "platform", "windows"))
import needs  # noqa: E402
from wine_driver import PeFile  # noqa: E402

LICENCE_LINE = "Copyright the regiscan maintainers. MIT licence."
METAINFO = "example.c_seed_3cf7021b.regiscan.metainfo.xml"

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def news_releases(source):
    """NEWS.md's releases, newest first, as (version, date)."""
    return re.findall(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)$", text(os.path.join(source, "NEWS.md")), re.M)


def version_block(image):
    """The strings and the fixed file and product versions of regiscan.scr's version resource."""
    data = image.resource(16, 1)

    def node(at):
        """One node of the tree: its key, its value (text or bytes) and its children."""
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end = at + length
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        if kind == 1:  # text: its length in characters, with the ending NUL
            value = data[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            value_end = value_at + 2 * value_length
        else:
            value = data[value_at:value_at + value_length]
            value_end = value_at + value_length
        children, child = [], (value_end + 3) & ~3
        while child < end:
            children.append(node(child))
            child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
        return key, value, children

    key, fixed, children = node(0)
    expect(key == "VS_VERSION_INFO", "the version resource is %r" % key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    expect(signature == 0xFEEF04BD, "the version resource has no fixed file information")

    def dotted(ms, ls):
        return "%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16) + ("" if ls & 0xFFFF == 0 else ".%d" % (ls & 0xFFFF))

    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, entries in tables:
                strings.update({name: value for name, value, _ in entries})
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), strings


def main():
    source, build, scr_dir = sys.argv[1:4]
    project = re.search(r"^project\(regiscan VERSION (\S+)", text(os.path.join(source, "CMakeLists.txt")), re.M)
    releases = news_releases(source)
    if not project or not releases:
        print("FAILED: no project(regiscan VERSION ...) in CMakeLists.txt or no release heading in NEWS.md")
        return 1
    version, (newest, date) = project.group(1), releases[0]
    print("project version %s; NEWS.md's newest release %s of %s" % (version, newest, date))
    expect(newest == version, "NEWS.md's newest release is %s, the project's version %s" % (newest, version))

    for program in ("regiscan", "regiscan-jan"):
        said = subprocess.run([os.path.join(build, program), "--version"], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        expect(said.returncode == 0 and said.stdout == "%s %s\n%s\n" % (program, version, LICENCE_LINE),
               "%s --version said %r (exit %d)" % (program, said.stdout, said.returncode))

    for page in ("regiscan.6", "regiscan-jan.1"):
        th = text(os.path.join(build, "docs", page)).split("\n", 1)[0]
        fields = re.findall(r'"([^"]*)"|(\S+)', th)
        fields = [quoted or bare for quoted, bare in fields]
        expect(fields[:1] == [".TH"] and fields[3:5] == [date, "regiscan " + version],
               "%s's first line is %r" % (page, th))

    changelog = text(os.path.join(source, "debian", "changelog"))
    top = re.match(r"regiscan \(([^)]+)\)", changelog)
    signed = re.search(r"^ -- .*>  (.+)$", changelog, re.M)
    expect(top and top.group(1) == version, "debian/changelog's top entry is %r" % (top and top.group(1)))
    expect(signed and email.utils.parsedate_to_datetime(signed.group(1)).date().isoformat() == date,
           "debian/changelog's top entry is dated %r" % (signed and signed.group(1)))

    metainfo = ElementTree.parse(os.path.join(build, "docs", METAINFO)).getroot()
    listed = [(r.get("version"), r.get("date")) for r in metainfo.iter("release")]
    expect(listed == releases, "the metadata's releases are %s, NEWS.md's %s" % (listed, releases))
    expect(metainfo.findtext("project_license") == "MIT",
           "the metadata's project_license is %r" % metainfo.findtext("project_license"))

    scr = os.path.join(scr_dir, "regiscan.scr")
    if os.path.exists(scr):
        with open(scr, "rb") as f:
            image = PeFile(f.read())
        file_version, product_version, strings = version_block(image)
        print("regiscan.scr: %s" % strings)
        expect(file_version == version and product_version == version,
               "regiscan.scr's fixed versions are %s and %s" % (file_version, product_version))
        for name, wanted in [("FileVersion", version), ("ProductVersion", version),
                             ("LegalCopyright", LICENCE_LINE), ("CompanyName", "the regiscan maintainers"),
                             ("Comments", "Released " + date)]:
            expect(strings.get(name) == wanted, "regiscan.scr's %s is %r" % (name, strings.get(name)))
        identity = re.search(r'<assemblyIdentity [^>]*version="([^"]*)"', image.resource(24, 1).decode())
        expect(identity and identity.group(1) == version + ".0",
               "regiscan.scr's manifest names the version %r" % (identity and identity.group(1)))

    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        return 1
    if not os.path.exists(scr):
        needs.missing("no regiscan.scr in %s (scripts/build-windows %s)" % (scr_dir, scr_dir))
    print("every place says %s of %s" % (version, date))
    return 0


if __name__ == "__main__":
    sys.exit(main())
