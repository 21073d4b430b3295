#pragma once
// What the program asks of its standard input, output and error before it chooses a face.

namespace regiscan {

// The descriptor of standard input.
inline constexpr int kStandardInput = 0;

// A closed standard input, output or error would be taken by the first file the program opens: its
// keys read from that file, or what is meant for standard output landing in it. Each closed one is
// held by /dev/null opened for reading (so that writing to it fails as writing to a closed one
// does, and reading it is the end of input at once).
void holdClosedStandardStreams();

// What standard input is, for where the keys come from.
enum class InputKind {
  terminal,    // someone types there
  pipeOrFile,  // redirected input
  other,       // /dev/null, a closed descriptor, another device: nobody types there
};
InputKind standardInputKind();

// Whether standard output is a terminal.
bool standardOutputIsTerminal();

}  // namespace regiscan
