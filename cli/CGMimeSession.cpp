/*
 * Initializes GMime once on the first Ensure and shuts it down at exit.
 */
#include "cli/CGMimeSession.h"

#include <gmime/gmime.h>

CGMimeSession::CGMimeSession() { g_mime_init(); }

CGMimeSession::~CGMimeSession() { g_mime_shutdown(); }

void CGMimeSession::Ensure() {
  static const CGMimeSession session;  // destroyed at exit
}
