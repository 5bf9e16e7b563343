// The file pickers and the dialog-path registry: the extension and file-name rules, the grants
// (kinds, matching, expiry, capacity) on a stepped clock, and the three picker commands through
// the dispatcher with the scripted picker standing in for the person at the dialog.
#include "pick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/live.h"
#include "platform/dialogs.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The registry's clock, stepped by the tests.
struct SteppedClock {
  // Starts at the real time, and after that moves only when a test adds to it.
  Clock::time_point now = Clock::now();
  // The registry is shared by the whole process, so it is emptied before and after each use. The
  // lambda holds `this`: the object must stay where it is and outlive every registry call made
  // under it.
  SteppedClock() {
    dialog_paths_clear();
    dialog_clock_use([this] { return now; });
  }
  ~SteppedClock() {
    // The lambda is taken out first, so the registry can't call into an object that is gone.
    dialog_clock_use(nullptr);
    dialog_paths_clear();
  }
};

// ---- rules ----

std::string repeat(std::string_view s, int n) {
  // Joins n copies of the text; with "é" the result has n characters but 2n bytes, which the
  // length rule needs to tell apart.
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The plain functions under the pickers, with no dialog or registry involved: cleaning extension
// lists, cleaning suggested names, reading a path's extension and building the key by which paths
// are compared.
TEST(PickRules, ExtensionsNamesAndKeys) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    V exts;
    V want;
  };
  // Blanks and leading dots go, letters become lower case, and whatever is still not a plain ASCII
  // extension of one to ten bytes is dropped without an error. So "..csv" gives "csv" while
  // "tar.gz" is dropped. Duplicates stay, and the order is kept.
  const Case ext_cases[] = {
      {"blanks, dots, case, bad characters, too long", {".PDF", " csv ", "x y", "", "abcdefghijk"}, {"pdf", "csv"}},
      {"leading dots all go", {"..csv", "csv", ".csv"}, {"csv", "csv", "csv"}},
      {"only dots", {"..."}, {}},
      {"ten bytes is the longest", {"abcdefghij", "ABCDEFGHIJK"}, {"abcdefghij"}},
      {"Unicode blanks trimmed", {"\u00a0qbak\u2003"}, {"qbak"}},
      {"non-ASCII letters refused", {"pdé", "ﬁle"}, {}},
      {"inner dot refused", {"tar.gz"}, {}},
      {"nothing given", {}, {}},
  };
  for (const auto& c : ext_cases) EXPECT_EQ(ext_list_normalize(c.exts), c.want) << c.name;

  EXPECT_EQ(exts_dotted({"qbak"}), V{".qbak"});
  EXPECT_EQ(exts_dotted({"a", "b"}), (V{".a", ".b"}));

  struct NameCase {
    const char* name;
    std::string in;
    std::string want;
  };
  // Reserved and control characters are removed before the cut to 120, so ten question marks
  // followed by 120 letters keep all the letters. The cut counts characters: 130 "é" become 120,
  // which is 240 bytes. In the last case "[2J" stays, being ordinary text once the escape byte is
  // gone; its literal is split because the "d" would otherwise be read as part of the hex escape.
  const NameCase names[] = {
      {"reserved characters removed", "a/b:c?.ics", "abc.ics"},
      {"every reserved character", "\"*/:<>?\\|x", "x"},
      {"200 characters cut to 120", std::string(200, 'n'), std::string(120, 'n')},
      {"counted in characters, not bytes", repeat("é", 130), repeat("é", 120)},
      {"removed characters do not count", std::string(10, '?') + std::string(120, 'n'), std::string(120, 'n')},
      {"blanks and a trailing dot stay", " nota . ", " nota . "},
      // A terminal listing the folder would obey them.
      {"control characters removed", "a\tb\nc\x1b[2J\x7f\xc2\x9b" "d\r.ics", "abc[2Jd.ics"},
  };
  for (const auto& c : names) EXPECT_EQ(file_name_clean(c.in), c.want) << c.name;

  struct PathCase {
    const char* path;
    const char* ext;
  };
  // Only the last dot of the file name counts, and not when it opens the name: ".bashrc" has no
  // extension, while "..csv" has "csv". A dot in a folder's name is ignored, and a final dot gives
  // an empty extension.
  const PathCase exts[] = {
      {"/docs/relatório.HTML", "html"},
      {"/docs/a.tar.GZ", "gz"},
      {"/docs/.bashrc", ""},
      {"/docs/semponto", ""},
      {"/docs.d/semponto", ""},
      {"/docs/a.", ""},
      {"/docs/..", ""},
      {"/docs/..csv", "csv"},
      {"agenda.ICS", "ics"},
      {"/x/.a.B", "b"},
  };
  for (const auto& c : exts) EXPECT_EQ(path_ext_lower(c.path), c.ext) << c.path;

  // The key only serves to compare paths. It is in lower case, uses backslashes and has no
  // trailing separators.
  EXPECT_EQ(dialog_path_key("/Home/Ana/Relatório.PDF"), "\\home\\ana\\relatório.pdf");
  EXPECT_EQ(dialog_path_key("/home/ana/pasta///"), "\\home\\ana\\pasta");
  // A byte that is not valid UTF-8 becomes the replacement character, which is the form a page
  // sees and sends back as text.
  EXPECT_EQ(dialog_path_key("/home/\xff.txt"), "\\home\\\xef\xbf\xbd.txt");
}

