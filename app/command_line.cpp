/*
 * Turns the program's arguments into a TCommandLine. Leading option words are read until "--" or
 * the first word that is not an option. Help ends parsing at once, and an unknown option or a
 * conflicting pair gives a record that carries only a problem text. The remaining words, at most
 * two, become the arguments. UsageText describes the same grammar for the help output.
 */
#include "app/command_line.h"

#include "platform/process/program_usage.h"

namespace app {

namespace {

// The record for a rejected command line: only problem is filled in, and main hands it on to be
// reported.
TCommandLine Refused(std::string problem) {
  TCommandLine line;
  line.problem = std::move(problem);
  return line;
}

// An option word before the arguments; "-1" is an argument.
bool IsOptionWord(const std::string& word) { return plat::LooksLikeOption(word) && word != "-1"; }

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& words) {
  TCommandLine line;
  size_t i = 0;
  // Parsing stops at the first word that is not an option. So in "--serve x --browser" the later
  // "--browser" becomes the second argument, not an option.
  for (; i < words.size() && IsOptionWord(words[i]); ++i) {
    if (words[i] == "--") {
      // Steps past "--" so that it is neither taken as an option nor kept among the arguments.
      ++i;
      break;
    }
    // A help word answers only if every word before it was accepted: "--serve -h" prints help, but
    // "--bogus -h" is refused at "--bogus".
    if (plat::IsHelpOption(words[i])) {
      line.kind = TCommandLine::Kind::kHelp;
      return line;
    }
    if (words[i] == "--serve") {
      line.serve = true;
    } else if (words[i] == "--browser") {
      line.browser = true;
    } else {
      return Refused("unrecognized option '" + words[i] + "'");
    }
  }
  // Checked after the loop, so the conflict is found in either order of the two options.
  if (line.serve && line.browser) return Refused("--serve and --browser cannot be used together");
  // i counts every consumed option word, including "--", so the arguments begin right after them.
  line.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  // For example, "a b c" leaves three arguments and is refused with "extra operand 'c'".
  if (line.arguments.size() > 2) return Refused("extra operand '" + line.arguments[2] + "'");
  line.kind = TCommandLine::Kind::kRun;
  return line;
}

std::string_view UsageText() {
  return "Usage: varnel-player [OPTION]... [CONTENT | -1 [PATH]]\n"
         "Serves CONTENT (a content folder or a .vrn package) on 127.0.0.1 and shows it\n"
         "in the player's window until the window closes.\n"
         "\n"
         "  --browser   open it in the default browser instead and serve until interrupted\n"
         "  --serve     print its URL and serve until interrupted (also without a display)\n"
         "  -h, --help  print this help and exit\n"
         "  --          end the options: the next word is CONTENT even if it begins with -\n"
         "\n"
         "Without a display the player serves as with --serve; when the display cannot be\n"
         "opened, it uses the default browser.\n"
         "Without CONTENT: the Varnel.vrn beside the program, else on a mounted disc; in\n"
         "the window, else an open dialog.\n"
         "-1: the folder of Varnel/Varnel.vrn below the program's folder, or of PATH,\n"
         "PATH/Varnel.vrn or the program folder's PATH/Varnel.vrn.\n"
         "\n"
         "Exit status: 0 when the player ends normally, 1 when it finds no content to\n"
         "serve or fails, 2 for a usage error.\n";
}

}  // namespace app
