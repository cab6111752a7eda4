#pragma once
// Moving an undecorated window by its page's title bar. The page marks the area with
// `data-drag-region`; a small script in the view reports a primary press there (not on a button,
// link or text box) and the window follows the pointer until the button is let go.

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace wordloom::gtk {

inline constexpr const char* kDragHandlerName = "wordloomDrag";

// Installs the press script and its handler for `view`. Main thread only.
void enable_window_drag(WebKitWebView* view, WebKitUserContentManager* manager);

}  // namespace wordloom::gtk