// ---- the registry ----

// One step of a registry scenario.
struct Step {
  // Which of the fields below are read depends on the operation; the others keep their defaults.
  enum Op { record, check, save, open, wait } op;
  std::string path;                    // record: the dialog's path; checks: the page's text
  DialogKind kind = DialogKind::Save;  // record and check
  std::vector<std::string> exts = {};  // save (first only) and open
  std::string want = "";               // the answered path, or the message when `refused`
  bool refused = false;
  int seconds = 0;  // wait
};

// This and the following builders fill Step by position, so changing the order of its fields means
// changing all of them.
Step rec(std::string p, DialogKind k) { return {Step::record, std::move(p), k}; }
Step pass(std::string text, DialogKind k, std::string want) {
  return {Step::check, std::move(text), k, {}, std::move(want)};
}
// A refused check has one message whatever the reason, be it an unknown path, another kind, an
// expired grant or one already used.
Step refuse(std::string text, DialogKind k) {
  return {Step::check, std::move(text), k, {}, std::string(dialog_path_refusal), true};
}
Step wait_s(int s) { return {Step::wait, "", DialogKind::Save, {}, "", false, s}; }
// The single extension travels in the list that open steps use, and the runner takes its first
// entry.
Step save_ok(std::string text, std::string ext, std::string want) {
  return {Step::save, std::move(text), DialogKind::Save, {std::move(ext)}, std::move(want)};
}
Step save_bad(std::string text, std::string ext, std::string msg) {
  return {Step::save, std::move(text), DialogKind::Save, {std::move(ext)}, std::move(msg), true};
}
Step open_ok(std::string text, std::vector<std::string> exts, std::string want) {
  return {Step::open, std::move(text), DialogKind::Open, std::move(exts), std::move(want)};
}
Step open_bad(std::string text, std::vector<std::string> exts, std::string msg) {
  return {Step::open, std::move(text), DialogKind::Open, std::move(exts), std::move(msg), true};
}

