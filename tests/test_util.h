// Small helpers shared by the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// A fresh folder under the system temp folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);

// Writes the text and a line break to the file, making its folders; for fake system trees.
void WriteLine(const std::filesystem::path& file, const std::string& text);

// Makes a symbolic link to the target, and the link's folders.
void MakeLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Waits (up to 5 s) until the file has the size, for a file another program writes as it
// finishes (the virtual device's dumps); returns what it holds then.
std::string AwaitFileSize(const std::string& path, std::size_t size);

// n pseudo-random bytes from the seed.
std::string RandomBytes(std::size_t n, unsigned seed);

// Runs a shell command; returns its exit status (or -1) and its standard output.
int RunCommand(const std::string& command, std::string* out = nullptr);

}  // namespace qm::test

namespace qm::test {

// Sets an environment variable (nullopt: removes it) for the object's life, then puts back
// what was there before.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// The environment for a program a test starts: this one's, with XDG_DATA_HOME and
// XDG_CONFIG_HOME set to fresh empty folders and QM5786_LEDGER removed, so that the program's
// default MAC ledger is a fresh one of the test's and neither the user's ledger nor their
// settings ever reach it. `extra` ("NAME=value") is set on top. Tests that keep a ledger across
// runs name it with --ledger.
class TestEnvironment {
 public:
  // data_home: a station's data folder that outlives one program (its spool), instead of a
  // fresh one.
  explicit TestEnvironment(const std::filesystem::path& data_home = {},
                           const std::vector<std::string>& extra = {});
  char** get() { return pointers_.data(); }
  const std::filesystem::path& data_home() const { return data_home_.path(); }

 private:
  TempDir data_home_;
  TempDir config_home_;
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// A program started with its standard input from /dev/null and its standard error (and
// output) written to files; its default MAC ledger is a fresh one (TestEnvironment, with
// `environment` on top).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& out_path,
        const std::string& err_path, const std::vector<std::string>& environment = {});
  ~Child();
  // Waits (up to timeout_ms) and returns the exit status; -1 on a signal or time-out.
  int Wait(int timeout_ms = 120000);
  void Signal(int sig);

 private:
  TestEnvironment environment_;
  int pid_ = -1;
};

}  // namespace qm::test
