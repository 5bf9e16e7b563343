// Two processes on one data folder: a `serve` door and a loop of `call`s write documents and
// statement imports at the same time. A write that reads first must wait for the other process's
// writer (the busy time-out) instead of failing with the library's "database is locked", and every
// write either process acknowledged must be in the database afterwards.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int seconds_writing = 10;

// One write as the page sends it; `label` makes the record's title or description unique.
Json doc_args(const std::string& label) {
  return Json{{"doc",
               {{"id", nullptr},
                {"scope", "personal"},
                {"kind", "proposta"},
                {"title", label},
                {"status", "rascunho"},
                {"issuedAt", "2026-03-01"},
                {"validDays", 15},
                {"items", Json::array({Json{{"name", "Projeto"}, {"qty", 1}, {"value", 100}}})}}}};
}
Json import_args(const std::string& label) {
  return Json{
      {"scope", "personal"},
      {"account", ""},
      {"rows",
       Json::array({Json{{"date", "2026-03-01"}, {"description", label}, {"amount", 1234}, {"key", "k " + label}}})}};
}

struct Write {
  std::string command, label;
  bool ok;
  std::string text;
};

// The call loop of the second process, as shell text: every answer becomes one line
// "<command> <label>\t<ok|err>\t<answer>" in `log`. The labels are "call <n>".
std::string call_loop(const fs::path& log) {
  std::string doc = json_write(doc_args("@"));
  std::string import = json_write(import_args("@"));
  // The label goes where "@" stands, spliced in from the shell's counter.
  auto spliced = [](std::string json) {
    std::string out;
    for (char c : json) out += c == '@' ? std::string("call '\"$n\"'") : std::string(1, c);
    return "'" + out + "'";
  };
  const std::string q = "'" + std::string(QUORVELLE_BIN) + "'";
  auto one = [&](const std::string& command, const std::string& args) {
    return "  if out=$(" + q + " call " + command + " " + args + " 2>&1); then r=ok; else r=err; fi\n" +
           "  printf '%s\\t%s\\t%s\\n' \"" + command + " call $n\" \"$r\" \"$out\" >>'" + log.string() + "'\n";
  };
  return "end=$(( $(date +%s) + " + std::to_string(seconds_writing) +
         " ))\n"
         "n=0\n"
         "while [ \"$(date +%s)\" -lt \"$end\" ]; do\n"
         "  n=$((n+1))\n" +
         one("doc_save", spliced(doc)) + one("finance_import", spliced(import)) + "done\n";
}

std::vector<Write> read_log(const fs::path& log) {
  std::vector<Write> out;
  std::istringstream lines(file_text(log));
  std::string line;
  while (std::getline(lines, line)) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) {
      out.push_back({"?", line, false, "linha ilegível"});
      continue;
    }
    std::string head = line.substr(0, a);
    size_t space = head.find(' ');
    out.push_back(
        {head.substr(0, space), head.substr(space + 1), line.substr(a + 1, b - a - 1) == "ok", line.substr(b + 1)});
  }
  return out;
}

struct TwoProcesses : KeyringHome {};

TEST_F(TwoProcesses, ReadThenWriteCommandsWaitForEachOtherAndKeepEveryAcknowledgedWrite) {
  const fs::path door_line = home / "door.txt", log = home / "calls.txt", stop = home / "stop";
  const std::string q = "'" + std::string(QUORVELLE_BIN) + "'";
  // Inside one keyring: the door starts; once it printed its address the call loop runs; the door
  // is stopped when this test says it is done with it.
  std::string script = q + " serve >'" + door_line.string() +
                       "' 2>/dev/null & door=$!\n"
                       "i=0; until [ -s '" +
                       door_line.string() + "' ] || [ $i -gt 600 ]; do sleep 0.05; i=$((i+1)); done\n" +
                       call_loop(log) + "i=0; until [ -e '" + stop.string() +
                       "' ] || [ $i -gt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                       "kill -TERM $door; wait $door\n";
  const fs::path script_file = home / "run.sh";
  std::ofstream(script_file) << script;
  std::thread second([&] { shell("sh '" + script_file.string() + "'"); });

  // The door's own writes, as fast as it answers, for as long as the call loop runs.
  std::vector<Write> writes;
  std::smatch m;
  std::string line;
  for (int i = 0; i < 600 && !std::regex_search(line = file_text(door_line), m,
                             std::regex("127\\.0\\.0\\.1:([0-9]+)/#token=([0-9a-f]{64})"));
       ++i)
    std::this_thread::sleep_for(50ms);
  if (m.empty()) {
    std::ofstream(stop) << "";
    second.join();
    FAIL() << "a porta não deu seu endereço: " << line;
  }
  const std::string token = m[2];
  httplib::Client door("127.0.0.1", std::stoi(m[1]));
  door.set_read_timeout(30, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_writing);
  for (int n = 1; std::chrono::steady_clock::now() < until; ++n) {
    for (const auto& [command, args] :
         {std::pair{std::string("doc_save"), doc_args("door " + std::to_string(n))},
          std::pair{std::string("finance_import"), import_args("door " + std::to_string(n))}}) {
      auto res = door.Post("/invoke", {{"X-Quorvelle-Token", token}},
                           json_write(Json{{"cmd", command}, {"args", args}}), "application/json");
      Write w{command, "door " + std::to_string(n), false, res ? res->body : "sem resposta da porta"};
      if (res && res->status == 200) {
        auto body = json_parse(res->body);
        w.ok = body && body->contains("ok");
        if (body && body->contains("err")) w.text = (*body)["err"].get<std::string>();
      }
      writes.push_back(std::move(w));
    }
  }
  std::ofstream(stop) << "";
  second.join();
  for (auto& w : read_log(log)) writes.push_back(std::move(w));

  size_t from_calls = 0, from_door = 0, failed = 0;
  for (const auto& w : writes) {
    (w.label.rfind("door", 0) == 0 ? from_door : from_calls)++;
    if (!w.ok && ++failed <= 5) ADD_FAILURE() << w.command << " " << w.label << ": " << w.text;
  }
  EXPECT_EQ(failed, 0u) << "de " << writes.size() << " escritas";
  EXPECT_GT(from_calls, 0u);
  EXPECT_GT(from_door, 0u);

  // Every acknowledged write is stored: each document by its title, each import by its text.
  Outcome docs = shell(q + " call doc_list '{\"scope\":\"personal\"}'");
  Outcome txs =
      shell(q + " call finance_list '{\"scope\":\"personal\",\"from\":\"2026-03-01\",\"to\":\"2026-03-01\"}'");
  ASSERT_EQ(docs.status, 0) << docs.err;
  ASSERT_EQ(txs.status, 0) << txs.err;
  auto doc_rows = json_parse(docs.out);
  auto tx_rows = json_parse(txs.out);
  ASSERT_TRUE(doc_rows && tx_rows) << docs.out << txs.out;
  std::set<std::string> titles, descriptions;
  for (const auto& d : *doc_rows) titles.insert(d["title"].get<std::string>());
  for (const auto& t : *tx_rows) descriptions.insert(t["description"].get<std::string>());
  size_t missing = 0;
  for (const auto& w : writes) {
    if (!w.ok) continue;
    const auto& stored = w.command == "doc_save" ? titles : descriptions;
    if (!stored.count(w.label) && ++missing <= 5) ADD_FAILURE() << w.command << " " << w.label << " não ficou gravado";
  }
  EXPECT_EQ(missing, 0u);
}

}  // namespace
