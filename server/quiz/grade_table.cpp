/*
 * Parses grade rows from text, each row being two decimal bounds and a percent-encoded name, and
 * keeps at most kMaxRows of them.
 */
#include "server/quiz/grade_table.h"

#include "content/text/c_scan.h"
#include "content/text/percent_codec.h"
#include "content/text/text_lines.h"

namespace server {

std::optional<TGradeRange> ParseGradeLine(std::string_view line) {
  TGradeRange row;
  size_t pos = 0;
  const std::optional<int32_t> low = content::ScanDecimal(line, pos);
  if (!low) return std::nullopt;
  const std::optional<int32_t> high = content::ScanDecimal(line, pos);
  if (!high) return std::nullopt;
  row.low = *low;
  row.high = *high;
  row.name = content::PercentDecode(content::ScanWord(line, pos));
  // A decoded NUL ends the name, and the name is then cut to kMaxNameLength bytes.
  row.name = row.name.substr(0, row.name.find('\0'));
  if (row.name.size() > TGradeTable::kMaxNameLength) row.name.resize(TGradeTable::kMaxNameLength);
  return row;
}

void TGradeTable::LoadFromText(std::string_view text) {
  rows_.clear();
  for (const std::string& line : content::NonEmptyLines(text)) {
    if (Count() == kMaxRows) break;
    // Lines lacking either number are skipped and do not count toward kMaxRows.
    if (std::optional<TGradeRange> row = ParseGradeLine(line)) rows_.push_back(std::move(*row));
  }
}

}  // namespace server
