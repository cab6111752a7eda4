/*
 * Creates the web views and decides what their pages may do outside their own content. One
 * ephemeral web context carries the page scheme and, if asked for, WebDriver automation; each view
 * made here is connected to the page bridge and to the window drag code before its page loads.
 * Signal handlers then filter navigation, send outside links to the opener, show alert and confirm
 * as GTK dialogs, and cut the context menu down to editing items. They receive the WebShell as
 * user data, so it must outlive the views.
 */
#include "web_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "build_config.h"
#include "page_scheme.h"
#include "window_drag.h"

namespace wordloom::gtk {

namespace {

// ---- navigation ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* shell = static_cast<WebShell*>(data);
  // FALSE leaves the decision to WebKit's default handling. The two remaining types, navigation
  // and new window, both carry a navigation decision, which makes the cast below valid.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // what a page's own request returns

  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null address becomes an empty one, because a string_view must not be built from null.
  const std::string_view uri = uri_text ? uri_text : "";
  const bool link_click =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // The primary button, or none at all when a link is followed with the keyboard.
  const unsigned button = webkit_navigation_action_get_mouse_button(action);
  const bool primary_button = button == 1 || button == 0;
  const unsigned modifiers = webkit_navigation_action_get_modifiers(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;

  // A primary click on an outside link that asks for a new window (target "_blank", or Ctrl or
  // Shift held) goes to the default handler instead.
  const bool wants_new_window = new_window || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  // All four conditions count: a script's window.open is no link click and opens nothing outside,
  // and a middle click (button 2) fails the button test. Here "shell::" still means the namespace,
  // since a lookup before "::" ignores the local variable of that name.
  if (link_click && primary_button && wants_new_window && shell::is_external_link(uri)) {
    shell->opener().open_url(std::string(uri));
    // The view itself stays where it is; without this the page would be replaced by the link as
    // well.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // New windows are refused whatever their address; a navigation in the same view passes only if
  // the policy allows it. A plain click on an outside link therefore gets no special treatment and
  // is judged here.
  if (new_window || !shell->navigation_allowed(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Null tells WebKit that no new view is made, so window.open gets no window even if a request
  // comes this far.
  return nullptr;
}

// ---- alert and confirm as native dialogs ----

struct PendingDialog {
  // Holds a reference, released in on_dialog_response.
  WebKitScriptDialog* dialog;
  GtkWidget* box;
};

void on_dialog_response(GtkDialog* box, int response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  // Only a confirm has a result to set. Everything but OK counts as a refusal, including Escape or
  // closing the box by its frame. The result must be set before the dialog is closed, as closing
  // sends the answer to the page.
  if (webkit_script_dialog_get_dialog_type(pending->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(pending->dialog, response == GTK_RESPONSE_OK);
  webkit_script_dialog_close(pending->dialog);
  webkit_script_dialog_unref(pending->dialog);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* shell = static_cast<WebShell*>(data);
  if (shell->automation()) return FALSE;  // a WebDriver session answers the page's boxes itself
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Prompts and before-unload questions stay with WebKit's own dialogs.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;

  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // For a view that is not in a window, gtk_widget_get_toplevel returns the topmost widget it
  // finds, which may be the view itself; the check keeps that from being cast to a window.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  // The page's message goes in through "%s", so a percent sign in it is shown as text and not read
  // as a format.
  GtkWidget* box = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), build::kProductName);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);  // above the floating window, which stays on top
  // The page goes on running; the answer arrives when the user closes the box.
  auto* pending = new PendingDialog{webkit_script_dialog_ref(dialog), box};
  g_signal_connect(box, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_widget_show(box);
  // TRUE stops WebKit from showing its own dialog. The reference taken above keeps the script
  // dialog open until it is closed explicitly.
  return TRUE;
}

// ---- context menu: editing items only ----

bool keeps_menu_item(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return true;
    // An allow list: reload, back, opening links, the inspector and whatever WebKit adds later are
    // dropped unless named above.
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Removing an item changes the menu's own list, so the loop walks a copy. The copy is shallow:
  // g_list_free releases the links, not the items.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    // Separators are left for the second pass, when it is known which items remain between them.
    if (webkit_context_menu_item_is_separator(item)) continue;
    if (!keeps_menu_item(webkit_context_menu_item_get_stock_action(item)))
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // Drop separators left at the ends or doubled.
  bool previous_separator = true;
  // A fresh copy is needed, because the first one still points to items that have been removed and
  // may be gone.
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (previous_separator || !at->next))
      webkit_context_menu_remove(menu, item);
    else
      previous_separator = separator;
  }
  g_list_free(items);
  // TRUE suppresses the menu; FALSE lets WebKit show what is left.
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
}

// ---- WebDriver ----

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebShell*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The name and version are what WebKit's driver compares with the capabilities a client asks
  // for.
  webkit_application_info_set_name(info, kAutomationBrowserName);
  unsigned major = 0, minor = 0, micro = 0;
  // "2.5.1" gives 2, 5 and 1; parts that cannot be read keep their 0, so "2.5" counts as 2.5.0.
  std::sscanf(build::kVersion, "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // `data` is still the WebShell, passed on so that the session can ask it for the view to drive.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

WebShell::WebShell(PageBridge& bridge, Opener& opener, bool automation)
    : bridge_(bridge), opener_(opener), automation_(automation) {
  // Nothing of the page is kept on disk: it lives in the executable and keeps its state in the store.
  context_ = webkit_web_context_new_ephemeral();
  // This model does without WebKit's cache of loaded resources, which costs little for pages read
  // from memory.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Must come before the first view is created, since create_view starts loading an address of
  // this scheme at once.
  register_page_scheme(context_);
  if (automation_) {
    // Automation has to be allowed on the context before a session can start; the handler then
    // describes the program to the session.
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

WebShell::~WebShell() {
  // Drops only this object's reference; a view that still exists holds its own to the context.
  g_clear_object(&context_);
}

bool WebShell::navigation_allowed(std::string_view uri) const {
  return shell::navigation_allowed(uri, automation_);
}

// Returns a new widget with a floating reference, as GTK constructors do: the container it is
// added to becomes its owner. `related` may be null, which makes an independent view on this
// shell's context.
WebKitWebView* WebShell::create_view(std::string_view label, WebKitWebView* related, bool transparent) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The inspector is available only under automation. Hardware acceleration is off in every view,
  // transparent or not.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", automation_ ? TRUE : FALSE, "javascript-can-open-windows-automatically",
      FALSE, "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);

  // A related view shares the first view's web process, its context and its automation state.
  GtkWidget* widget =
      related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                        manager, "settings", settings, nullptr))
              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                        manager, "settings", settings, "is-controlled-by-automation",
                                        automation_, nullptr));
  // The view holds its own references to the settings and the manager; `manager` stays usable
  // below because the view keeps it alive.
  g_object_unref(settings);
  g_object_unref(manager);
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);

  if (transparent) {
    // Alpha 0 lets the window behind show through wherever the page paints nothing.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // The bridge and the drag handler must be in place before the load at the end, or the page's
  // first script could run without its message handler.
  bridge_.attach(view, manager);
  enable_window_drag(view, manager);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  // Emitted when the page calls window.close(). WebKit destroys nothing by itself, so the request
  // is passed on.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closing, gpointer data) {
                     static_cast<WebShell*>(data)->on_close_requested(closing);
                   }),
                   this);

  // The label only selects the address; it is not stored with the view here.
  webkit_web_view_load_uri(view, shell::page_address(label).c_str());
  return view;
}

}  // namespace wordloom::gtk
