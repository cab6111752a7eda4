/*
 * Builds GTK message boxes and file choosers and turns their responses into plain return values.
 * For a worker, a "response" handler on the main thread fills a promise while the worker waits on
 * its future. The two message calls go through message_box and wait_for_response; the two file
 * calls go through choose_file, whose chooser is released by its own response handler. On the main
 * thread the first pair relies on gtk_dialog_run, the second on a loop that polls the future.
 */
#include "gtk_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "main_thread.h"

namespace wordloom::gtk {

namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
    default:
      return GTK_MESSAGE_INFO;
  }
}

// Shows the dialog and blocks the calling worker until its first response; the main loop runs on.
int wait_for_response(GtkWidget* dialog) {
  // Waiting on the future here would stop the very loop that has to deliver the response, so GTK's
  // nested loop does the waiting.
  if (on_main_thread()) return gtk_dialog_run(GTK_DIALOG(dialog));
  std::promise<int> answer;
  auto response = answer.get_future();
  // The promise can be captured by reference because this function stays blocked in get() until
  // the handler has set the value.
  post_to_main([dialog, &answer] {
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int id, gpointer data) {
                       // The handler's data is a local of the waiting worker and a promise takes
                       // only one value, so the handler is removed before the worker can wake.
                       g_signal_handlers_disconnect_by_data(self, data);  // answer once
                       static_cast<std::promise<int>*>(data)->set_value(id);
                     }),
                     &answer);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  });
  return response.get();
}

int message_box(GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                const std::string& text) {
  GtkWidget* dialog = run_on_main([&] {
    // The text goes in as an argument of "%s", so a percent sign in it, as in "50% done", is shown
    // and not read as a format.
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);  // no parent window: keep it in sight
    return d;
  });
  const int response = wait_for_response(dialog);
  run_on_main([dialog] { gtk_widget_destroy(dialog); });
  return response;
}

std::optional<std::filesystem::path> choose_file(GtkFileChooserAction action, const std::string& title,
                                                 const std::string& default_name, const FileFilter& filter) {
  // The native chooser uses the desktop portal where one runs and GTK's own dialog elsewhere.
  auto result = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto chosen = result->get_future();
  // Copies what it uses, the strings and the shared promise included, so it can be posted to the
  // main thread as it is.
  auto show = [=] {
    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), nullptr, action, saving ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    if (saving) {
      gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
      gtk_file_chooser_set_current_name(files, default_name.c_str());
    }
    GtkFileFilter* wanted = gtk_file_filter_new();
    gtk_file_filter_set_name(wanted, filter.name.c_str());
    gtk_file_filter_add_pattern(wanted, ("*." + filter.extension).c_str());
    gtk_file_chooser_add_filter(files, wanted);  // takes the filter

    // Signal data is a plain pointer, so a heap copy of the shared_ptr keeps the promise alive
    // until the handler deletes it.
    auto* holder = new std::shared_ptr<std::promise<std::optional<std::filesystem::path>>>(result);
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
          auto* promise =
              static_cast<std::shared_ptr<std::promise<std::optional<std::filesystem::path>>>*>(data);
          std::optional<std::filesystem::path> path;
          if (response == GTK_RESPONSE_ACCEPT) {
            // The name is null when the choice has no local path; the caller then gets nothing,
            // just as after a cancel.
            if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
              path = name;
              g_free(name);
            }
          }
          (*promise)->set_value(std::move(path));
          delete promise;
          g_object_unref(native);
        }),
        holder);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  };
  if (on_main_thread()) {
    show();
    // On the main thread the answer needs the loop to keep running meanwhile.
    while (chosen.wait_for(std::chrono::seconds(0)) != std::future_status::ready) gtk_main_iteration();
  } else {
    post_to_main(show);
  }
  return chosen.get();
}

}  // namespace

void GtkDialogs::message(MessageKind kind, const std::string& title, const std::string& text) {
  message_box(message_type(kind), GTK_BUTTONS_OK, title, text);
}

bool GtkDialogs::ask(MessageKind kind, const std::string& title, const std::string& text) {
  // Only the Yes response gives true; every other response id counts as no.
  return message_box(message_type(kind), GTK_BUTTONS_YES_NO, title, text) == GTK_RESPONSE_YES;
}

std::optional<std::filesystem::path> GtkDialogs::save_file(const std::string& title,
                                                           const std::string& default_name,
                                                           const FileFilter& filter) {
  return choose_file(GTK_FILE_CHOOSER_ACTION_SAVE, title, default_name, filter);
}

std::optional<std::filesystem::path> GtkDialogs::open_file(const std::string& title,
                                                           const FileFilter& filter) {
  return choose_file(GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filter);
}

}  // namespace wordloom::gtk
