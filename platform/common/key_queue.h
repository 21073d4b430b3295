#pragma once
// Keys a host takes from its events, waiting for the machine's key polls.

#include <cstddef>
#include <deque>
#include <optional>

#include "services/keys.h"

namespace regiscan {

// The keys come in order; one beyond kMostWaiting is dropped: nobody types ahead of a screen saver.
class KeyQueue : public KeySource {
 public:
  static constexpr std::size_t kMostWaiting = 16;
  std::optional<KeyResult> poll() override {
    if (keys_.empty()) return KeyResult{};
    KeyResult key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  void push(KeyResult key) {
    if (!key.empty() && keys_.size() < kMostWaiting) keys_.push_back(std::move(key));
  }
  bool empty() const { return keys_.empty(); }
  void clear() { keys_.clear(); }

 private:
  std::deque<KeyResult> keys_;
};

}  // namespace regiscan
