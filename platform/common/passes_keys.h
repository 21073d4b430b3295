#pragma once
// The keyboard of a run with --passes.

#include <optional>

#include "services/keys.h"

namespace regiscan {

// Reports a key at the last key poll of pass N: armed when that pass is on view.
class PassesKeys : public KeySource {
 public:
  // Quiet until its pass is on view, so the machine does not ask it at every poll before.
  explicit PassesKeys(long long passes) : passes_(passes) { setQuiet(true); }
  std::optional<KeyResult> poll() override {
    if (!armed_) return KeyResult{};
    armed_ = false;
    setQuiet(true);
    return KeyResult{" "};
  }
  void passShown(long long pass) {
    if (pass == passes_) {
      armed_ = true;
      setQuiet(false);
    }
  }

 private:
  long long passes_;
  bool armed_ = false;
};

}  // namespace regiscan
