/*
 * Points standard error at /dev/null, keeping a duplicate of the old descriptor to restore.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/common/quiet_stderr.h"

namespace regiscan {

QuietStandardError::QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Without a saved duplicate nothing is redirected, since it could not be undone.
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace regiscan
