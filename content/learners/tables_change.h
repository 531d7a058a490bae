// A change to both tables, users and groups, made as one: a kill at any
// point leaves the old pair or the new pair for the next start.
//
// The new texts go first, whole and flushed, into the change file base +
// ".tables-change" (which holds the pair that counts); then each table file
// is replaced; then the change file goes. A change file found when the
// content opens is finished before the tables are read. Its text:
// "users <bytes>\r\n", the users table's text, "groups <bytes>\r\n", the
// groups table's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace content {

inline constexpr std::string_view kTablesChangeSuffix = ".tables-change";

struct TTablesTexts {
  std::string users;
  std::string groups;
};

// What WriteTablesChange left on the disk.
struct TTablesWrite {
  enum class Kind {
    kStored,     // the new pair
    kNotStored,  // the old pair, or a change file that restores it at the next start
    kKept,       // a change file holding the new pair, finished at the next start
  };
  Kind kind = Kind::kStored;
  // Why it is not stored (kNotStored, kKept): the failure and the table
  // ("users", "groups") or "change" file whose write raised it.
  std::optional<plat::FileError> failure;
  std::string failed_file;
  // The change file's path.
  std::string change_file;
  // A change file stays, so the tables on disk are the pair only once it
  // is finished.
  bool change_file_left = false;
  // The users table could not be put back (kNotStored): it holds the new
  // text until the change file is finished.
  std::optional<plat::FileError> put_back_failure;
};

// Replaces both table files under base (the users table private) as one
// change, from before to after; undoes what it wrote when a write fails.
TTablesWrite WriteTablesChange(const std::string& base, const TTablesTexts& before, const TTablesTexts& after);

// What FinishTablesChange found.
struct TTablesFinish {
  enum class Kind {
    kNone,         // no change file
    kFinished,     // both tables now hold its pair
    kNotFinished,  // its pair could not be written; texts holds it and the file stays
    kUnreadable,   // not a whole change file; left as it is, the tables untouched
  };
  Kind kind = Kind::kNone;
  TTablesTexts texts;
  std::string path;    // the change file
  std::string reason;  // kNotFinished, kUnreadable
};

// Finishes a change that was cut short under base: writes its pair into
// both table files and removes the change file.
TTablesFinish FinishTablesChange(const std::string& base);

// The texts of a change file's bytes; nullopt when they are not one whole.
std::optional<TTablesTexts> ParseTablesChange(std::string_view bytes);
std::string FormatTablesChange(const TTablesTexts& texts);

}  // namespace content
