/*
 * Builds the line's web page as one string, from a constant template of HTML, CSS and script whose
 * @...@ marks are filled on the server with the language, the words, the outcome meanings and the
 * day's first figures. LanguageFrom picks the language from the request header, and LinePage does
 * the filling. In the browser the script passes the embedded figures to show(), or calls load()
 * when there are none. After that a change of day, a server event and a one-minute timer all go
 * through load() to the same show(), so first and later drawings cannot differ in form.
 */
#include "cli/line_page.h"

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "feedback/outcome_texts.h"

namespace qm::cli {

namespace {

// The page's words, by key, in each language.
struct Words {
  // The script finds the words by this key, as in W.title or W[key], so a key renamed here has to
  // be renamed in the script too.
  const char* key;
  const char* ja;
  const char* en;
};
// LinePage turns this table into the script's object W, with one language for each page. A key
// listed twice would keep only its later words, since the JSON object holds one value for each
// key. The row of large figures looks its labels up by figure name, such as "fpy" or "runout", so
// a new figure there needs an entry here.
constexpr Words kWords[] = {
    {"title", "ライン状況", "Line view"},
    {"day", "日付", "Day"},
    {"jobs", "ジョブ", "Jobs"},
    {"passed", "合格", "Passed"},
    {"fpy", "初回合格率", "First-pass yield"},
    {"free", "残りMAC", "MACs left"},
    {"final", "最終合格率", "Final yield"},
    {"cycle", "平均サイクル", "Mean cycle"},
    {"seconds", "秒", "s"},
    {"runout", "今日のペースで残り", "At today's rate, left for"},
    {"days", "日", "days"},
    {"station", "ステーション", "Station"},
    {"hour", "時", "Hour"},
    {"stations", "ステーション別", "By station"},
    {"hours", "時間別", "By hour"},
    {"pareto", "不良の内訳", "Failures by code"},
    {"code", "コード", "Code"},
    {"words", "内容", "Meaning"},
    {"count", "件数", "Count"},
    {"cumulative", "累積", "Cumulative"},
    {"failures", "最近の不良", "Last failures"},
    {"ended", "終了", "Ended"},
    {"board", "ボード", "Board"},
    {"search", "ボード検索", "Find a board"},
    {"find", "検索", "Find"},
    {"mac", "MAC", "MAC"},
    {"firmware", "ファームウェア", "Firmware"},
    {"outcome", "結果", "Outcome"},
    {"started", "開始", "Started"},
    {"none", "なし", "None"},
    {"live", "ライブ", "Live"},
    {"running", "実行中", "Running"},
    {"overdue", "1時間以上終わらないジョブ", "Jobs open for over an hour"},
    {"job", "ジョブ番号", "Job"},
    {"unreadable", "台帳を読めません", "The ledger cannot be read"},
};

// Each outcome code with what the operator is told of it.
nlohmann::json OutcomeWords() {
  // Made an object at once, so that it is written as {} and not as null should nothing be added.
  nlohmann::json words = nlohmann::json::object();
  // Walks the outcomes by number from 0 until OutcomeCode answers "unknown", so the list needs no
  // count kept here. This relies on the numbers having no gap: the first value without a code ends
  // the walk, and outcomes after it would reach the page without a meaning.
  for (int i = 0;; ++i) {
    const auto outcome = static_cast<Outcome>(i);
    const std::string code(OutcomeCode(outcome));
    if (code == "unknown") break;
    // Two outcomes may answer with the same code; the words of the lower number are kept.
    if (words.contains(code)) continue;
    // No language is passed here, so the choice of page language does not reach these words.
    words[code] = MessageWords(outcome);
  }
  return words;
}

// Each @...@ mark stands once and is filled by LinePage. Values enter the document through
// textContent, so a board or station name cannot turn into markup. Cumulative shares follow the
// order the outcomes come in: counts 6, 3 and 1 give 60.0%, 90.0% and 100.0%. The run-out figure
// divides the MACs left by those given that day, so 500 left and 200 given shows 2.5 days, and it
// is left out when none were given. A device byte of 10 is shown as (0A). Events reload the
// figures only while today is the chosen day.
constexpr std::string_view kPage = R"html(<!DOCTYPE html>
<html lang="@LANG@">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>QM5786</title>
<style>
body { font-family: sans-serif; margin: 1em 2em; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.1em; margin-top: 1.5em; }
table { border-collapse: collapse; margin: .5em 0; }
td, th { border: 1px solid #bbb; padding: .2em .6em; text-align: right; }
td.t, th.t { text-align: left; }
.figures { display: flex; gap: 2em; flex-wrap: wrap; }
.figure b { display: block; font-size: 1.8em; }
.charts { display: flex; gap: 2em; flex-wrap: wrap; }
.chart { width: 480px; height: 260px; }
#live { color: #080; }
</style>
</head>
<body>
<h1 id="title"></h1>
<p><label id="day-label" for="day"></label> <input type="date" id="day">
<span id="live"></span> <span id="error"></span></p>
<div class="figures" id="figures"></div>
<div class="charts">
<div><h2 id="stations-h"></h2><table id="stations"></table></div>
<div><h2 id="hours-h"></h2><div class="chart" id="hours-chart-box"><canvas id="hours-chart"></canvas></div><table id="hours"></table></div>
</div>
<h2 id="pareto-h"></h2><div class="chart" id="pareto-chart-box"><canvas id="pareto-chart"></canvas></div><table id="pareto"></table>
<div id="overdue-box" hidden><h2 id="overdue-h"></h2><table id="overdue"></table></div>
<h2 id="failures-h"></h2><table id="failures"></table>
<h2 id="search-h"></h2>
<form id="search"><input id="board" required> <button id="find"></button></form>
<table id="board-jobs"></table>
@CHART@
<script>
"use strict";
const W = @WORDS@;
const OUTCOMES = @OUTCOMES@;
const $ = (id) => document.getElementById(id);
const pct = (f) => (100 * f).toFixed(1) + "%";
const localTime = (utc) => utc ? new Date(utc).toLocaleString(document.documentElement.lang) : "-";
function todayText() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
}
function table(el, head, rows) {
  el.replaceChildren();
  const tr = document.createElement("tr");
  for (const [text, left] of head) {
    const th = document.createElement("th");
    th.textContent = text; if (left) th.className = "t"; tr.appendChild(th);
  }
  el.appendChild(tr);
  if (rows.length === 0) {
    const r = document.createElement("tr"), td = document.createElement("td");
    td.colSpan = head.length; td.className = "t"; td.textContent = W.none;
    r.appendChild(td); el.appendChild(r);
  }
  for (const row of rows) {
    const r = document.createElement("tr");
    row.forEach((text, i) => {
      const td = document.createElement("td");
      td.textContent = text; if (head[i][1]) td.className = "t"; r.appendChild(td);
    });
    el.appendChild(r);
  }
}
const charts = {};
function chart(id, type, labels, sets) {
  if (!window.Chart) { $(id + "-box").style.display = "none"; return; }
  if (charts[id]) charts[id].destroy();
  charts[id] = new Chart($(id), { type: type, data: { labels: labels, datasets: sets },
    options: { animation: false, maintainAspectRatio: false } });
}
function show(s) {
  $("figures").replaceChildren();
  const figures = [["jobs", s.jobs], ["passed", s.passed], ["fpy", pct(s.first_pass_yield)],
                   ["final", pct(s.final_yield)],
                   ["cycle", s.mean_cycle_seconds.toFixed(1) + " " + W.seconds],
                   ["free", s.free_macs], ["running", s.running]];
  if (s.macs_given > 0)
    figures.push(["runout", (s.free_macs / s.macs_given).toFixed(1) + " " + W.days]);
  for (const [key, value] of figures) {
    const d = document.createElement("div"); d.className = "figure"; d.id = "figure-" + key;
    d.textContent = W[key]; const b = document.createElement("b"); b.textContent = value;
    d.appendChild(b); $("figures").appendChild(d);
  }
  table($("stations"), [[W.station, true], [W.jobs], [W.passed], [W.fpy]],
        s.stations.map((x) => [x.station, x.jobs, x.passed, pct(x.first_pass_yield)]));
  table($("hours"), [[W.hour], [W.jobs], [W.passed]], s.hours.map((x) => [x.hour, x.jobs, x.passed]));
  chart("hours-chart", "bar", s.hours.map((x) => x.hour + ":00"),
        [{ label: W.jobs, data: s.hours.map((x) => x.jobs), backgroundColor: "#8ab4e8" },
         { label: W.passed, data: s.hours.map((x) => x.passed), backgroundColor: "#5cb85c" }]);
  const failed = s.outcomes.filter((o) => o.outcome !== "ok");
  const total = failed.reduce((n, o) => n + o.count, 0);
  let running = 0;
  table($("pareto"), [[W.code, true], [W.words, true], [W.count], [W.cumulative]],
        failed.map((o) => { running += o.count;
          return [o.outcome, OUTCOMES[o.outcome] || "", o.count, pct(running / total)]; }));
  chart("pareto-chart", "bar", failed.map((o) => o.outcome),
        [{ label: W.count, data: failed.map((o) => o.count), backgroundColor: "#d9534f" }]);
  table($("failures"), [[W.ended, true], [W.station, true], [W.board, true], [W.code, true], [W.words, true]],
        s.failures.map((f) => [localTime(f.ended), f.station, f.board, f.outcome,
          (OUTCOMES[f.outcome] || "") + (f.device_byte === null || f.device_byte === undefined ? "" :
            "(" + f.device_byte.toString(16).toUpperCase().padStart(2, "0") + ")")]));
  $("overdue-box").hidden = s.overdue.length === 0;
  table($("overdue"), [[W.job], [W.started, true], [W.station, true], [W.board, true]],
        s.overdue.map((r) => [r.job, localTime(r.started), r.station, r.board]));
}
async function load() {
  try {
    const answer = await fetch("api/summary?day=" + encodeURIComponent($("day").value));
    if (!answer.ok) throw new Error(answer.status);
    show(await answer.json());
    $("error").textContent = "";
  } catch (e) { $("error").textContent = W.unreadable; }
}
async function findBoard(event) {
  event.preventDefault();
  const answer = await fetch("api/board/" + encodeURIComponent($("board").value));
  const jobs = answer.ok ? await answer.json() : [];
  table($("board-jobs"), [[W.started, true], [W.station, true], [W.mac, true], [W.firmware, true], [W.outcome, true]],
        jobs.map((j) => [localTime(j.started), j.host, j.mac, j.sha256 ? j.file + " " + j.sha256.slice(0, 12) : j.file,
                         j.outcome ? j.outcome + " " + (OUTCOMES[j.outcome] || "") : "-"]));
}
document.title = W.title;
for (const key of ["title", "stations", "hours", "pareto", "overdue", "failures", "search"])
  $(key === "title" ? "title" : key + "-h").textContent = W[key];
$("day-label").textContent = W.day;
$("find").textContent = W.find;
const FIRST = @SUMMARY@;
$("day").value = FIRST ? FIRST.day : todayText();
$("day").addEventListener("change", load);
$("search").addEventListener("submit", findBoard);
const events = new EventSource("api/events");
events.onopen = () => { $("live").textContent = W.live; };
events.onerror = () => { $("live").textContent = ""; };
events.onmessage = () => { if ($("day").value === todayText()) load(); };
events.addEventListener("overdue", () => { if ($("day").value === todayText()) load(); });
// A job that passes its hour ends nothing: today's figures are read again each minute as well.
setInterval(() => { if ($("day").value === todayText()) load(); }, 60000);
if (FIRST) show(FIRST); else load();
</script>
</body>
</html>
)html";

// Fills the first place where the mark stands and no other, so a mark used twice in the template
// would need two calls.
void Replace(std::string& text, std::string_view mark, const std::string& with) {
  const std::size_t at = text.find(mark);
  // A mark that is not found leaves the text as it is; without the test, replace() would throw for
  // a position past the end.
  if (at != std::string::npos) text.replace(at, mark.size(), with);
}

// Text safe inside a <script> element.
std::string ScriptSafe(std::string json) {
  // The HTML parser ends a script element at "</script" even inside a string literal, so each "</"
  // is broken up. "\/" is a legal escape for "/" in JSON and JavaScript, so "</b>" becomes "<\/b>"
  // and still reads as the same string. The search can go on from the same place because the
  // replaced text no longer matches there.
  for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at))
    json.replace(at, 2, "<\\/");
  return json;
}

}  // namespace

