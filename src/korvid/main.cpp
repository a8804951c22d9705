// Entry of the terminal. Start-up runs in a fixed order; later steps join as they are built.
#include "korvid/util/log.h"
#include "korvid/util/trace.h"

int main(int /*argc*/, char** /*argv*/) {
  korvid::log::init();
  korvid::trace_announce();
  return 0;
}
