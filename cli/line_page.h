// The page ledger serve shows at "/": the day's figures of the line, in Japanese or English,
// drawn by the browser from the day's figures the page comes with, then from /api/summary,
// and kept live by /api/events. Its charts use Chart.js
// from /chart.js when the server has it; without it the page shows the same figures as tables.
#pragma once

#include <string>
#include <string_view>

namespace qm::cli {

enum class PageLanguage { Japanese, English };

// The browser's language from an Accept-Language header: the first of ja and en it lists
// (by its q values, then its order); English when it lists neither.
PageLanguage LanguageFrom(std::string_view accept_language);

// The whole page. `chart`: the server serves Chart.js. `summary`: the day's figures as
// /api/summary answers them, drawn as the page loads (empty: the page asks for today's).
std::string LinePage(PageLanguage language, bool chart, const std::string& summary);

}  // namespace qm::cli
