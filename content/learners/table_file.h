// The table files of users and groups: one ';'-record per line, "\r\n" line
// ends, read from the data folder or from the content package.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/text/text_lists.h"
#include "platform/files/files.h"

namespace content {

class TXORFileStream;

// The tables' files: base + suffix, the base "all" (see tables.h).
inline constexpr std::string_view kTablesBase = "all";
inline constexpr std::string_view kUsersTableSuffix = ".users.csv";
inline constexpr std::string_view kGroupsTableSuffix = ".groups.csv";

// The file's bytes; nullopt when there is no such file. Throws
// plat::FileError when the file exists but cannot be read.
std::optional<std::string> ReadTableFile(const std::string& path);
// The package entry's text up to its first NUL; "" when absent.
std::string ReadTablePackageEntry(const std::string& name, const TXORFileStream& package);

// Every record followed by "\r\n": the file's text, in the code page, or in
// UTF-8 where the code page's bytes would read back as another text by the
// one rule tables are read by (content/text/course_text.h).
std::string TableText(const TStringList& records);

// Writes the text, replacing the file in one step. Throws plat::FileError;
// the old file then stays.
void WriteTableFile(const std::string& path, std::string_view text,
                    plat::FileAccess access = plat::FileAccess::kShared);

// Who wrote a table file: the player ends every record with a line end, so
// a file of its own without one was cut short; the course author's editor
// may leave the last line without one, as Notepad does.
enum class TTableWriter { kPlayer, kAuthor };

// Why a table read from the text would not hold all of it, so that saving
// it would lose the rest: the text holds a NUL byte, its last record has no
// line end (the file was cut short; only a file the player wrote), a record
// has more than max_fields fields, or record_fault (when given) names what
// is wrong with a record. nullopt when none of these. Records count from 1.
// A table saved as UTF-16 is judged by its text.
using TRecordFault = const char* (*)(std::string_view record);
std::optional<std::string> TableTextFault(std::string_view text, size_t max_fields, TTableWriter writer,
                                          TRecordFault record_fault = nullptr);

}  // namespace content
