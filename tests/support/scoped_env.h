#pragma once

#include <optional>
#include <string>

namespace pelcor::test {

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object, then puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The variable that names the device of serial line COM<n>: "PELCOR_COM<n>".
std::string ComLineVariable(int comNumber);

}  // namespace pelcor::test
