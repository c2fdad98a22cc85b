/*
 * Hands the whole run to launcher_main and returns its exit code.
 */
#include "app/startup.hpp"

int main() {
  return velmoria::app::launcher_main();
}
