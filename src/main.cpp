// Entry point of the desktop program.
#include <string>
#include <vector>

#include "shell/shell.h"

int main(int argc, char** argv) {
  // Copied before GTK starts, so setup sees the command line as given.
  std::vector<std::string> args(argv, argv + argc);
  return vennic::gtk::run(std::move(args));
}