// Takes the header apart item by item, consuming the view from the front, and keeps the best
// language so far. "fr, ja;q=0.8, en;q=0.9" gives English: fr is passed over, ja is kept with 0.8,
// then en beats it with 0.9.
PageLanguage LanguageFrom(std::string_view accept_language) {
  // Starting at 0 with a strict comparison below means that a language given q=0, which the header
  // uses for "not acceptable", is never chosen.
  double best_q = 0;
  std::optional<PageLanguage> best;
  while (!accept_language.empty()) {
    const std::size_t comma = accept_language.find(',');
    std::string_view item = accept_language.substr(0, comma);
    // After the last item there is no comma, so the whole rest is removed, which ends the loop.
    accept_language.remove_prefix(comma == std::string_view::npos ? accept_language.size()
                                                                  : comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // An item without a q value counts as 1, the highest weight in the header's rules.
    double q = 1;
    if (const std::size_t semi = item.find(';'); semi != std::string_view::npos) {
      const std::string_view params = item.substr(semi + 1);
      // The copy into a string gives atof the terminating null that a view lacks. Text that is no
      // number reads as 0, so such an item cannot win.
      if (const std::size_t at = params.find("q="); at != std::string_view::npos)
        q = std::atof(std::string(params.substr(at + 2)).c_str());
      item = item.substr(0, semi);
    }
    std::optional<PageLanguage> language;
    // Only the first two letters are compared, so regional forms such as "ja-JP" and "en-US" count
    // as well.
    if (item.substr(0, 2) == "ja") language = PageLanguage::Japanese;
    if (item.substr(0, 2) == "en") language = PageLanguage::English;
    // The strict comparison lets the earlier item win a tie: "ja,en" gives Japanese and "en,ja"
    // English.
    if (language && q > best_q) {
      best_q = q;
      best = language;
    }
  }
  // Reached without a choice when the header is absent or empty, or names neither language.
  return best.value_or(PageLanguage::English);
}

// `summary` goes into the script as a JavaScript expression without quotes, so it must be complete
// JSON or empty; broken JSON would stop the whole script from running.
std::string LinePage(PageLanguage language, bool chart, const std::string& summary) {
  const bool ja = language == PageLanguage::Japanese;
  nlohmann::json words = nlohmann::json::object();
  for (const Words& w : kWords) words[w.key] = ja ? w.ja : w.en;
  // The template is constant, so each call fills a copy of its own.
  std::string page(kPage);
  Replace(page, "@LANG@", ja ? "ja" : "en");
  // Without the script element window.Chart stays undefined, and chart() in the page then hides
  // the chart boxes and leaves the tables.
  Replace(page, "@CHART@", chart ? "<script src=\"chart.js\"></script>" : "");
  // dump() does the quoting and escaping, and it throws on text that is not UTF-8, so this source
  // and its string literals have to stay UTF-8.
  Replace(page, "@WORDS@", ScriptSafe(words.dump()));
  Replace(page, "@OUTCOMES@", ScriptSafe(OutcomeWords().dump()));
  // "null" makes FIRST false in the script, which then sets the browser's own date and calls
  // load(). Putting nothing here would leave "const FIRST = ;", a syntax error. As the last mark
  // filled, the summary's own text is never searched for marks.
  Replace(page, "@SUMMARY@", summary.empty() ? "null" : ScriptSafe(summary));
  return page;
}

}  // namespace qm::cli
