// qm5786cli: the flash writer for scripts and the production line.
#include "cli/commands.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
  qm::cli::PrepareConsole();
  return qm::cli::Main(argc, argv);
}