// Each case is a list of steps run on an empty registry. Together they fix when a grant matches,
// when it is used up, when it expires and which one gives way when there are too many.
TEST(PickRegistry, GrantsByKindKeyAgeAndCapacity) {
  constexpr auto S = DialogKind::Save;
  constexpr auto O = DialogKind::Open;
  constexpr auto F = DialogKind::Folder;
  const std::string refusal(dialog_path_refusal);
  // The registry holds 32 grants. The 33rd pushes out the oldest, /p/0.ics, and each of the other
  // 32 must still pass.
  std::vector<Step> thirty_three;
  for (int i = 0; i < 33; ++i) thirty_three.push_back(rec("/p/" + std::to_string(i) + ".ics", S));
  thirty_three.push_back(refuse("/p/0.ics", S));
  for (int i = 1; i < 33; ++i)
    thirty_three.push_back(pass("/p/" + std::to_string(i) + ".ics", S, "/p/" + std::to_string(i) + ".ics"));

  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Save and folder grants are used up by the first check that matches, while open grants serve
  // until they are 600 s old, counted from the record and not from the last use. A check with the
  // wrong kind leaves the grant in place: /d/x is refused as a folder and then passes as a save. A
  // save check with the wrong extension does use it up, so the second try gets the general
  // refusal, whereas an open check can be repeated.
  const Case cases[] = {
      {"a save grant serves once",
       {rec("/d/agenda.ics", S), pass("/d/agenda.ics", S, "/d/agenda.ics"), refuse("/d/agenda.ics", S)}},
      {"a folder grant serves once", {rec("/d/out", F), pass("/d/out", F, "/d/out"), refuse("/d/out", F)}},
      {"an open grant serves again",
       {rec("/d/b.qbak", O), pass("/d/b.qbak", O, "/d/b.qbak"), pass("/d/b.qbak", O, "/d/b.qbak")}},
      {"a path never granted", {refuse("/etc/passwd", O), refuse("", S)}},
      {"save is not folder, folder is not save",
       {rec("/d/x", S), rec("/d/y", F), refuse("/d/x", F), refuse("/d/y", S), pass("/d/x", S, "/d/x"),
        pass("/d/y", F, "/d/y")}},
      {"open is neither save nor folder", {rec("/d/z.csv", O), refuse("/d/z.csv", S), refuse("/d/z.csv", F)}},
      {"the page's form matches; the answer is the dialog's",
       {rec("/Home/Ana/Exportação", F), pass("  /home/ana/EXPORTAÇÃO/ \n", F, "/Home/Ana/Exportação"),
        rec("/Home/Ana/A.ics", S), pass("\\home\\ana\\a.ics\\", S, "/Home/Ana/A.ics")}},
      {"a different name does not match",
       {rec("/d/a.ics", S), refuse("/d/a.ics2", S), refuse("/d/a", S), pass("/d/a.ics", S, "/d/a.ics")}},
      {"the first of two equal grants is used first",
       {rec("/d/A.ics", S), rec("/d/a.ics", S), pass("/d/a.ics", S, "/d/A.ics"), pass("/d/a.ics", S, "/d/a.ics"),
        refuse("/d/a.ics", S)}},
      {"alive at 599 s",
       {rec("/d/s.ics", S), rec("/d/o.pdf", O), rec("/d/f", F), wait_s(599), pass("/d/s.ics", S, "/d/s.ics"),
        pass("/d/o.pdf", O, "/d/o.pdf"), pass("/d/f", F, "/d/f")}},
      {"gone at 600 s",
       {rec("/d/s.ics", S), rec("/d/o.pdf", O), rec("/d/f", F), wait_s(600), refuse("/d/s.ics", S),
        refuse("/d/o.pdf", O), refuse("/d/f", F)}},
      {"an open grant used at 300 s still ends at 600 s",
       {rec("/d/o.pdf", O), wait_s(300), pass("/d/o.pdf", O, "/d/o.pdf"), wait_s(300), refuse("/d/o.pdf", O)}},
      {"the age counts from each grant's own record",
       {rec("/d/1.ics", S), wait_s(300), rec("/d/2.ics", S), wait_s(300), refuse("/d/1.ics", S),
        pass("/d/2.ics", S, "/d/2.ics")}},
      {"after 33 picks the first is refused and the other 32 pass", thirty_three},
      {"expired grants make room before the oldest live one goes",
       [] {
         // /old.ics is exactly 600 s old when 32 new grants arrive. It must not take up one of the
         // 32 places, so the first of the new ones, /n/0, still passes.
         std::vector<Step> s{rec("/old.ics", S), wait_s(600)};
         for (int i = 0; i < 32; ++i) s.push_back(rec("/n/" + std::to_string(i), F));
         s.push_back(pass("/n/0", F, "/n/0"));
         s.push_back(refuse("/old.ics", S));
         return s;
       }()},
      {"save check: extension in any case",
       {rec("/r/Relatório.HTML", S), save_ok("/r/relatório.html", "html", "/r/Relatório.HTML")}},
      {"save check: wrong extension uses the grant up",
       {rec("/r/p.htm", S), save_bad("/r/p.htm", "html", "salve com a extensão .html"),
        save_bad("/r/p.htm", "html", refusal)}},
      {"save check: the extension as the caller wrote it",
       {rec("/r/p.txt", S), save_bad("/r/p.txt", "ICS", "salve com a extensão .ICS")}},
      {"save check wants a save grant", {rec("/r/p.ics", O), save_bad("/r/p.ics", "ics", refusal)}},
      {"open check: one allowed extension",
       {rec("/b/copia.zip", O), open_bad("/b/copia.zip", {"qbak"}, "escolha um arquivo .qbak"),
        open_bad("/b/copia.zip", {"a", "b"}, "escolha um arquivo .a ou .b")}},
      {"open check: allowed in any case, twice",
       {rec("/b/C.QBAK", O), open_ok("/b/c.qbak", {"qbak"}, "/b/C.QBAK"),
        open_ok("/b/c.qbak", {"zip", "QBAK"}, "/b/C.QBAK")}},
      {"open check wants an open grant", {rec("/b/c.qbak", S), open_bad("/b/c.qbak", {"qbak"}, refusal)}},
  };

  for (const auto& c : cases) {
    // A new clock for each case also empties the registry, so no grant reaches the next case.
    SteppedClock clock;
    size_t n = 0;
    for (const auto& s : c.steps) {
      ++n;
      std::string where = std::string(c.name) + ", step " + std::to_string(n);
      // A starting value for the switch to replace; steps that give no result leave through
      // `continue` and are not compared.
      Result<std::string> got = std::string();
      switch (s.op) {
        case Step::record:
          dialog_path_record(s.path, s.kind);
          continue;
        case Step::wait:
          // Moves the registry's time without waiting, so ten minutes cost the test nothing.
          clock.now += std::chrono::seconds(s.seconds);
          continue;
        case Step::check:
          got = dialog_path_check(s.path, s.kind);
          break;
        case Step::save:
          // Only save steps get here, and their builders put in exactly one extension, so front()
          // has something to read.
          got = save_path_check(s.path, s.exts.front());
          break;
        case Step::open:
          got = open_path_check(s.path, s.exts);
          break;
      }
      if (s.refused) {
        EXPECT_FALSE(got.ok()) << where << " → " << (got ? *got : "");
        // EXPECT lets the test go on after a failure, so the error is read only if there is one;
        // the value below is guarded the same way.
        if (!got) {
          EXPECT_EQ(got.error(), s.want) << where;
        }
      } else {
        EXPECT_TRUE(got.ok()) << where << " → " << (got ? "" : got.error());
        if (got) {
          EXPECT_EQ(*got, s.want) << where;
        }
      }
    }
  }
}

