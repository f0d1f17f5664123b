// qm5786cli: the flash writer for scripts and the production line.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
  using namespace qm::cli;
  PrepareConsole();
  if (argc < 2) return Usage();
  std::string command = argv[1];
  Args args(argv + 2, argv + argc);
  if (command == "image") return ImageCommand(args);
  if (command == "ports") return PortsCommand(args);
  if (command == "write") return WriteCommand(args);
  if (command == "mac") return MacCommand(args);

  return Usage();
}
