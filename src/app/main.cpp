// The launcher executable's entry point: everything else is in the libraries.
#include "app/startup.hpp"

int main() {
  return velmoria::app::launcher_main();
}
