#pragma once
// The outside programs a test runs, and what becomes of a test when one is missing: on a
// developer's machine it is skipped, saying which; under CI=true, where scripts/install-deps has
// installed every one of them, it fails, so that no check goes unrun unseen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/shell_output.h"
#include "tests/support/tools.h"

namespace regiscan::testing {

// Whether `name` is a command the shell finds.
inline bool haveTool(const std::string& name) {
  return std::system(("command -v " + shellQuoted(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// What a failure for a missing tool adds to its reason.
inline constexpr const char* kOnCi = " (CI=true, where scripts/install-deps installs what the tests need)";

// Whether the tests run on CI, which is told by CI=true.
inline bool onCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Whether a check that needs `tool`, within a test that goes on without it, can be made: on a
// developer's machine a missing tool leaves the check out, under CI=true it is a failure.
inline bool canCheckWith(const std::string& tool) {
  if (haveTool(tool)) return true;
  if (onCi()) ADD_FAILURE() << tool << " is not installed" << kOnCi;
  return false;
}

}  // namespace regiscan::testing

// Ends the test (or its SetUp) at once unless `present` holds: skipped with `why` (a stream, as
// after GTEST_SKIP()) on a developer's machine, failed under CI=true. For what scripts/install-deps
// installs; a test that cannot run for another reason (no root) skips with GTEST_SKIP.
#define REGISCAN_NEED(present, why)                    \
  if (present) {                                       \
  } else if (::regiscan::testing::onCi())              \
    GTEST_FAIL() << why << ::regiscan::testing::kOnCi; \
  else                                                 \
    GTEST_SKIP() << why

// Ends the test unless the command `tool` is installed, as REGISCAN_NEED.
#define REGISCAN_NEED_TOOL(tool) \
  REGISCAN_NEED(::regiscan::testing::haveTool(tool), (tool) << " is not installed")