TEST(PickRegistry, WholeSecondsDecideTheAge) {
  SteppedClock clock;
  dialog_path_record("/d/a.ics", DialogKind::Save);
  // 599.999 s counts as 599 whole seconds, under the limit of 600, so the grant still passes.
  clock.now += 599s + 999ms;
  EXPECT_TRUE(dialog_path_check("/d/a.ics", DialogKind::Save).ok());
}

// Eight threads with four paths each make 32 grants, as many as the registry holds, so none can be
// pushed out before its own check.
TEST(PickRegistry, ManyThreadsRecordAndCheckAtOnce) {
  SteppedClock clock;
  std::vector<std::thread> threads;
  std::atomic<int> passed = 0;
  // Each path contains the thread's number and the step's, so no thread can use up another's
  // grant. `t` is captured by value because the loop goes on changing it.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &passed] {
      for (int i = 0; i < 4; ++i) {
        std::string p = "/t/" + std::to_string(t) + "-" + std::to_string(i);
        dialog_path_record(p, DialogKind::Folder);
        if (dialog_path_check(p, DialogKind::Folder)) ++passed;
      }
    });
  // All threads must be finished before the count is compared and the clock goes away.
  for (auto& th : threads) th.join();
  // Each thread checks its own grant right after recording it; at most 32 live at any time.
  EXPECT_EQ(passed, 32);
}

// ---- the commands ----

// A live app whose dialogs are answered by the scripted picker from `queue`.
struct Pickers : LiveApp {
  fs::path queue;
  // A pointer and not a member, so that the clock is set up after the base fixture and removed
  // before it.
  SteppedClock* clock = nullptr;

  void SetUp() override {
    LiveApp::SetUp();
    // The queue file has to exist with at least an empty list before a dialog is asked for, since
    // a missing file is an error of the picker's own.
    queue = dir / "picker.json";
    answers("[]");
    app.dialogs = platform::dialogs_scripted(queue);
    clock = new SteppedClock;
  }
  void TearDown() override {
    delete clock;
    LiveApp::TearDown();
  }
  // Replaces the whole queue. Each dialog takes one entry from it: a path, null for a cancel, or a
  // list of paths.
  void answers(const std::string& json) { std::ofstream(queue, std::ios::binary | std::ios::trunc) << json; }
  void answers_json(const Json& queued) { answers(json_write(queued)); }
  // What each dialog was shown with, one JSON object per dialog.
  std::vector<Json> shown() {
    std::vector<Json> out;
    std::istringstream lines(file_text(queue.string() + ".shown"));
    std::string line;
    while (std::getline(lines, line)) out.push_back(Json::parse(line));
    return out;
  }
  // The raw text of the answers not yet taken. "[]" means every queued answer was used, and an
  // unchanged text means no dialog was shown.
  std::string left() { return file_text(queue); }
};

