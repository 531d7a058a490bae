// Scratch folders and environment variables for tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace plat::testing {

// A fresh folder below /tmp, removed with everything in it at the end.
class TestFolder {
 public:
  TestFolder() {
    char pattern[] = "/tmp/varnel-test-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TestFolder() { std::filesystem::remove_all(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Where a failing test leaves what it made, for a look: the suite's build
// folder (where CTest runs it), from whatever folder the suite was started;
// the temporary folder for a program built outside the suites.
inline std::string KeptOutputFolder() {
#ifdef VARNEL_TEST_BUILD_FOLDER
  return VARNEL_TEST_BUILD_FOLDER;
#else
  return std::filesystem::temp_directory_path().string();
#endif
}

// Sets an environment variable (or removes it, given nullopt) and restores it at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace plat::testing
