// The ledger's files belong to the user who runs the program: the default folder is this
// user's own and closed to others, no ledger file is opened through a link or when another user
// owns it or may write it, and only the default place or `ledger init` makes a new ledger.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "feedback/ledger_texts.h"
#include "ledger/open_ledger.h"
#include "tests/test_util.h"

namespace qm::ledger {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;
using test::TempDir;

// The user and group that files are handed to so that they belong to someone else. Two cases below
// expect the number itself in the refusal, "(uid 65534)", so those strings change with it.
constexpr uid_t kNobody = 65534;

// One way to leave files behind and the outcome that OpenLedger must report for it. The test loop
// passes the location from `prepare` to OpenLedger with `missing`, then compares `status` and
// looks for `detail` in the outcome's text.
struct Case {
  const char* name;
  bool root_only;  // needs another user's files (made with chown)
  // Prepares `dir` (data/ is XDG_DATA_HOME) and returns the location to open ("" the default).
  std::function<std::string(const fs::path& dir)> prepare;
  IfMissing missing;
  Status status;
  std::string detail;  // a part of the outcome's detail
};

// The default ledger's folder, made as another user or a careless one would leave it.
fs::path DataFolder(const fs::path& dir, fs::perms perms) {
  const fs::path folder = dir / "data" / "qm5786";
  fs::create_directories(folder);
  // create_directories makes the folder with a mode cut down by the umask; this sets the exact
  // bits, so a case gets the same folder under any umask.
  fs::permissions(folder, perms);
  return folder;
}

TEST(LedgerFiles, OnlyThisUsersOwnFilesAreOpened) {
  // A refusal with IfMissing::Create shows that leave to make a ledger does not lift the checks.
  // The first case succeeds with IfMissing::Refuse because the default place needs no such leave.
  const Case cases[] = {
      {"the default place is made, closed to others", false, [](const fs::path&) { return ""; },
       IfMissing::Refuse, Status::Ok, ""},
      {"a default folder open to others", false,
       [](const fs::path& dir) {
         // Mode 0755: others may list the folder but not write in it, and that alone is refused.
         DataFolder(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
         return "";
       },
       IfMissing::Refuse, Status::CannotOpen, "open to others; chmod 700 closes it"},
      {"a default folder that is a link", false,
       [](const fs::path& dir) {
         fs::create_directories(dir / "elsewhere");
         // The folder behind the link is this user's and has mode 0700, so the link is the only
         // thing left to refuse.
         fs::permissions(dir / "elsewhere", fs::perms::owner_all);
         test::MakeLink(dir / "elsewhere", dir / "data" / "qm5786");
         return "";
       },
       IfMissing::Refuse, Status::CannotOpen, "a symbolic link"},
      {"a default ledger that is a link", false,
       [](const fs::path& dir) {
         DataFolder(dir, fs::perms::owner_all);
         test::MakeLink(dir / "target.sqlite", dir / "data" / "qm5786" / "ledger.sqlite");
         return "";
       },
       IfMissing::Refuse, Status::CannotOpen, "a symbolic link"},
      {"a named ledger that is a link to a ledger", false,
       [](const fs::path& dir) {
         const std::string real = (dir / "real.sqlite").string();
         EXPECT_TRUE(OpenLedger(real).ok());
         test::MakeLink(real, dir / "link.sqlite");
         return (dir / "link.sqlite").string();
       },
       IfMissing::Create, Status::CannotOpen, "a symbolic link"},
      {"a named ledger writable by others", false,
       [](const fs::path& dir) {
         const std::string file = (dir / "open.sqlite").string();
         EXPECT_TRUE(OpenLedger(file).ok());
         // `add` keeps the mode the ledger was made with and sets the 0002 bit; without it the
         // file would be left with that bit alone.
         fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
         return file;
       },
       IfMissing::Refuse, Status::CannotOpen, "writable by others"},
      {"a named ledger that is a folder", false,
       [](const fs::path& dir) {
         fs::create_directories(dir / "folder.sqlite");
         return (dir / "folder.sqlite").string();
       },
       IfMissing::Refuse, Status::CannotOpen, "not a file"},
      {"a named ledger that is not there: refused", false,
       [](const fs::path& dir) { return (dir / "new.sqlite").string(); }, IfMissing::Refuse,
       Status::NoLedger, "new.sqlite"},
      {"a named ledger that is not there: made by init", false,
       [](const fs::path& dir) { return (dir / "new.sqlite").string(); }, IfMissing::Create,
       Status::Ok, ""},
      {"a named ledger's link to nowhere is not followed to make one", false,
       [](const fs::path& dir) {
         // MakeLink takes the target first, then the link: new.sqlite points to a file that does
         // not exist, which a plain open with O_CREAT would make.
         test::MakeLink(dir / "made-through-link.sqlite", dir / "new.sqlite");
         return (dir / "new.sqlite").string();
       },
       IfMissing::Create, Status::CannotOpen, "a symbolic link"},
      {"another user's ledger file", true,
       [](const fs::path& dir) {
         const std::string file = (dir / "theirs.sqlite").string();
         EXPECT_TRUE(OpenLedger(file).ok());
         // Root can open this file whoever owns it, so only a check of the owner can refuse it.
         EXPECT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
         return file;
       },
       IfMissing::Refuse, Status::CannotOpen, "owned by another user (uid 65534)"},
      {"another user's default folder, closed", true,
       [](const fs::path& dir) {
         const fs::path folder = DataFolder(dir, fs::perms::owner_all);
         EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
         return "";
       },
       IfMissing::Refuse, Status::CannotOpen, "owned by another user (uid 65534)"},
      {"a folder open to others with another user's planted link", true,
       [](const fs::path& dir) {
         // Mode 0777 on a folder that this user still owns. The expected words are about the
         // folder and not the link in it, so the folder has to be judged before the file.
         const fs::path folder = DataFolder(dir, fs::perms::all);
         const fs::path link = folder / "ledger.sqlite";
         test::MakeLink(dir / "target.sqlite", link);
         // lchown changes the link itself; chown would follow it to target.sqlite, which does not
         // exist, and fail.
         EXPECT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
         return "";
       },
       IfMissing::Refuse, Status::CannotOpen, "open to others"},
      {"another user's planted link named as the ledger", true,
       [](const fs::path& dir) {
         const fs::path link = dir / "planted.sqlite";
         test::MakeLink(dir / "target.sqlite", link);
         EXPECT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
         return link.string();
       },
       IfMissing::Create, Status::CannotOpen, "a symbolic link"},
  };
  for (const Case& c : cases) {
    // Giving a file to another user needs root. A case passed over here leaves no mark in the
    // test's result.
    if (c.root_only && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedVariable data_home("XDG_DATA_HOME", (dir.path() / "data").string());
    const std::string location = c.prepare(dir.path());
    const LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(location, c.missing);
    EXPECT_EQ(opened.status, c.status) << RefusalText(opened);
    // An empty `detail` is found at position 0, so the cases that expect Ok accept whatever text
    // comes here.
    EXPECT_NE(DetailText(opened.detail).find(c.detail), std::string::npos)
        << DetailText(opened.detail);
    // No link was followed to make a file where it points.
    EXPECT_FALSE(fs::exists(dir.path() / "target.sqlite"));
    EXPECT_FALSE(fs::exists(dir.path() / "made-through-link.sqlite"));
    if (opened.ok() && location.empty()) {
      struct stat folder {};
      ASSERT_EQ(::stat((dir.path() / "data" / "qm5786").c_str(), &folder), 0);
      // The mask drops the file type bits: a closed folder's st_mode of 040700 becomes 0700.
      EXPECT_EQ(folder.st_mode & 0777, 0700u);
    }
  }
}

// The operator's words for a ledger that is not there.
TEST(LedgerFiles, ALedgerThatIsNotThereSaysHowToMakeOne) {
  TempDir dir;
  const std::string path = (dir.path() / "line.sqlite").string();
  const LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(path, IfMissing::Refuse);
  EXPECT_EQ(OpenRefusalText(opened, path), "no ledger at " + path + "; ledger init makes one");
  // A refused open must not leave an empty file, which a later open would find where no ledger was
  // made.
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace qm::ledger
