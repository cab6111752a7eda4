// `wordloom trigger` on Windows: not offered yet. The hotkey is registered system-wide there, so
// nothing needs a desktop shortcut that runs a command.

#include <ostream>

#include "app/desktop.h"

namespace wordloom {

int trigger_running_copy(std::ostream& error) {
  error << "wordloom: trigger is not available on Windows; press the hotkey instead\n";
  return 1;
}

}  // namespace wordloom
