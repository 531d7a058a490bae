// varnel-player: the quiz-content player.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/launcher.h"
#include "app/player_shell.h"
#include "app/program_folder.h"
#include "app/terminal.h"
#include "app/window/window_player.h"
#include "platform/process/console.h"
#include "platform/process/open_file_limit.h"
#include "platform/process/process_setup.h"
#include "platform/process/program_usage.h"

// Exits with 0 or 1 from the player paths, a status from AnswerHelpOrProblem for help or usage
// problems, and 1 after any exception.
int main(int argc, char** argv) {
  // Writes to a client that has gone must fail, not end the player.
  plat::IgnoreBrokenPipes();
  plat::RaiseOpenFileLimit();

  // argv[0], the program's own name, is left out of the words parsed.
  const app::TCommandLine line = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // A status here ends the program before any content is looked for.
  if (const auto status = plat::AnswerHelpOrProblem("varnel-player", app::UsageText(),
                                                    line.kind == app::TCommandLine::Kind::kHelp, line.problem))
    return *status;
  try {
    app::TConsoleTerminal terminal;
    const app::TContentPlaces places{app::ProgramFolder(), app::kProcessMountsFile};
    // The window is tried only when neither --serve nor --browser was given and a display variable
    // is set.
    if (!line.serve && !line.browser && app::HasDisplay()) {
      // An empty optional means the window could not be opened, so the code falls through to
      // serving for the browser.
      if (const std::optional<int> status = app::RunWindowPlayer(line.arguments, places, terminal)) return *status;
      terminal.Write("Cannot open the display: showing the content in the default browser.\n");
    }
    // Whether standard output is a terminal decides whether a bare URL or an instruction line is
    // printed.
    return app::RunPlayer(line, places, terminal, app::TUrlOutput{std::cout, plat::IsStandardOutputTerminal()});
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "Error: unexpected failure\n";
  }
  return 1;
}
