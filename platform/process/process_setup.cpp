/*
 * Ignoring SIGPIPE holds for the whole process from the first call on.
 */
#include "platform/process/process_setup.h"

#include <csignal>

namespace plat {

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace plat