TEST_F(Pickers, SaveAppendsTheExtensionOnlyWhenItDiffers) {
  struct Case {
    const char* typed;
    const char* want;
  };
  // The extension is added unless the chosen name already ends in it, in any case: "agenda.ICS"
  // stays as typed and "agenda.txt" becomes "agenda.txt.ics". The name ".ics" counts as having no
  // extension, because its only dot comes first, so it becomes ".ics.ics".
  const Case cases[] = {
      {"agenda", "agenda.ics"},
      {"agenda.ICS", "agenda.ICS"},
      {"agenda.txt", "agenda.txt.ics"},
      {".ics", ".ics.ics"},
  };
  for (const auto& c : cases) {
    std::string chosen = (dir / c.typed).string();
    answers_json(Json::array({chosen}));
    // The extension is passed as ".ICS" and the default name has reserved characters, so the
    // dialog must be seen with the filter "ics" and the suggestion "abc.ics".
    std::string got = ok(
        "pick_save", R"j({"title":"Salvar agenda","defaultName":"a/b:c?.ics","ext":".ICS","label":"Agenda (.ics)"})j");
    std::string want = (dir / c.want).string();
    EXPECT_EQ(got, json_write(Json(want))) << c.typed;
    // The grant is the path answered, used once.
    auto first = save_path_check(want, "ics");
    EXPECT_TRUE(first.ok()) << c.typed << " " << (first ? "" : first.error());
    // The second check has to fail, since the command left one grant and the first check used it.
    auto second = save_path_check(want, "ics");
    ASSERT_FALSE(second.ok()) << c.typed;
    EXPECT_EQ(second.error(), dialog_path_refusal);
  }
  auto seen = shown();
  // Four cases, four dialogs: none of the longer names existed yet, so none was asked about twice.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(
      seen[0].dump(),
      R"j({"anyFile":false,"filterExts":["ics"],"filterLabel":"Agenda (.ics)","folder":"","kind":"save","suggestedName":"abc.ics","title":"Salvar agenda"})j");
}

TEST_F(Pickers, SaveSuggestsTheCleanedNameCutTo120Characters) {
  answers("[null]");
  Json args = {
      {"title", "Salvar"}, {"defaultName", std::string(200, 'r') + ".html"}, {"ext", "html"}, {"label", "Página"}};
  EXPECT_EQ(send_json("pick_save", args).text, "null");
  auto seen = shown();
  ASSERT_EQ(seen.size(), 1u);
  // The cut falls inside the run of letters, so the suggestion has lost its ".html" as well.
  EXPECT_EQ(seen[0]["suggestedName"], std::string(120, 'r'));
}

TEST_F(Pickers, SaveAsksAgainBeforeReplacingAFileTheUserWasNotAskedAbout) {
  // The user typed "agenda.txt"; "agenda.txt.ics" already exists and the system never asked
  // about replacing it.
  std::ofstream(dir / "agenda.txt.ics") << "existente";
  std::string typed = (dir / "agenda.txt").string();
  std::string longer = (dir / "agenda.txt.ics").string();
  struct Case {
    const char* name;
    Json second;       // the answer to the dialog shown again
    std::string want;  // the command's answer
  };
  // In the first case the second dialog returns the longer name itself. Nothing has to be added to
  // it, so it is accepted although the file exists. In the third, "nova.ics" ends in the right
  // extension and is accepted too, so no case shows a third dialog.
  const Case cases[] = {
      {"the user confirms the longer name", longer, json_write(Json(longer))},
      {"the user cancels the second dialog", nullptr, "null"},
      {"the user picks another name", (dir / "nova.ics").string(), json_write(Json((dir / "nova.ics").string()))},
  };
  for (const auto& c : cases) {
    // The log is removed so that the count of two below belongs to this case alone.
    fs::remove(queue.string() + ".shown");
    answers_json(Json::array({typed, c.second}));
    EXPECT_EQ(ok("pick_save", R"j({"title":"Salvar agenda","defaultName":"agenda.ics","ext":"ics","label":"Agenda"})j"),
              c.want)
        << c.name;
    auto seen = shown();
    ASSERT_EQ(seen.size(), 2u) << c.name;
    // The second dialog opens in the folder of the first choice with the longer name filled in, so
    // agreeing takes no typing.
    EXPECT_EQ(seen[1]["suggestedName"], "agenda.txt.ics") << c.name;
    EXPECT_EQ(seen[1]["folder"], dir.string()) << c.name;
    EXPECT_EQ(seen[1]["title"], "Salvar agenda") << c.name;
    EXPECT_EQ(left(), "[]") << c.name;
    // Only the path answered is granted; the name typed first never is.
    EXPECT_FALSE(dialog_path_check(typed, DialogKind::Save).ok()) << c.name;
    // After a cancel there is no path to look up, and the check above has shown that the first one
    // was not granted.
    if (c.want != "null") {
      EXPECT_TRUE(dialog_path_check(Json::parse(c.want).get<std::string>(), DialogKind::Save)) << c.name;
    }
  }
  // The command only answers a path; it does not write, so the existing file is unchanged even
  // where replacing it was confirmed.
  EXPECT_EQ(file_text(dir / "agenda.txt.ics"), "existente");
}

