#pragma once
// The system's file dialogs: a folder picker, a single-file and a multiple-file picker, and a save
// picker, each with a window title; the file pickers take one type filter (a name and extensions
// without dots), the save picker a suggested file name.
//
// The desktop program shows them with GtkFileChooserNative, which goes through the desktop portal
// where one runs (dialogs_prefer_portal) and is otherwise GTK's own dialog. A dialog lives on the
// GTK thread; the caller is a worker that waits for the user's answer, with no time-out, so the
// windows and the other commands stay responsive meanwhile.
//
// The answer is the chosen paths exactly as the system gives them (file-system bytes, which need
// not be valid UTF-8), in the dialog's order; none when the user cancelled. An item that is not a
// local path counts as nothing.
//
// Tests use the scripted picker instead: answers queued in a file, taken one per dialog, with a
// record of what each dialog was shown with.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace platform {

enum class PickerKind { folder, open_one, open_many, save };

struct DialogRequest {
  PickerKind kind = PickerKind::folder;
  std::string title;
  std::string filter_label;              // file pickers only
  std::vector<std::string> filter_exts;  // file pickers only; lower case, without dots
  // File pickers only: the filter shows every file instead of filter_exts, for a program, which on
  // Linux has no extension.
  bool any_file = false;
  std::string suggested_name;  // save picker only
  // Save picker only: the folder it opens in, when it must ask again about a name in a folder the
  // user has already chosen. Empty: the system's choice.
  std::string folder;
};

using DialogPaths = std::vector<std::string>;

// What shows a dialog and waits for its answer. A failure is a message for the user (no dialog
// could be shown, the script ran dry), never a cancel.
using DialogService = std::function<Result<DialogPaths>(const DialogRequest&)>;

// Shows the dialog on the thread that runs GTK's main loop (the default main context) and blocks
// the calling thread until the user closes it. Requires GTK initialised and its loop running on
// another thread: the window door's, or the one dialogs_own_gtk_thread starts.
Result<DialogPaths> dialog_show(const DialogRequest& request);

// For doors without a window (`call`, `repl`): initialises GTK on a thread of its own and runs its
// loop there, once per process; later calls answer the first one's outcome. False when there is
// no display or GTK cannot start on it.
bool dialogs_own_gtk_thread();

// True when the session can start the desktop portal (its D-Bus service is installed), which the
// file dialogs and the capture shortcut then go through.
bool desktop_portal_offered();

// Chooses the desktop portal for GTK's file dialogs when one is installed with a file-chooser
// back end (GTK 3 only uses it inside a sandbox or when told to). Touches the environment, so it
// must run before GTK starts and before other threads are started; an explicit GTK_USE_PORTAL is
// left as it is.
void dialogs_prefer_portal();

// The scripted picker. `file` holds a JSON array of queued answers, each a path, a list of paths
// or null (cancelled); every dialog takes the first and writes the rest back, so the queue also
// runs across processes. Each dialog appends one JSON line {"kind","title","filterLabel",
// "filterExts","anyFile","suggestedName","folder"} to `file` + ".shown". A missing, unreadable or empty
// queue is a failure with a message.
DialogService dialogs_scripted(std::filesystem::path file);

// The message of a door that cannot show a system dialog (a browser tab, no display).
inline constexpr std::string_view dialogs_unavailable =
    "a janela do sistema para escolher arquivos e pastas não abre aqui (no navegador ou sem tela); use o "
    "Quorvelle na janela do programa";

}  // namespace platform
