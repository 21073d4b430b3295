#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "services/program_end.h"

namespace {

// Where memory runs out before the program can even throw (the C++ library's reserve for
// exceptions could not be had), it ends the program through std::terminate: said in one line and
// exit status 2 then, as any other lack of memory. Any other way there stays the crash it is.
[[noreturn]] void onTerminate() {
  bool outOfMemory = false;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  } else if (void* probe = std::malloc(1 << 16)) {
    std::free(probe);
  } else {
    outOfMemory = true;
  }
  if (!outOfMemory) std::abort();
  static constexpr char kMessage[] = "regiscan: out of memory\n";
  ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)written;
  std::_Exit(regiscan::exitcode::kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(onTerminate);
  std::vector<std::string> words(argv + 1, argv + argc);
  regiscan::endProgram(regiscan::runProgram(words));
}