TEST_F(Pickers, OpenFiltersAndTakesAtMostTheFirstTwenty) {
  Json files = Json::array();
  // File 3 is a .txt, the other odd ones are .CSV and the even ones .pdf, so one file among the
  // first twenty has an extension that was not asked for.
  for (int i = 0; i < 25; ++i)
    files.push_back((dir / ("f" + std::to_string(i) + (i == 3 ? ".txt" : i % 2 ? ".CSV" : ".pdf"))).string());
  // The outer list is the queue and the inner one the answer to a single dialog.
  answers_json(Json::array({files}));
  Json got = Json::parse(
      ok("pick_open",
         R"j({"title":"Abrir","label":"Planilhas","exts":[".PDF"," csv ","x y","","abcdefghijk"],"multiple":true})j"));
  Json want = Json::array();
  // The limit is applied before the extension filter: of files 0 to 19, number 3 is dropped and
  // not replaced by number 20, which leaves 19.
  for (int i = 0; i < 20; ++i)
    if (i != 3) want.push_back(files[i]);
  EXPECT_EQ(got, want);
  auto seen = shown();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "openMany");
  EXPECT_EQ(seen[0]["filterExts"], Json::array({"pdf", "csv"}));
  EXPECT_EQ(seen[0]["filterLabel"], "Planilhas");
  // Every file answered is an open grant; the dropped and the ignored ones are not.
  for (const auto& f : want) EXPECT_TRUE(open_path_check(f.get<std::string>(), {"pdf", "csv"})) << f;
  // Neither the dropped file nor one past the limit may be read later on the strength of this
  // dialog.
  EXPECT_FALSE(dialog_path_check(files[3].get<std::string>(), DialogKind::Open));
  EXPECT_FALSE(dialog_path_check(files[21].get<std::string>(), DialogKind::Open));
}

TEST_F(Pickers, OpenOneFileIsAListOfOneAndServesTwice) {
  std::string backup = (dir / "copia.qbak").string();
  answers_json(Json::array({backup}));
  EXPECT_EQ(
      ok("pick_open",
         R"j({"title":"Escolha o arquivo de backup (.qbak)","label":"Backup do Quorvelle","exts":["qbak"],"multiple":false})j"),
      json_write(Json::array({backup})));
  EXPECT_EQ(shown().at(0)["kind"], "open");
  // Checked twice because an open grant is not used up, so the same file can be read in more than
  // one step.
  EXPECT_TRUE(open_path_check(backup, {"qbak"}));
  EXPECT_TRUE(open_path_check(backup, {"qbak"}));
}

TEST_F(Pickers, OpenForAnyFileShowsEveryFileAndKeepsANameWithoutExtension) {
  // The map scraper's Linux program has no extension; an extension filter could never list it.
  const std::string program = (dir / "google-maps-scraper").string();
  const std::string other = (dir / "leia.txt").string();
  struct Case {
    const char* name;
    const char* args;
    bool any_file;
    Json filter_exts;
    Json want;
  };
  // With `anyFile` the given extensions are not used: "exe" neither reaches the dialog's filter
  // nor drops a file. Without it the same two answers are filtered down to the .txt.
  const Case cases[] = {
      {"any file, no extensions named",
       R"j({"title":"Escolha o google-maps-scraper","label":"Programa","exts":[],"multiple":true,"anyFile":true})j",
       true, Json::array(), Json::array({program, other})},
      {"any file, extensions not read",
       R"j({"title":"Escolha o google-maps-scraper","label":"Programa","exts":["exe"],"multiple":true,"anyFile":true})j",
       true, Json::array(), Json::array({program, other})},
      {"by extension, as without the flag",
       R"j({"title":"Escolha o google-maps-scraper","label":"Programa","exts":["txt"],"multiple":true,"anyFile":false})j",
       false, Json::array({"txt"}), Json::array({other})},
  };
  for (const auto& c : cases) {
    // Open grants can be used again, so one left from the case before would let the program pass
    // in the last case, where it must be refused.
    dialog_paths_clear();
    fs::remove(queue.string() + ".shown");
    answers_json(Json::array({Json::array({program, other})}));
    EXPECT_EQ(Json::parse(ok("pick_open", c.args)), c.want) << c.name;
    auto seen = shown();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0]["anyFile"], c.any_file) << c.name;
    EXPECT_EQ(seen[0]["filterExts"], c.filter_exts) << c.name;
    EXPECT_EQ(seen[0]["filterLabel"], "Programa") << c.name;
    EXPECT_EQ(seen[0]["title"], "Escolha o google-maps-scraper") << c.name;
    // Checked without an extension, since the program's name has none to compare.
    for (const auto& f : c.want) EXPECT_TRUE(dialog_path_check(f.get<std::string>(), DialogKind::Open)) << c.name;
    EXPECT_EQ(dialog_path_check(program, DialogKind::Open).ok(), c.any_file) << c.name;
  }
  // A dialog opened without the flag says so to the picker.
  answers("[null]");
  fs::remove(queue.string() + ".shown");
  EXPECT_EQ(ok("pick_open", R"j({"title":"t","label":"l","exts":["pdf"],"multiple":false})j"), "[]");
  EXPECT_EQ(shown().at(0)["anyFile"], false);
}

