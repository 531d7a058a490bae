/*
 * Reads a mount table in the layout of /proc/mounts and lists the mount points of ISO 9660 and UDF
 * filesystems. Each line is split into fields at blanks and tabs. The third field is tested for
 * the type, and the second is decoded from its octal escapes. A table that cannot be read gives an
 * empty list.
 */
#include "app/optical_media.h"

#include "platform/files/files.h"

namespace app {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The table escapes blank, tab, newline and backslash as '\' and three octal digits.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // All four characters must lie inside the field: "My\040Disc" becomes "My Disc" (octal 040 is
    // 32, a blank). A shorter or non-octal sequence is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
        IsOctalDigit(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Zero and values of 256 and above, up to "\777" (511), stay as literal text.
      if (value > 0 && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The line's fields, split at blanks and tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // A run of blanks at the end of the line adds no empty field.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool IsOpticalType(std::string_view type) { return type == "iso9660" || type == "udf"; }

}  // namespace

std::vector<std::string> ParseOpticalMountPoints(std::string_view mounts_table) {
  std::vector<std::string> points;
  while (!mounts_table.empty()) {
    const size_t end = mounts_table.find('\n');
    const std::string_view line = mounts_table.substr(0, end);
    // A last line without a newline is still parsed, and a trailing newline adds no extra empty
    // line.
    mounts_table = end == std::string_view::npos ? std::string_view() : mounts_table.substr(end + 1);
    const std::vector<std::string_view> fields = Fields(line);
    // Lines with fewer than three fields are skipped.
    if (fields.size() >= 3 && IsOpticalType(fields[2])) points.push_back(DecodeMountField(fields[1]));
  }
  return points;
}

std::vector<std::string> OpticalMountPoints(const std::string& mounts_file) {
  try {
    return ParseOpticalMountPoints(plat::ReadWholeFile(mounts_file));
  } catch (const plat::FileError&) {
    return {};
  }
}

}  // namespace app
