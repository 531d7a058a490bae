/*
 * Builds the text of an answers file and writes it. FormatAnswersRecord gives one record's lines
 * with CRLF ends and an escaped grade. InsertAnswersRecord puts that record in front of the last
 * closing tag, or rebuilds a missing or cut-short closing tag after the last whole record.
 * AppendAnswersRecord then checks with AnswersDocumentFault that the grown text parses as XML with
 * a Dataset root, and only then replaces the file in one write. When either step fails it throws
 * before anything is written.
 */
#include "content/learners/answers_record.h"

#include <cstdio>

#include "content/learners/learner_folder.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "platform/text/xml_document.h"

namespace content {
namespace {

std::string Line(std::string_view tag, std::string_view value) {
  return "    <" + std::string(tag) + ">" + std::string(value) + "</" + std::string(tag) + ">\r\n";
}

// The document after its last whole record (or its opening), when all that
// follows is blanks and the start of the closing tag: that, a line end, the
// record and the closing tag, if that makes a readable answers file.
std::optional<std::string> CompletedAnswersDocument(std::string_view document, std::string_view record) {
  std::string_view head = document;
  // Tries the longest proper prefix of "</Dataset>" first, from 9 bytes down to 1, and strips only
  // the first one that matches. For example, a text ending "</Record>\r\n</Data" loses "</Data".
  // The whole tag is not tried, because the caller comes here only when rfind found none.
  for (size_t n = kAnswersClosingTag.size() - 1; n > 0; --n) {
    if (head.ends_with(kAnswersClosingTag.substr(0, n))) {
      head.remove_suffix(n);
      break;
    }
  }
  while (!head.empty() && std::string_view(" \t\r\n").find(head.back()) != std::string_view::npos)
    head.remove_suffix(1);
  // Whatever else is left at the end means the cut reaches inside a record or holds other text, so
  // nothing is produced.
  if (!head.ends_with("</Record>") && !head.ends_with("<Dataset>")) return std::nullopt;
  std::string out(head);
  out.append("\r\n").append(record).append(kAnswersClosingTag);
  // The repaired text must still parse, so damage earlier in the document also gives nullopt.
  if (AnswersDocumentFault(out)) return std::nullopt;
  return out;
}

}  // namespace

std::string FormatAnswersDate(const plat::CalendarDate& date) {
  char text[48];
  // The order is year, day, month, as the file's "yyyy-dd-mm" format wants, not the calendar
  // order.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.day, date.month);
  return text;
}

std::string FormatAnswersRecord(const TAnswersRecord& record) {
  return "  <Record>\r\n" + Line("Testid", std::to_string(record.test_id)) +
         Line("Date", FormatAnswersDate(record.date)) + Line("Subject", std::to_string(record.subject)) +
         Line("MaxScore", std::to_string(record.max_score)) +
         Line("AnsweredScore", std::to_string(record.answered_score)) +
         Line("Grade", plat::XmlTextEscape(record.grade)) + Line("Usage", std::to_string(record.usage)) +
         "  </Record>\r\n";
}

std::optional<std::string> InsertAnswersRecord(std::string_view document, std::string_view record) {
  // The last closing tag is used, so the record always lands just before the document's end.
  const size_t closing = document.rfind(kAnswersClosingTag);
  if (closing == std::string_view::npos) return CompletedAnswersDocument(document, record);
  std::string out;
  out.reserve(document.size() + record.size());
  // The record ends with CRLF, so the closing tag stays on its own line. For example,
  // "<Dataset>\r\n</Dataset>" becomes "<Dataset>\r\n  <Record>…  </Record>\r\n</Dataset>".
  out.append(document.substr(0, closing)).append(record).append(document.substr(closing));
  return out;
}

std::optional<std::string> AnswersDocumentFault(std::string_view document) {
  // NUL bytes are checked before parsing so that they get their own reason.
  if (document.find('\0') != std::string_view::npos) return "it holds NUL bytes";
  try {
    if (plat::XmlDocument::Parse(document).DocumentElement().Name() != "Dataset") return "it holds no Dataset";
  } catch (const plat::XmlError& e) {
    return std::string("it is no XML document (") + e.what() + ")";
  }
  return std::nullopt;
}

std::string AnswersFilePath(const std::string& data_folder, std::string_view login_name) {
  if (data_folder.empty()) return "";
  return LearnerFilePath(data_folder, login_name, kAnswersFileName);
}

std::string AnswersFilePathAsWritten(const std::string& data_folder, std::string_view login_name) {
  if (data_folder.empty()) return "";
  return LearnerFilePathAsWritten(data_folder, login_name, kAnswersFileName);
}

void AppendAnswersRecord(const std::string& path, const TAnswersRecord& record) {
  // A missing file starts from the empty document and gains its first record.
  const std::string document = plat::PathExists(path) ? plat::ReadWholeFile(path) : std::string(kEmptyAnswersDocument);
  const std::optional<std::string> grown = InsertAnswersRecord(document, FormatAnswersRecord(record));
  // A failed insert gets a reason of its own, so both kinds of damage reach the throw below and
  // the old file is left untouched.
  std::optional<std::string> fault = grown ? AnswersDocumentFault(*grown) : "it does not end with a whole record";
  if (fault) throw plat::FileError(path, std::string(kAnswersFileName) + " is damaged (" + *fault + ")");
  plat::WriteFileAtomic(path, *grown);
}

}  // namespace content