TEST_F(Pickers, FolderIsGrantedOnceAsFolder) {
  std::string folder = (dir / "Exportação").string();
  answers_json(Json::array({folder}));
  EXPECT_EQ(ok("pick_folder", R"j({"title":"Escolha onde salvar a exportação"})j"), json_write(Json(folder)));
  auto seen = shown();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "folder");
  EXPECT_EQ(seen[0]["title"], "Escolha onde salvar a exportação");
  // A folder grant does not count as a save grant, and this refusal must not use it up, or the
  // next check would fail.
  EXPECT_FALSE(dialog_path_check(folder, DialogKind::Save));
  // The trailing slash is ignored when paths are compared, so the grant matches and is used, and
  // the same path is refused right after.
  EXPECT_TRUE(dialog_path_check(folder + "/", DialogKind::Folder));
  EXPECT_FALSE(dialog_path_check(folder, DialogKind::Folder));
}

TEST_F(Pickers, CancelAnswersNullOrAnEmptyListAndGrantsNothing) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* want;
  };
  const Case cases[] = {
      {"pick_open", R"j({"title":"t","label":"l","exts":["pdf"],"multiple":true})j", "[]"},
      {"pick_open", R"j({"title":"t","label":"l","exts":["pdf"],"multiple":false})j", "[]"},
      {"pick_folder", R"j({"title":"t"})j", "null"},
      {"pick_save", R"j({"title":"t","defaultName":"x.ics","ext":"ics","label":"l"})j", "null"},
  };
  for (const auto& c : cases) {
    answers("[null]");
    EXPECT_EQ(ok(c.cmd, c.args), c.want) << c.cmd << " " << c.args;
    // The null was taken from the queue, so the dialog was shown and cancelled and not skipped.
    EXPECT_EQ(left(), "[]");
  }
  // An empty list from the dialog is a cancel as well.
  answers("[[]]");
  EXPECT_EQ(ok("pick_folder", R"j({"title":"t"})j"), "null");
}

// Bad arguments must be refused before a dialog appears, so that nobody chooses a file only to be
// told the request was wrong.
TEST_F(Pickers, RefusalsBeforeAnyDialog) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* want;
  };
  // "..." leaves nothing once its dots are gone, and counts the same as an empty list. Such a list
  // is accepted only with `anyFile` set to true: false is the same as leaving it out, and text in
  // its place gets an error of its own.
  const Case cases[] = {
      {"pick_open", R"j({"title":"t","label":"l","exts":["..."],"multiple":false})j", "extensão inválida"},
      {"pick_open", R"j({"title":"t","label":"l","exts":[],"multiple":false})j", "extensão inválida"},
      {"pick_open", R"j({"title":"t","label":"l","exts":[],"multiple":false,"anyFile":false})j", "extensão inválida"},
      {"pick_open", R"j({"title":"t","label":"l","exts":[],"multiple":false,"anyFile":"sim"})j",
       "`anyFile` precisa ser verdadeiro ou falso"},
      {"pick_save", R"j({"title":"t","defaultName":"x","ext":"x y","label":"l"})j", "extensão inválida"},
      {"pick_save", R"j({"title":"t","defaultName":"x","ext":"","label":"l"})j", "extensão inválida"},
      {"pick_save", R"j({"title":"t","ext":"ics","label":"l"})j",
       "`defaultName` é obrigatório"},
      {"pick_open", R"j({"title":"t","label":"l","exts":"pdf","multiple":false})j",
       "`exts` precisa ser uma lista"},
      {"pick_folder", R"j({})j",
       "`title` é obrigatório"},
  };
  for (const auto& c : cases) {
    answers(R"j(["/nao/deveria/abrir.ics"])j");
    EXPECT_EQ(err(c.cmd, c.args), c.want) << c.cmd << " " << c.args;
    // The queued answer is untouched, so no dialog took it.
    EXPECT_EQ(left(), R"j(["/nao/deveria/abrir.ics"])j") << "no dialog for " << c.args;
  }
  EXPECT_TRUE(shown().empty());
}

