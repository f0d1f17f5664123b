// SHA-256 against the published test vectors and against sha256sum.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image/sha256.h"
#include "tests/test_util.h"

namespace qm {
namespace {

// The view borrows the string's storage, so the string must outlive it. A temporary from substr()
// lasts until the end of the full expression, which covers the call.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The last message is a million characters long, so a failure shows only the first 20.
    SCOPED_TRACE(c.message.substr(0, 20));
    EXPECT_EQ(Sha256Hex(Bytes(c.message)), c.digest);
  }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string message(300, '\0');
  std::mt19937 rng(11);
  for (auto& ch : message) ch = static_cast<char>(rng());
  Sha256 at_once;
  at_once.Update(Bytes(message));
  const Sha256Digest whole = at_once.Finish();
  // Cuts 0 and 300 make one piece empty; 63, 64 and 65 end the first piece one byte short of a
  // 64-byte block, exactly at its end and one byte past it.
  for (std::size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u, 300u}) {
    SCOPED_TRACE(cut);
    Sha256 sha;
    sha.Update(Bytes(message.substr(0, cut)));
    sha.Update(Bytes(message.substr(cut)));
    EXPECT_EQ(sha.Finish(), whole);
  }
}

#ifndef _WIN32
TEST(Sha256, AgreesWithSha256sum) {
  test::TempDir dir;
  // An empty file, one full block whose padding needs a second, and 65549 bytes, which is 1024
  // blocks and 13 bytes.
  for (std::size_t size : {0u, 64u, 65536u + 13u}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    std::mt19937 rng(static_cast<unsigned>(size));
    for (auto& ch : bytes) ch = static_cast<char>(rng());
    const std::string path = dir.Write("f.bin", bytes);
    std::string out;
    ASSERT_EQ(test::RunCommand("sha256sum " + path, &out), 0);
    // sha256sum prints the 64 hex digits ahead of the file name, and only those are compared.
    EXPECT_EQ(out.substr(0, 64), Sha256Hex(Bytes(bytes)));
  }
}
#endif

}  // namespace
}  // namespace qm
