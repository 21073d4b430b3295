#pragma once
// Runs regiscan for a command line: chooses the face, opens the outputs, plays the show.

#include <string>
#include <vector>

namespace regiscan {

// The whole program for the words after its name; returns the exit code.
int runProgram(const std::vector<std::string>& words);
// Ends the process with `exitCode`. Where a sound device's thread was left stuck in a write, the
// C library's own end (which flushes every open stream, the device's among them) is skipped.
[[noreturn]] void endProgram(int exitCode);

}  // namespace regiscan
