#pragma once
// Keeping secrets out of crash dumps and away from other processes of the same user.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Sets the process's core-file limit (soft and hard) to 0: a crash writes no core file, and the
// crash collectors that honour the limit (systemd-coredump, apport) keep none. Inherited by the
// programs it starts. Answers false when the system refused.
bool process_cores_refuse();

// Marks the process not dumpable: a crash leaves no core file and other processes of the user
// cannot attach to it or read its memory. The desktop portal refuses every request of such a
// process (it cannot read the caller's /proc/<pid>/root). Answers false when the system refused.
bool process_dumps_refuse();

// True while the process is marked not dumpable.
bool process_dumpable();

// Overwrites the text's bytes with zeros in a way the compiler cannot drop, then empties it.
void secret_wipe(std::string& text);

// A text kept in memory of its own, locked against swap and left out of core dumps where the
// system allows; wiped when replaced or destroyed. Not copyable.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text);
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();

  // Replaces the held text.
  void assign(std::string_view text);
  std::string_view view() const { return {data_, size_}; }
  bool empty() const { return size_ == 0; }

 private:
  void release();
  char* data_ = nullptr;
  size_t size_ = 0;
  bool guarded_ = false;  // on pages of its own from sodium_malloc
};

}  // namespace platform
