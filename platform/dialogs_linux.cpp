// The system's file dialogs on Linux: GtkFileChooserNative, shown on GTK's thread.
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/dialogs.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Shown {
  DialogRequest request;
  std::promise<Result<DialogPaths>> done;
};

// GTK 3's filter patterns match case-sensitively; "csv" must also find "DADOS.CSV".
std::string pattern_any_case(const std::string& ext) {
  std::string p = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      p += '[';
      p += g_ascii_tolower(c);
      p += g_ascii_toupper(c);
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

gboolean unref_later(gpointer dialog) {
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
  DialogPaths paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      // Null for an item that is not a local path (a network location): it counts as nothing.
      char* path = g_file_get_path(G_FILE(f->data));
      if (path) paths.emplace_back(path);
      g_free(path);
    }
    g_slist_free_full(files, g_object_unref);
  }
  shown->done.set_value(std::move(paths));
  // Released after the signal has finished with it.
  g_idle_add(unref_later, dialog);
}

gboolean show_now(gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  const DialogRequest& r = shown->request;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Abrir";
  if (r.kind == PickerKind::folder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Escolher";
  } else if (r.kind == PickerKind::save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Salvar";
  }
  GtkFileChooserNative* native = gtk_file_chooser_native_new(r.title.c_str(), nullptr, action, accept, "_Cancelar");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, r.kind == PickerKind::open_many);
  if (r.kind != PickerKind::folder && (r.any_file || !r.filter_exts.empty())) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, r.filter_label.c_str());
    // A pattern, not a MIME type: the portal passes patterns on unchanged, and a program's type is
    // told apart from its contents, which not every file chooser reads.
    if (r.any_file)
      gtk_file_filter_add_pattern(filter, "*");
    else
      for (const auto& ext : r.filter_exts) gtk_file_filter_add_pattern(filter, pattern_any_case(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (r.kind == PickerKind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!r.folder.empty()) gtk_file_chooser_set_current_folder(chooser, r.folder.c_str());
    gtk_file_chooser_set_current_name(chooser, r.suggested_name.c_str());
  }
  g_signal_connect(native, "response", G_CALLBACK(on_response), shown);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  return G_SOURCE_REMOVE;
}

bool file_mentions(const fs::path& file, std::string_view text) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The data folders D-Bus and the portal read their service and back-end files from.
std::vector<fs::path> data_dirs() {
  std::vector<fs::path> dirs;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home)
    dirs.emplace_back(home);
  else if (const char* h = std::getenv("HOME"); h && *h)
    dirs.push_back(fs::path(h) / ".local" / "share");
  const char* list = std::getenv("XDG_DATA_DIRS");
  std::string all = list && *list ? list : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) dirs.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

}  // namespace

Result<DialogPaths> dialog_show(const DialogRequest& request) {
  auto shown = std::make_unique<Shown>();
  shown->request = request;
  auto answer = shown->done.get_future();
  g_idle_add(show_now, shown.release());
  return answer.get();
}

bool dialogs_own_gtk_thread() {
  static const bool started = [] {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    auto ready = std::make_shared<std::promise<bool>>();
    auto up = ready->get_future();
    std::thread([ready] {
      if (!gtk_init_check(nullptr, nullptr)) {
        ready->set_value(false);
        return;
      }
      ready->set_value(true);
      gtk_main();
    }).detach();
    return up.get();
  }();
  return started;
}

bool desktop_portal_offered() {
  for (const auto& dir : data_dirs()) {
    std::error_code ec;
    if (fs::exists(dir / "dbus-1" / "services" / "org.freedesktop.portal.Desktop.service", ec)) return true;
  }
  return false;
}

void dialogs_prefer_portal() {
  if (std::getenv("GTK_USE_PORTAL")) return;
  bool portal = false, chooser = false;
  for (const auto& dir : data_dirs()) {
    std::error_code ec;
    if (fs::exists(dir / "dbus-1" / "services" / "org.freedesktop.portal.Desktop.service", ec)) portal = true;
    fs::directory_iterator backends(dir / "xdg-desktop-portal" / "portals", ec);
    if (ec) continue;
    for (const auto& entry : backends)
      if (entry.path().extension() == ".portal" &&
          file_mentions(entry.path(), "org.freedesktop.impl.portal.FileChooser"))
        chooser = true;
  }
  // Without a file-chooser back end the portal would answer every dialog as cancelled.
  if (portal && chooser) setenv("GTK_USE_PORTAL", "1", 0);
}

}  // namespace platform