TEST_F(Pickers, ANameThatIsNotUtf8IsAnsweredAsTextAndGrantedAsItsBytes) {
  std::string raw = dir.string() + "/rel\xe9rio.ics";  // Latin-1 "é"
  std::string hex;
  // Two digits per byte, the high half first: 0xe9 gives "e9". The byte has to be unsigned,
  // because a negative value would index before the digits.
  for (unsigned char b : raw) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  // JSON text can't hold a byte that is not UTF-8, so the scripted picker takes such a path in
  // hexadecimal.
  answers_json(Json::array({Json{{"bytes", hex}}}));
  std::string text = dir.string() + "/rel\xef\xbf\xbdrio.ics";
  EXPECT_EQ(ok("pick_save", R"j({"title":"t","defaultName":"x.ics","ext":"ics","label":"l"})j"),
            json_write(Json(text)));
  // The page only has the text with the replacement character. Looking that up finds the grant and
  // gives back the original bytes, without which the real file could not be named.
  auto granted = save_path_check(text, "ics");
  ASSERT_TRUE(granted.ok()) << granted.error();
  EXPECT_EQ(*granted, raw);
}

TEST_F(Pickers, WithoutADialogServiceTheCommandsFailAndNeverCancel) {
  // With no dialog service each command must give an error. A null or an empty list would look as
  // if the user had cancelled.
  app.dialogs = nullptr;
  const char* calls[][2] = {
      {"pick_folder", R"j({"title":"t"})j"},
      {"pick_open", R"j({"title":"t","label":"l","exts":["pdf"],"multiple":false})j"},
      {"pick_save", R"j({"title":"t","defaultName":"x","ext":"ics","label":"l"})j"},
  };
  for (const auto& c : calls) EXPECT_EQ(err(c[0], c[1]), platform::dialogs_unavailable) << c[0];
}

TEST_F(Pickers, AFailingDialogIsTheCommandsErrorAndGrantsNothing) {
  // An empty queue is an error, unlike a queued null, which is a cancel. A test that queues too
  // few answers therefore fails visibly.
  answers("[]");
  EXPECT_EQ(err("pick_folder", R"j({"title":"t"})j"),
            "seletor de teste: nenhuma resposta na fila de " + queue.string());
  // Three hexadecimal digits can't make whole bytes, so the answer is refused and no path is made
  // from part of it.
  answers(R"j([[{"bytes":"2f7"}]])j");
  EXPECT_EQ(err("pick_open", R"j({"title":"t","label":"l","exts":["pdf"],"multiple":true})j"),
            "seletor de teste: bytes em hexadecimal de tamanho ímpar");
  fs::remove(queue);
  EXPECT_EQ(err("pick_save", R"j({"title":"t","defaultName":"x","ext":"ics","label":"l"})j"),
            "seletor de teste: não deu para ler " + queue.string());
}

TEST_F(Pickers, APickerAnswersWhileTheDatabaseIsLocked) {
  answers_json(Json::array({(dir / "livre").string()}));
  auto held = db_lock(db);
  ASSERT_TRUE(held.ok()) << held.error();
  // The command runs on another thread while this one holds the database lock, so if it needed the
  // lock it could not finish within the 30 s. A dialog may stay open for long, and other work must
  // not have to wait for it.
  auto answer = std::async(std::launch::async, [this] { return send("pick_folder", R"j({"title":"t"})j"); });
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << "the picker waited for db_lock";
  EXPECT_EQ(answer.get().text, json_write(Json((dir / "livre").string())));
}

// ---- the real executable ----

struct PickerDoors : KeyringHome {};

TEST_F(PickerDoors, TestModeTakesTheScriptedPickerAndOtherwiseThereIsNoDialog) {
  fs::path queue = home / "picker.json";
  std::ofstream(queue) << R"j(["/tmp/exportar", null])j";
  // Both display variables are removed so that no real dialog can open. The variable with the
  // queue's path is set for both runs, which leaves test mode as the difference that matters.
  std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QUORVELLE_TEST_PICKER='" + queue.string() + "' ";
  Outcome r = shell(
      env + QUORVELLE_BIN + " --test-mode repl",
      "{\"cmd\":\"pick_folder\",\"args\":{\"title\":\"a\"}}\n"
      "{\"cmd\":\"pick_save\",\"args\":{\"title\":\"b\",\"defaultName\":\"c\",\"ext\":\"ics\",\"label\":\"d\"}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Each command answers on its own line, and a cancelled save is a successful null.
  EXPECT_EQ(r.out, "{\"ok\":\"/tmp/exportar\"}\n{\"ok\":null}\n");
  EXPECT_EQ(file_text(queue), "[]");

  // Without test mode the file is not looked at; without a display there is no dialog to show.
  std::ofstream(queue) << R"j(["/tmp/exportar"])j";
  r = shell(env + QUORVELLE_BIN + " call pick_folder '{\"title\":\"a\"}'");
  // The queue still holds its entry after this run, so the variable alone does not switch the
  // scripted picker on. The failure shows as exit status 1 with the message on standard error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(platform::dialogs_unavailable) + "\n");
  EXPECT_EQ(file_text(queue), R"j(["/tmp/exportar"])j");
}

}  // namespace
