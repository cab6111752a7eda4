#pragma once
// Serves the page embedded in the executable under its own origin, wordloom://app/, with the
// MIME types and the Content-Security-Policy of shell/page_policy.h.

#include "shell/page_policy.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace wordloom::gtk {

// Registers the scheme on `context` (secure, so the page is a secure context).
void register_page_scheme(WebKitWebContext* context);

}  // namespace wordloom::gtk
