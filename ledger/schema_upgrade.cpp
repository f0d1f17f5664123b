#include "ledger/schema_upgrade.h"

#include <string>
#include <vector>

namespace qm::ledger {

namespace {

// The old jobs that ended without a code get the one `outcomes` reads from their closing text:
// each text once, then every job that ended with it. False on failure.
bool CodesFromTexts(LedgerStore& store, const OutcomeReader& outcomes) {
  if (!outcomes) return true;
  const std::unique_ptr<Rows> texts = store.Run(Sql::OldOutcomes);
  if (!texts) return false;
  for (int row = 0; row < texts->size(); ++row) {
    const std::string text = texts->Text(row, 0);
    const std::optional<JobClose> read = outcomes(text);
    if (!read || read->code.empty()) continue;
    if (!store.Run(Sql::NameOutcome, {read->code, Maybe(read->device_byte), text})) return false;
  }
  return true;
}

}  // namespace

bool UpgradeSchema(LedgerStore& store, std::int64_t from, const MigrationProbe& probe,
                   const OutcomeReader& outcomes) {
  int step = 0;
  auto shown = [&] { return !probe || probe(++step); };
  auto run = [&](SchemaStep what) {
    for (const std::string& statement : store.Statements(what, from))
      if (!store.Execute(statement) || !shown()) return false;
    return true;
  };
  if (from == 0 && !run(SchemaStep::Create)) return false;
  if (from < 2 && !run(SchemaStep::RangeTables)) return false;
  if (from == 1 && !run(SchemaStep::FromVersion1)) return false;
  if (from < 2 && !run(SchemaStep::FillSpans)) return false;
  if (from < 3 && !run(SchemaStep::JobRecords)) return false;
  // Versions 1 and 2 kept no outcome code.
  if (from > 0 && from < 3 && !(CodesFromTexts(store, outcomes) && shown())) return false;
  if (from < 4 && !run(SchemaStep::CountTables)) return false;
  if (from < 5 && !run(SchemaStep::DayCounting)) return false;
  if (from < 6 && !run(SchemaStep::Verification)) return false;
  return run(SchemaStep::Boards) && run(SchemaStep::Stamp);
}

}  // namespace qm::ledger
