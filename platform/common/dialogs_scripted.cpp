// The scripted picker of the tests: queued answers in a JSON file instead of a person.
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "common/json.h"
#include "platform/dialogs.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string_view kind_name(PickerKind k) {
  switch (k) {
    case PickerKind::folder:
      return "folder";
    case PickerKind::open_one:
      return "open";
    case PickerKind::open_many:
      return "openMany";
    case PickerKind::save:
      return "save";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "?";
}

// A queued path: a text, or {"bytes": "<hex>"} for a name that is not valid UTF-8.
Result<std::string> path_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.contains("bytes") && v["bytes"].is_string()) {
    const std::string hex = v["bytes"].get<std::string>();
    if (hex.size() % 2 != 0) return fail("seletor de teste: bytes em hexadecimal de tamanho ímpar");
    std::string out;
    // Two digits make one byte: "c3a9" gives the bytes C3 and A9. `used` tells whether both digits
    // were read: "4g" stops after one, and "zz" throws and sets it to 0, so both are refused.
    for (size_t i = 0; i < hex.size(); i += 2) {
      size_t used = 0;
      int byte = 0;
      try {
        byte = std::stoi(hex.substr(i, 2), &used, 16);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != 2) return fail("seletor de teste: bytes em hexadecimal inválidos");
      out += static_cast<char>(byte);
    }
    return out;
  }
  return fail("seletor de teste: resposta que não é caminho, lista de caminhos nem null: " + json_write(v));
}

// Null gives an empty list, which stands for a cancelled dialog; a single path gives a list of
// one. In an array, one bad item fails the whole answer and the paths before it are dropped.
Result<DialogPaths> answer_of(const Json& v) {
  DialogPaths paths;
  if (v.is_null()) return paths;
  if (v.is_array()) {
    for (const auto& item : v) {
      auto p = path_of(item);
      if (!p) return std::move(p).take_error();
      paths.push_back(std::move(*p));
    }
    return paths;
  }
  auto p = path_of(v);
  if (!p) return std::move(p).take_error();
  paths.push_back(std::move(*p));
  return paths;
}

// The text goes to a sibling ".part" file that is flushed and closed before the rename, so a
// failed write leaves the queue as it was.
Result<void> write_whole(const fs::path& path, const std::string& text) {
  fs::path part = path;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return fail("seletor de teste: não deu para gravar " + part.string());
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) return fail("seletor de teste: não deu para gravar " + path.string() + ": " + ec.message());
  return {};
}

}  // namespace

DialogService dialogs_scripted(fs::path file) {
  return [file](const DialogRequest& request) -> Result<DialogPaths> {
    // Two pickers may be open at once; each takes its own answer.
    static std::mutex serial;
    // Held until the answer is returned, so reading the queue, logging the request and writing the
    // rest back are one step for the threads of this process.
    std::lock_guard guard(serial);

    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("seletor de teste: não deu para ler " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    auto queue = json_parse(text.str());
    if (!queue || !queue->is_array())
      return fail("seletor de teste: " + file.string() + " não é uma lista JSON de respostas");
    // These checks come before the log is written, so a dialog that finds no answer adds no line
    // to ".shown".
    if (queue->empty()) return fail("seletor de teste: nenhuma resposta na fila de " + file.string());

    OJson shown = {
        {"kind", kind_name(request.kind)},   {"title", request.title},      {"filterLabel", request.filter_label},
        {"filterExts", request.filter_exts}, {"anyFile", request.any_file}, {"suggestedName", request.suggested_name},
        {"folder", request.folder}};
    fs::path log = file;
    log += ".shown";
    std::ofstream(log, std::ios::binary | std::ios::app) << json_write(shown) << '\n';

    Json answer = (*queue)[0];
    queue->erase(queue->begin());
    // If the shortened queue can't be saved, the dialog fails without giving its answer, which
    // stays first in the file; the ".shown" line has been written by then.
    TRY(write_whole(file, json_write(*queue)));
    // Converted only after the queue is saved, so a malformed answer is used up and the next
    // dialog moves on to the one after it.
    return answer_of(answer);
  };
}

}  // namespace platform
