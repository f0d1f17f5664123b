/*
 * Gives the tests throw-away folders, whole-file reads and writes, links and repeatable byte
 * strings. A file that cannot be opened reads as empty, which lets AwaitFileSize poll for one that
 * does not exist yet.
 */
#include "tests/test_util.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace qm::test {

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("qmtest-" + std::to_string(rd()));
    // False means the name is already taken, so another number is drawn; other failures throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteLine(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

void MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(target, link);
}

std::string AwaitFileSize(const std::string& path, std::size_t size) {
  for (int i = 0; i < 250; ++i) {
    std::string bytes = ReadFile(path);
    if (bytes.size() == size) return bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadFile(path);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Keeps the low byte of each draw; the standard fixes mt19937's sequence, so a seed gives the
  // same bytes everywhere.
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace qm::test
