#pragma once
// Runs regiscan for a command line: chooses the face, opens the outputs, plays the show.

#include <string>
#include <vector>

namespace regiscan {

// The whole program for the words after its name; returns the exit code.
int runProgram(const std::vector<std::string>& words);

}  // namespace regiscan
