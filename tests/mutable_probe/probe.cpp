// What scripts/check-no-mutable-globals must refuse: a mutable global and a function-local
// static. Built only to check that check.
#include <string>

int qm_probe_counter = 0;

const std::string& QmProbeName() {
  static const std::string name = "probe";
  return name;
}
