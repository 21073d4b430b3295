#pragma once
// Standard error sent nowhere for a while: the sound libraries tried on the way to a device
// complain there about every one that is missing, which is not the user's business.

namespace regiscan {

// Standard error goes to /dev/null while the object lives, and back where it went after.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;  // the descriptor standard error was, kept aside; negative when none
};

}  // namespace regiscan
