// The engine's turn-taking over a store that answers from a script: which failures a write
// takes its turn again after, and which operations run once more on a new connection. Every
// back end's store reports its failures in these terms, so the policy holds for each of them.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ledger/ledger_engine.h"
#include "ledger/ledger_store.h"

namespace qm::ledger {
namespace {

// One answer of the scripted store: the rows, or a failure of this kind.
struct Answer {
  // An answer may hold rows and a failure together. Each gives the rows first and then fails; Run
  // looks at the failure first and gives no rows.
  std::vector<std::vector<Value>> rows;
  Status failure = Status::Ok;
  Contention contention = Contention::None;
};

// Without a contention the failure is one that a write must not take its turn again for.
Answer Fails(Status status, Contention contention = Contention::None) {
  return Answer{{}, status, contention};
}

// The range's row of a ledger without a range.
Answer NoRangeYet() {
  // One row with two nulls, not an empty result. A claim that gets this far ends with NoRange,
  // which shows that its new turn was answered.
  return Answer{{{Value{}, Value{}}}, Status::Ok, Contention::None};
}

// The cells stand in the column order in which an entry is read, so the order matters as much as
// the values. The suffix is a number: 0x010203 stands for the bytes 1, 2, 3.
Answer OneEntry(std::int64_t suffix) {
  return Answer{{{suffix, std::string("used"), std::int64_t{1}, std::string("p"), std::string("h"),
                  std::string("u"), std::string("s"), std::string("e"), std::string("ok")}},
                Status::Ok,
                Contention::None};
}

// Answers each statement from its script in turn, then with no rows; a listing's script gives
// its rows and then its failure.
class ScriptedStore final : public LedgerStore {
 public:
  // Kept outside the store because the ledger takes the store over; the test can still read the
  // counts afterwards. It must outlive the store, which holds a reference to it.
  struct Log {
    std::map<Sql, int> runs;
    int reconnects = 0;
    int commits = 0;
  };
  ScriptedStore(std::map<Sql, std::deque<Answer>> script, Log& log)
      : script_(std::move(script)), log_(log) {}

  // Beginning and committing succeed, so a failure can come only from a scripted statement.
  bool Begin() override { return true; }
  bool Commit() override {
    ++log_.commits;
    return true;
  }
  void Rollback() override {}

  std::unique_ptr<Rows> Run(const Query& query, const Params&) override {
    // Counted before the answer is looked at, so failed runs count as well.
    ++log_.runs[query.sql];
    const Answer answer = Next(query.sql);
    if (answer.failure != Status::Ok) {
      // Kept because a null result says only that the run failed; Failed() and LastContention()
      // give the reason from here.
      failed_ = answer;
      return nullptr;
    }
    auto rows = std::make_unique<HeldRows>();
    for (const std::vector<Value>& row : answer.rows) Add(*rows, row);
    return rows;
  }
  // Hands over each row as a set of one, at index 0. A visitor that returns false ends the listing
  // as a success, and the scripted failure after the rows is then not reached.
  bool Each(const Query& query, const Params&, const EachRow& each) override {
    ++log_.runs[query.sql];
    const Answer answer = Next(query.sql);
    for (const std::vector<Value>& row : answer.rows) {
      HeldRows one;
      Add(one, row);
      if (!each(one, 0)) return true;
    }
    failed_ = answer;
    return answer.failure == Status::Ok;
  }
  bool Execute(std::string_view) override { return true; }
  std::vector<std::string> Statements(SchemaStep, std::int64_t) override { return {}; }
  Failure Failed() const override { return {failed_.failure, Why{}, std::nullopt}; }
  Contention LastContention() const override { return failed_.contention; }
  // Reconnecting succeeds but does not rewind the script: the repeated statement gets the next
  // answer.
  bool Reconnect() override {
    ++log_.reconnects;
    return true;
  }

