#pragma once
// A recording `xdg-open` put first on PATH for the life of the object: each start appends one
// line "<argument count>:<first argument>" to a file, so a test reads what would have opened and
// nothing real ever does. `without()` leaves PATH with no opener at all, `failing()` puts one
// that records and then ends as the real one does when the desktop has nothing to open with, and
// `blocking()` one that records and then keeps its answer until the test calls `release()`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

struct FakeOpener {
  std::filesystem::path bin, record, gate;
  std::string saved_path;

  // `dir` holds the fake and its record; it must outlive the object.
  explicit FakeOpener(const std::filesystem::path& dir)
      : bin(dir / "bin"), record(dir / "opened"), gate(dir / "answer") {
    const char* p = std::getenv("PATH");
    saved_path = p ? p : "";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >>'" << record.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", saved_path.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // PATH with only an empty folder: starting the opener fails.
  void without() { setenv("PATH", (bin.parent_path() / "nada").c_str(), 1); }

  // An opener that records its start, says in its log it found no method and exits with code 3.
  void failing() {
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >>'" << record.string()
                                    << "'\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  }

  // An opener that records its start, then waits for `release()` (twenty seconds at most) and
  // exits with `code`.
  void blocking(int code) {
    std::filesystem::remove(gate);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >>'" << record.string() << "'\ni=0\n"
                                    << "while [ ! -e '" << gate.string()
                                    << "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                    << "exit " << code << "\n";
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  }
  void release() const { std::ofstream(gate) << "\n"; }

  // Every line recorded so far.
  std::string text() const {
    std::ifstream in(record, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The record once it holds `lines` lines (the opener runs detached, so it may come late); after
  // ten seconds the test fails and gets what there is.
  std::string wait(size_t lines) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string s;
    for (;;) {
      s = text();
      if (static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) >= lines) return s;
      if (std::chrono::steady_clock::now() > limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "o xdg-open falso recebeu menos de " << lines << " endereço(s): " << s;
    return s;
  }
  // True when nothing reached the opener after a moment's grace for a late start.
  bool untouched() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return !std::filesystem::exists(record);
  }
};
