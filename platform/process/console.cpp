/*
 * isatty returns 1 only for a terminal, so anything else counts as no terminal.
 */
#include "platform/process/console.h"

#include <unistd.h>

namespace plat {

bool IsStandardInputTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool IsStandardOutputTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace plat
