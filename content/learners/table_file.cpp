#include "content/learners/table_file.h"

#include "content/package/xor_file_stream.h"
#include "content/text/course_text.h"
#include "content/text/file_helpers.h"
#include "content/text/record_fields.h"
#include "content/text/text_lines.h"
#include "platform/files/files.h"
#include "platform/text/code_page.h"

namespace content {

std::optional<std::string> ReadTableFile(const std::string& path) {
  try {
    return ReadFileToString(path);
  } catch (const plat::FileError&) {
    // A table that was never saved is an empty table; any other failure
    // (permissions, a folder in its place) must not pass for one.
    if (!plat::PathExists(path)) return std::nullopt;
    throw;
  }
}

std::string ReadTablePackageEntry(const std::string& name, const TXORFileStream& package) {
  return package.ReadToString(name);
}

std::string TableText(const TStringList& records) {
  std::string text;
  for (const std::string& record : records) {
    text += record;
    text += "\r\n";
  }
  // Code-page bytes that the one rule would read as other text (they happen
  // to be well-formed UTF-8, or begin as a byte-order mark does) are written
  // in UTF-8, which reads back as the same text.
  if (CourseText(text) != text) return plat::AnsiToUtf8(text);
  return text;
}

void WriteTableFile(const std::string& path, std::string_view text, plat::FileAccess access) {
  WriteStringToFile(path, text, access);
}

std::optional<std::string> TableTextFault(std::string_view bytes, size_t max_fields, TTableWriter writer,
                                          TRecordFault record_fault) {
  // A table saved as UTF-16 is judged by its text: the NUL bytes of its
  // characters are none of the text's.
  const std::optional<std::string> utf8 = plat::Utf16FileToUtf8(bytes);
  const std::string_view text = plat::WithoutByteOrderMark(utf8 ? *utf8 : bytes);
  const TStringList records = NonEmptyLines(text);
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& record = records[i];
    const char* fault = nullptr;
    if (record.find('\0') != std::string::npos) {
      fault = "holds a NUL byte";
    } else if (TRecordFields(record).Count() > max_fields) {
      fault = "has more fields than a record of this table";
    } else if (record_fault != nullptr) {
      fault = record_fault(record);
    }
    if (fault != nullptr) return "record " + std::to_string(i + 1) + " " + fault;
  }
  if (writer == TTableWriter::kPlayer && !text.empty() && text.back() != '\n' && text.back() != '\r')
    return "the last record has no line end (the file was cut short)";
  return std::nullopt;
}

}  // namespace content
