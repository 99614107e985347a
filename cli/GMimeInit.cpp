#include "cli/GMimeInit.h"

#include <gmime/gmime.h>

GMimeInit::GMimeInit() { g_mime_init(); }

GMimeInit::~GMimeInit() { g_mime_shutdown(); }

// The function-local static runs g_mime_init once, even across threads.
void GMimeInit::Ensure() {
  static const GMimeInit session;  // destroyed at exit
}
