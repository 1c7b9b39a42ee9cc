// An environment variable set (or unset) for the life of the object, and
// put back as it was at the end.
#pragma once

#include <optional>
#include <string>

namespace quillon::test {

class ScopedEnv {
 public:
  // value: the new value; nullopt unsets the variable.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets name to its value now with more appended (ASAN_OPTIONS and the
  // like: "...:detect_leaks=0").
  static ScopedEnv Appended(std::string name, const std::string& more);

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace quillon::test