 private:
  // Uses up one answer per run. A statement without a script, or past its end, gets the default
  // answer: success with no rows.
  Answer Next(Sql sql) {
    std::deque<Answer>& answers = script_[sql];
    if (answers.empty()) return {};
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // An empty Value becomes a null cell; numbers and texts keep their type.
  static void Add(HeldRows& rows, const std::vector<Value>& row) {
    rows.StartRow(static_cast<int>(row.size()));
    for (const Value& cell : row) {
      if (const auto* number = std::get_if<std::int64_t>(&cell))
        rows.Add(*number);
      else if (const auto* text = std::get_if<std::string>(&cell))
        rows.Add(*text);
      else
        rows.AddNull();
    }
  }

  std::map<Sql, std::deque<Answer>> script_;
  Log& log_;
  Answer failed_;
};

// The script, the operation to run on it, and what must come of it: the status, how often one
// statement ran, and how often the store was connected again.
struct TurnCase {
  const char* name;
  std::map<Sql, std::deque<Answer>> script;
  // Runs the operation; its status.
  Status (*operation)(Ledger& ledger);
  Status status;
  Sql counted;  // the statement whose runs are counted
  int runs;
  int reconnects;
};

Status Claim(Ledger& ledger) {
  return ledger.ReserveNext(JobInfo{"p", "h", "u"}).status;
}
// The suffix 1, 2, 3 must match the entry 0x010203 in the script of the case whose end succeeds.
Status EndOfJob(Ledger& ledger) {
  return ledger.Finish(Reservation{MacSuffix{{1, 2, 3}}, 7}, JobEnd::Succeeded, "done").status;
}
Status Counts(Ledger& ledger) {
  return ledger.GetStats().status;
}

TEST(LedgerEngine, AWriteTakesItsTurnAgainOnlyWhereThePolicySays) {
  // Most scripts hold a further answer behind the failure, so a retry the policy forbids would
  // show: the held lock at a job's end would run twice instead of once, and a second reconnect
  // would reach the third Stats answer.
  const TurnCase cases[] = {
      {"a claim that lost its turn claims again",
       {{Sql::RangeForWrite, {Fails(Status::StorageError, Contention::TurnLost), NoRangeYet()}}},
       Claim,
       Status::NoRange,
       Sql::RangeForWrite,
       2,
       0},
      {"a claim that met a lock held past its time-out waits again",
       {{Sql::RangeForWrite,
         {Fails(Status::StorageError, Contention::LockTimedOut), NoRangeYet()}}},
       Claim,
       Status::NoRange,
       Sql::RangeForWrite,
       2,
       0},
      {"a job's end that met a held lock fails at once, for the spool",
       {{Sql::RangeForWrite,
         {Fails(Status::StorageError, Contention::LockTimedOut), NoRangeYet()}}},
       EndOfJob,
       Status::StorageError,
       Sql::RangeForWrite,
       1,
       0},
      {"a job's end that lost its turn ends again",
       {{Sql::RangeForWrite, {Fails(Status::StorageError, Contention::TurnLost), NoRangeYet()}},
        {Sql::MacJobKnown, {Answer{{{std::int64_t{1}}}, Status::Ok, Contention::None}}},
        {Sql::Entry, {OneEntry(0x010203)}}},
       EndOfJob,
       Status::Ok,
       Sql::RangeForWrite,
       2,
       0},
      {"any other failure is not tried again",
       {{Sql::RangeForWrite, {Fails(Status::StorageError), NoRangeYet()}}},
       Claim,
       Status::StorageError,
       Sql::RangeForWrite,
       1,
       0},
      {"a store out of reach is asked once more on a new connection",
       {{Sql::Stats,
         {Fails(Status::Unreachable), Answer{{{Value{}, Value{}, std::int64_t{0}, std::int64_t{1},
                                               std::int64_t{2}, std::int64_t{3}}},
                                             Status::Ok,
                                             Contention::None}}}},
       Counts,
       Status::Ok,
       Sql::Stats,
       2,
       1},
      {"but only once",
       {{Sql::Stats, {Fails(Status::Unreachable), Fails(Status::Unreachable), NoRangeYet()}}},
       Counts,
       Status::Unreachable,
       Sql::Stats,
       2,
       1},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStore::Log log;
    // The script is copied into a new store, so using up its answers leaves the table of cases as
    // it is.
    std::unique_ptr<Ledger> ledger = LedgerOver(std::make_unique<ScriptedStore>(c.script, log));
    EXPECT_EQ(c.operation(*ledger), c.status);
    EXPECT_EQ(log.runs[c.counted], c.runs);
    EXPECT_EQ(log.reconnects, c.reconnects);
  }
}

// A listing that lost its store before its first row lists again on a new connection; one that
// lost it after a row fails there, so that no row is given twice.
TEST(LedgerEngine, AListingStartsAgainOnlyBeforeItsFirstRow) {
  struct ListingCase {
    const char* name;
    // One answer for each time the listing is run.
    std::deque<Answer> listings;
    Status status;
    std::vector<std::int64_t> visited;
    int reconnects;
  };
  Answer two = OneEntry(5);
  two.rows.push_back(OneEntry(6).rows.front());
  // Gives the row 5 and then fails. Were the listing started again, the next answer would make the
  // visited rows 5, 5, 6.
  Answer one_then_lost = OneEntry(5);
  one_then_lost.failure = Status::Unreachable;
  const ListingCase cases[] = {
      {"lost before the first row", {Fails(Status::Unreachable), two}, Status::Ok, {5, 6}, 1},
      {"lost after the first row", {one_then_lost, two}, Status::Unreachable, {5}, 0},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStore::Log log;
    std::unique_ptr<Ledger> ledger = LedgerOver(std::make_unique<ScriptedStore>(
        std::map<Sql, std::deque<Answer>>{{Sql::Entries, c.listings}}, log));
    std::vector<std::int64_t> visited;
    const LedgerResult<std::int64_t> listed = ledger->ListEach([&](const Entry& entry) {
      // Turned back into the number the script gave, so that the rows compare directly with
      // visited.
      visited.push_back(SuffixValue(entry.suffix));
      return true;
    });
    EXPECT_EQ(listed.status, c.status);
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(log.reconnects, c.reconnects);
  }
}

}  // namespace
}  // namespace qm::ledger
