"""What the test drivers need of the machine, and what becomes of a test when it is missing: on a
developer's machine it is skipped (exit 77, the reason on standard output); under CI=true, where
scripts/install-deps has installed every tool the tests use, it fails (exit 1)."""

import os
import shutil
import sys

SKIP = 77


def on_ci():
    return os.environ.get("CI") == "true"


def missing(reason):
    """Ends the test for want of `reason`'s tool or build: skipped, or failed under CI=true."""
    if on_ci():
        print("FAILED: %s (CI=true, where scripts/install-deps installs what the tests need)" % reason)
        sys.exit(1)
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def tool(name, package):
    """Ends the test as missing() unless the command `name` (of Debian package `package`) is found."""
    if not shutil.which(name):
        missing("%s is not installed (Debian package %s)" % (name, package))
