// What a course lacks or exceeds, named in words when it opens: a question
// bank a listed subject has not, subjects beyond the test slots, print
// templates missing (all in one line), search data that cannot be read, and
// characters its text files hold that the player's code page lacks. Each
// line goes to standard error and the debug log; the learner meets the same
// in words on the page.
#pragma once

#include <string>
#include <vector>

#include "content/package/xor_file_stream.h"
#include "server/services/content_files.h"
#include "server/services/open_content.h"

namespace server {

// One sentence per fault, each naming the file or the limit. package is the
// open package (its subjects and its own users and groups tables are
// checked), or null in folder mode.
std::vector<std::string> CourseFaults(const TContentFiles& files, const TOpenContent& open_content,
                                      const content::TXORFileStream* package);

}  // namespace server
