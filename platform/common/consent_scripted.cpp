// The scripted user-consent verifiers of the tests: queued endings instead of a person.
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "common/json.h"
#include "platform/consent.h"

namespace fs = std::filesystem;

namespace platform {

void ConsentScript::available_set(bool on) {
  std::lock_guard g(m_);
  available_ = on;
}

void ConsentScript::push(ConsentEnding ending, std::string error_text) {
  std::lock_guard g(m_);
  queue_.push_back({ending, std::move(error_text)});
}

// Call it after held_wait() has returned: prompt() clears released_ as it starts to hold, so an
// ending given earlier is lost.
void ConsentScript::release(ConsentEnding ending, std::string error_text) {
  std::lock_guard g(m_);
  released_ = Ending{ending, std::move(error_text)};
  cv_.notify_all();
}

void ConsentScript::held_wait() {
  std::unique_lock g(m_);
  cv_.wait(g, [this] { return holding_; });
}

std::vector<std::string> ConsentScript::shown() {
  std::lock_guard g(m_);
  return shown_;
}

// The message is recorded before the queue is checked, so shown() also lists a prompt that failed
// on an empty queue.
Result<bool> ConsentScript::prompt(const std::string& message) {
  std::unique_lock g(m_);
  shown_.push_back(message);
  if (queue_.empty()) return fail("roteiro de biometria vazio");
  Ending e = queue_.front();
  queue_.pop_front();
  if (e.kind == ConsentEnding::hold) {
    holding_ = true;
    released_.reset();
    cv_.notify_all();
    // Waiting gives up m_, which lets release(), the cancel and shown() run while the prompt is
    // open.
    cv_.wait(g, [this] { return released_.has_value(); });
    holding_ = false;
    e = *released_;
    released_.reset();
  }
  switch (e.kind) {
    case ConsentEnding::verified:
      return true;
    case ConsentEnding::refused:
      return false;
    // Besides `error`, this catches a `hold` passed to release(): it ends as a failure and does
    // not hold again.
    default:
      return fail(e.error_text.empty() ? std::string("falha da plataforma") : e.error_text);
  }
}

// The three functions capture `this`, so the script must outlive every copy of the verifier it
// returns.
ConsentVerifier ConsentScript::verifier() {
  return {
      [this] {
        std::lock_guard g(m_);
        return available_;
      },
      [this](const std::string& message) { return prompt(message); },
      [this] {
        std::lock_guard g(m_);
        // Acts only on a held prompt with no ending yet; a release that came first is kept, and a
        // cancel with nothing held leaves no trace for the next prompt.
        if (holding_ && !released_) {
          released_ = Ending{ConsentEnding::refused, ""};
          cv_.notify_all();
        }
      },
  };
}

namespace {

// A missing file, malformed JSON and a root that is not an object all give the same empty result,
// so callers can't tell them apart.
std::optional<Json> script_read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto j = json_parse(text.str());
  if (!j || !j->is_object()) return std::nullopt;
  return *j;
}

// Writes a sibling file and renames it over the target, so a process reading meanwhile finds the
// old script or the new one, not half of one.
bool script_write(const fs::path& file, const Json& j) {
  fs::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << json_write(j);
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  return !ec;
}

// Turns one answer of the file into the verifier's result; anything outside the known forms is a
// failure that quotes the answer, so a typo in a script shows up in the test.
Result<bool> ending_of(const Json& answer) {
  if (answer == "verified") return true;
  if (answer == "refused") return false;
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
    return fail(answer["error"].get<std::string>());
  return fail("roteiro de biometria: resposta desconhecida " + json_write(answer));
}

}  // namespace

ConsentVerifier consent_scripted_file(fs::path file) {
  // One prompt at a time reads and writes the file.
  static std::mutex serial;
  // Shared by the verify and cancel functions, so copies of this verifier still reach the same
  // flag.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  return {
      [file] {
        std::lock_guard g(serial);
        auto j = script_read(file);
        return j && j->contains("available") && (*j)["available"] == true;
      },
      [file, cancelled](const std::string& message) -> Result<bool> {
        // Forgets a cancel left from before this prompt, which would otherwise end its hold as
        // refused.
        cancelled->store(false);
        Json answer;
        {
          // Held from the read to the write back, so two prompts in this process can't take the
          // same answer. It is let go before the hold loop, which may last long.
          std::lock_guard g(serial);
          auto j = script_read(file);
          if (!j) return fail("roteiro de biometria ilegível: " + file.string());
          fs::path log = file;
          log += ".shown";
          std::ofstream(log, std::ios::binary | std::ios::app) << json_write(Json{{"message", message}}) << '\n';
          Json& answers = (*j)["answers"];
          if (!answers.is_array() || answers.empty()) return fail("roteiro de biometria vazio");
          answer = answers[0];
          answers.erase(answers.begin());
          if (!script_write(file, *j)) return fail("roteiro de biometria: não deu para gravar " + file.string());
        }
        // Each pass sleeps 50 ms and rereads the file. A cancel sets "refused", but a "release"
        // found in the same pass replaces it. A "release" of "hold" is ignored, so the wait goes
        // on.
        while (answer == "hold") {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          if (cancelled->load()) answer = "refused";
          std::lock_guard g(serial);
          auto j = script_read(file);
          if (j && j->contains("release") && (*j)["release"] != "hold") {
            answer = (*j)["release"];
            j->erase("release");
            (void)script_write(file, *j);
          }
        }
        return ending_of(answer);
      },
      [cancelled] { cancelled->store(true); },
  };
}

}  // namespace platform
