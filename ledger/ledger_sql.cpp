/*
 * Holds the engine's shared statements as dialect-free text and turns such text into one store's
 * SQL. SharedSql gives the text for a statement's name and JobsWhere builds the conditions of a
 * job listing; both write '@' before a table's name and ?N for a parameter, which InDialect then
 * replaces. Parameter numbers and column order must agree with the list at enum Sql, since values
 * are bound and cells read by position.
 */
#include "ledger/ledger_sql.h"

namespace qm::ledger {

std::string_view SharedSql(Sql sql) {
  switch (sql) {
    case Sql::Range:
      return "SELECT low, high FROM @ledger_range";
    // No WHERE: the table's single row is changed, and none is added if it is absent.
    case Sql::SetRange:
      return "UPDATE @ledger_range SET low = ?1, high = ?2";
    // A state without a row in the counts gives NULL here, which Rows::Int reads as 0.
    case Sql::Stats:
      return "SELECT r.low, r.high, (SELECT n FROM @state_counts WHERE state = 'free'),"
             " (SELECT n FROM @state_counts WHERE state = 'reserved'),"
             " (SELECT n FROM @state_counts WHERE state = 'used'),"
             " (SELECT n FROM @state_counts WHERE state = 'possibly written')"
             " FROM @ledger_range r";
    // With an old range of 100 to 199 and a new one of 120 to 250, only 100 to 119 are searched;
    // no row means the change drops nothing but free suffixes.
    case Sql::FirstDropped:
      return "SELECT suffix FROM @suffixes WHERE state <> 'free' AND suffix BETWEEN ?1 AND ?2"
             " AND (suffix < ?3 OR suffix > ?4) ORDER BY suffix LIMIT 1";
    case Sql::SuffixState:
      return "SELECT state, job FROM @suffixes WHERE suffix = ?1";
    case Sql::Holder:
      return "SELECT s.state, s.job, COALESCE(j.board, '') FROM @suffixes s"
             " LEFT JOIN @jobs j ON j.id = s.job WHERE s.suffix = ?1";
    case Sql::AddReserved:
      return "INSERT INTO @suffixes (suffix, state, job) VALUES (?1, 'reserved', ?2)";
    case Sql::SetReserved:
      return "UPDATE @suffixes SET state = 'reserved', job = ?2 WHERE suffix = ?1";
    // The job column is left alone, so a freed suffix still names its last job.
    case Sql::SetFree:
      return "UPDATE @suffixes SET state = 'free' WHERE suffix = ?1";
    case Sql::SetUsed:
      return "UPDATE @suffixes SET state = 'used', job = ?2 WHERE suffix = ?1 RETURNING state";
    case Sql::SetPossiblyWritten:
      // A suffix that another job wrote stays used.
      return "UPDATE @suffixes SET state = 'possibly written', job = ?2"
             " WHERE suffix = ?1 AND state <> 'used' RETURNING state";
    // No row comes back when another job has the suffix or it is no longer reserved, so a late or
    // repeated call changes nothing.
    case Sql::GiveBack:
      return "UPDATE @suffixes SET state = ?3, job = ?4"
             " WHERE suffix = ?1 AND job = ?2 AND state = 'reserved' RETURNING state";
    case Sql::MacJobKnown:
      return "SELECT 1 FROM @jobs WHERE id = ?1 AND kind = 'mac'";
    case Sql::WriteJobState:
      return "SELECT ended IS NULL FROM @jobs WHERE id = ?1 AND kind = 'write'";
    // A bit rate of 0 becomes NULL in NULLIF, so COALESCE keeps the one stored at the start. A
    // second end finds ended set and returns no row, leaving the first outcome in place.
    case Sql::EndWriteJob:
      return "UPDATE @jobs SET ended = ?2, outcome = ?3, code = ?4, device_byte = ?5,"
             " bit_rate = COALESCE(NULLIF(?6, 0), bit_rate), verified = ?7, device_total = ?8,"
             " erased = ?9, written = ?10"
             " WHERE id = ?1 AND kind = 'write' AND ended IS NULL RETURNING id, board";
    // Areas are compared bit by bit: erasing 3 marks jobs that wrote 1 or 2, erasing 1 passes over
    // a job that wrote only 2. The test written <> 0 looks redundant but repeats the index's own
    // condition, without which the index may not serve.
    case Sql::MarkErased:
      // Through jobs_board_held: the board's few jobs whose content it may still hold.
      return "UPDATE @jobs SET erased_by = ?1 WHERE board = ?2 AND erased_by IS NULL"
             " AND written <> 0 AND id < ?1 AND (written & CAST(?3 AS INTEGER)) <> 0";
    // COALESCE turns a missing job into false, so passed is never NULL for want of one.
    case Sql::BoardMac:
      // Passed: used by a job of the board that ended ok (or by the operator's word), and no
      // later job of the board erased the user boot MAT (area bit 1).
      return "SELECT b.suffix, s.state, s.job, s.state = 'used'"
             " AND COALESCE(j.board = b.board AND j.code IN ('ok', 'marked_used'), false)"
             " AND NOT EXISTS (SELECT 1 FROM @jobs e WHERE e.board = b.board AND e.id > s.job"
             "  AND (e.erased & 1) <> 0)"
             " FROM @board_macs b JOIN @suffixes s ON s.suffix = b.suffix"
             " LEFT JOIN @jobs j ON j.id = s.job WHERE b.board = ?1";
    case Sql::MacBoard:
      return "SELECT board FROM @board_macs WHERE suffix = ?1";
    case Sql::BindBoard:
      return "INSERT INTO @board_macs (board, suffix, job) VALUES (?1, ?2, ?3)";
    case Sql::Unbind:
      return "DELETE FROM @board_macs WHERE suffix = ?1";
    case Sql::SetReleased:
      return "UPDATE @suffixes SET released_at = ?2, released_by = ?3, release_reason = ?4"
             " WHERE suffix = ?1";
    case Sql::Days:  // each store orders the hosts by their bytes its own way
      return "SELECT day, host, jobs, first_attempts, first_passed FROM @day_stats";
    case Sql::DaysFrom:
      return "SELECT day, host, jobs, first_attempts, first_passed FROM @day_stats"
             " WHERE day >= ?1";
    case Sql::FirstSpan:
      return "SELECT low, high FROM @free_spans ORDER BY low LIMIT 1";
    case Sql::SpanAtOrBelow:
      return "SELECT low, high FROM @free_spans WHERE low <= ?1 ORDER BY low DESC LIMIT 1";
    // Relies on spans not overlapping: only the nearest span starting at or below the suffix is
    // tried. With spans 10-19 and 30-39, 35 removes 30-39, while 25 finds 10-19, fails on its high
    // and removes nothing. The whole span goes, so its other suffixes must be added again to stay
    // free.
    case Sql::TakeSpan:
      return "DELETE FROM @free_spans WHERE low = (SELECT low FROM @free_spans"
             " WHERE low <= ?1 ORDER BY low DESC LIMIT 1) AND high >= ?1 RETURNING low, high";
    case Sql::DropSpan:
      return "DELETE FROM @free_spans WHERE low = ?1 RETURNING high";
    // On a span of one suffix this would leave low above high; DropSpan is the statement for that
    // case.
    case Sql::ShrinkSpan:
      return "UPDATE @free_spans SET low = low + 1 WHERE low = ?1";
    case Sql::AddSpan:
      return "INSERT INTO @free_spans (low, high) VALUES (?1, ?2)";
    case Sql::ClearSpans:
      return "DELETE FROM @free_spans";
    // Range 1 to 10 with 3 and 4 taken gives the values 0, 3, 4, 11, hence gaps 1-2, 4-3, 5-10 and
    // one with a NULL high; the last WHERE keeps 1-2 and 5-10. Existing spans are not removed, so
    // a refill needs ClearSpans first.
    case Sql::FillSpans:
      // The gaps between the suffixes of the range that are not free.
      return "WITH r AS (SELECT low, high FROM @ledger_range WHERE low IS NOT NULL),"
             " taken(v) AS (SELECT low - 1 FROM r UNION ALL SELECT s.suffix FROM @suffixes s, r"
             "   WHERE s.state <> 'free' AND s.suffix BETWEEN r.low AND r.high"
             "   UNION ALL SELECT high + 1 FROM r),"
             " gaps(low, high) AS (SELECT v + 1, LEAD(v) OVER (ORDER BY v) - 1 FROM taken)"
             " INSERT INTO @free_spans (low, high) SELECT low, high FROM gaps WHERE high >= low";
    case Sql::SpanNotFree:
      return "SELECT s.suffix FROM @free_spans f JOIN @suffixes s"
             " ON s.suffix BETWEEN f.low AND f.high WHERE s.state <> 'free'"
             " ORDER BY s.suffix LIMIT 1";
    case Sql::OldOutcomes:
      return "SELECT DISTINCT outcome FROM @jobs WHERE code = '' AND ended IS NOT NULL"
             " AND outcome IS NOT NULL";
    // Repeats the conditions of OldOutcomes, so one call names every job with that text.
    case Sql::NameOutcome:
      return "UPDATE @jobs SET code = ?1, device_byte = ?2 WHERE code = ''"
             " AND ended IS NOT NULL AND outcome = ?3";
    // A new Sql value without a case also ends up here, as empty text.
    default:
      return {};
  }
}

// All six parameters appear whatever the fields, so one parameter list fits each variant. A field
// not compared must be passed as NULL, or its IS NULL test rejects every row; the CAST gives that
// lone parameter a type. Since is inclusive, until exclusive.
std::string JobsWhere(unsigned fields) {
  return std::string(fields & kByBoard ? " WHERE board = ?1" : " WHERE CAST(?1 AS TEXT) IS NULL")
      .append(fields & kByPort ? " AND (port = ?2 OR port_stable = ?2)"
                               : " AND CAST(?2 AS TEXT) IS NULL")
      .append(fields & kBySince ? " AND started >= ?3" : " AND CAST(?3 AS TEXT) IS NULL")
      .append(fields & kByCode ? " AND code = ?4" : " AND CAST(?4 AS TEXT) IS NULL")
      .append(fields & kByUntil ? " AND started < ?5" : " AND CAST(?5 AS TEXT) IS NULL")
      // A board's few jobs come through its index even at a station: the host compared as an
      // expression is no key of the station's index, which would read the station's history.
      .append(!(fields & kByHost) ? " AND CAST(?6 AS TEXT) IS NULL"
              : fields & kByBoard ? " AND host || '' = ?6"
                                  : " AND host = ?6");
}

// Replaces characters without regard to quotes, so '@' and '?' cannot be used for anything else in
// the text. "@jobs WHERE id = ?1" becomes "qm5786.jobs WHERE id = $1" with that schema and dollar
// set.
std::string InDialect(std::string_view text, std::string_view schema, bool dollar) {
  std::string sql;
  sql.reserve(text.size() + 64);
  for (const char c : text) {
    if (c == '@')
      sql.append(schema);
    else if (c == '?' && dollar)
      sql.push_back('$');
    else
      sql.push_back(c);
  }
  return sql;
}

}  // namespace qm::ledger
