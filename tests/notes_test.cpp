// Notes: analysis of a note's text, path rules and reserved names, note files (save, create,
// conflict, links that would leave the folder), reading and saving through the commands, daily
// notes, link tables, list, graph and links, plugin report, and the knowledge-base folder check
// and creation. Real encrypted database migrated to the latest schema; temporary notes folders.
#include "notes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "fixtures/live.h"
#include "index.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

// --- analysis ---

std::string passages_of(const ParsedNote& n) {
  // Writes each passage as "[heading] text|", using "-" where a passage has no heading. A heading
  // that exists but is empty prints as "[]", so the "# \ntexto" row gives "[] texto|" and cannot
  // be confused with "[-] texto|".
  std::string out;
  for (const auto& p : n.passages) out += "[" + p.heading.value_or("-") + "] " + p.text + "|";
  return out;
}

// The rows fix two results of one parse. The title is the text of a level-1 heading when that
// heading is the first thing after front matter and blank lines; otherwise it comes from the file
// name. Text is then cut at headings, and the heading that gave the title still names the passage
// under it.
TEST(NoteParse, TitlesAndSections) {
  struct Case {
    const char* name;
    const char* text;
    // Supplies the title when no level-1 heading opens the text. Folders and a lower-case ".md"
    // are dropped, repeatedly if need be: "Projetos/Plano.md" gives "Plano" and "a.md.md" gives
    // "a", but "Nota.MD" keeps its extension.
    const char* path;
    const char* title;
    // Expected result in the form passages_of prints. A heading with no text of its own leaves an
    // empty passage only when a deeper heading follows it, and the title heading leaves none: "##
    // A\n### B" keeps "[A] |", while "## A\n## B" drops A. A note without any text still yields
    // one empty passage, "[-] |".
    const char* passages;
  } cases[] = {
      {"front matter then heading", "---\ntitle: Falso\n---\n# Real\ncorpo", "a.md", "Real", "[Real] corpo|"},
      {"front matter with CR LF", "---\r\ntags: x\r\n---\r\n\r\n# Real\r\ncorpo\r\n", "a.md", "Real", "[Real] corpo|"},
      {"empty front matter is not one", "---\n---\n# T\n", "a.md", "a", "[-] ---\n---|"},
      {"unclosed front matter", "---\nx: 1\n# T\n", "a.md", "a", "[-] ---\nx: 1|"},
      {"byte-order mark", "\xEF\xBB\xBF# T\ntexto", "Nota.md", "T", "[T] texto|"},
      {"byte-order mark before front matter", "\xEF\xBB\xBF---\ntags: [a]\n---\n# Real\ncorpo", "a.md", "Real",
       "[Real] corpo|"},
      {"only one byte-order mark is skipped", "\xEF\xBB\xBF\xEF\xBB\xBF---\nx: 1\n---\n", "a.md", "a",
       "[-] \xEF\xBB\xBF---\nx: 1\n---|"},
      {"not headings", "#Tag\n####### sete\n#\tx\n", "n.md", "n", "[-] #Tag\n####### sete\n#\tx|"},
      {"indented heading", "   ## Dois\ntexto", "n.md", "n", "[Dois] texto|"},
      {"heading in a fence", "```\n# dentro\n```\n", "n.md", "n", "[-] ```\n# dentro\n```|"},
      {"tilde fence is not a fence", "~~~\n# fora\n~~~\n", "n.md", "n", "[-] ~~~|[fora] ~~~|"},
      {"only the first level-1 sets the title", "# Um\na\n# Dois\nb", "n.md", "Um", "[Um] a|[Dois] b|"},
      {"empty first heading", "# \ntexto", "n.md", "", "[] texto|"},
      {"folder path", "texto", "Projetos/Plano.md", "Plano", "[-] texto|"},
      {"double extension", "", "a.md.md", "a", "[-] |"},
      {"upper-case extension", "", "Nota.MD", "Nota.MD", "[-] |"},
      {"only front matter", "---\na: 1\n---\n", "x.md", "x", "[-] |"},
      {"only a heading", "# Só\n", "x.md", "Só", "[-] |"},
      {"heading then heading", "## A\n## B\ntexto", "x.md", "x", "[B] texto|"},
      {"heading over a sub-heading", "# Guia\n## Solução de problemas\n### Rede\ncabo", "x.md", "Guia",
       "[Solução de problemas] |[Rede] cabo|"},
      {"headings over headings", "## A\n### B\n#### C\nfim\n## D", "x.md", "x", "[A] |[B] |[C] fim|"},
      {"the title over a sub-heading", "# T\n## A\ntexto", "x.md", "T", "[A] texto|"},
      {"a sub-heading then a higher one", "### A\n## B\ntexto", "x.md", "x", "[B] texto|"},
      {"a heading after a paragraph is a section, not the title", "antes\n\n# T\ndepois", "x.md", "x",
       "[-] antes|[T] depois|"},
      {"a level-1 heading after a level-2 one", "## A\ntexto\n# B\nmais", "x.md", "x", "[A] texto|[B] mais|"},
      {"blank lines before the opening heading", "\n  \n# T\ntexto", "x.md", "T", "[T] texto|"},
      {"front matter then a paragraph then a heading", "---\na: 1\n---\nintro\n# Unidade 2\nfim", "Cálculo.md",
       "Cálculo", "[-] intro|[Unidade 2] fim|"},
  };
  // Both checks are non-fatal and carry the row's name, so one wrong row does not hide the results
  // of the rows after it.
  for (const auto& c : cases) {
    auto n = note_parse(c.text, c.path);
    EXPECT_EQ(n.title, c.title) << c.name;
    EXPECT_EQ(passages_of(n), c.passages) << c.name;
  }
}

// Whole paragraphs are joined into a passage until the next one would pass a bound of about 1,200
// characters. Here 500 + 2 + 500 = 1,002 fits, and a third paragraph of 500 would pass it, so it
// opens the second passage.
TEST(NoteParse, PassageSizes) {
  std::string p500(500, 'a');
  auto three = note_parse(p500 + "\n\n" + p500 + "\n\n" + p500, "x.md");
  ASSERT_EQ(three.passages.size(), 2u);
  EXPECT_EQ(three.passages[0].text, p500 + "\n\n" + p500);
  EXPECT_EQ(three.passages[1].text, p500);

  // The bound decides only whether another paragraph joins; it does not cut one. A single
  // paragraph of 5,000 characters therefore stays whole in one passage, and code that reads
  // passages cannot take 1,200 as a maximum length.
  auto one = note_parse(std::string(5000, 'b'), "x.md");
  ASSERT_EQ(one.passages.size(), 1u);
  EXPECT_EQ(one.passages[0].text.size(), 5000u);

  // Characters, not bytes: 600 two-byte letters twice fit in one passage.
  std::string wide;
  // Two paragraphs of 599 letters and the blank line between them make 599 + 2 + 599 = 1,200
  // characters but 2,398 bytes. A bound measured in bytes would split them and give two passages.
  for (int i = 0; i < 599; ++i) wide += "é";
  auto chars = note_parse(wide + "\n\n" + wide, "x.md");
  EXPECT_EQ(chars.passages.size(), 1u);

  // The bound counts the separators already joined: 3 × 399 + 2 × 2 = 1,201 closes before a 4th.
  std::string p399(399, 'c');
  // The first three paragraphs stay together at 1,201 characters and only "d" moves on. Without
  // the separators the running length would be 1,197, "d" would still fit, and there would be one
  // passage.
  auto joined = note_parse(p399 + "\n\n" + p399 + "\n\n" + p399 + "\n\n" + "d", "x.md");
  ASSERT_EQ(joined.passages.size(), 2u);
  EXPECT_EQ(joined.passages[1].text, "d");
}

TEST(NoteParse, LinkTargets) {
  // Each link tries one rule: the target ends at "|" or "#", an embed counts as a link, and a
  // target that is blank, broken over two lines or left unclosed is dropped. A target of 199
  // characters is kept and one of 200 is not. Repeats are kept here, so "Dup" appears twice.
  std::string body = "[[Projeto Alfa|o projeto]] [[Nota#Seção]] ![[imagem.png]] [[ ]] [[quebra\nda]] [[" +
                     std::string(200, 'x') + "]] [[" + std::string(199, 'y') + "]] [[Dup]] [[Dup]] [[aberto";
  // The link placed in the front matter is missing from the expected list: links are collected
  // from the body alone.
  auto n = note_parse("---\nlink: [[frente]]\n---\n" + body, "x.md");
  EXPECT_EQ(n.links,
            (std::vector<std::string>{"Projeto Alfa", "Nota", "imagem.png", std::string(199, 'y'), "Dup", "Dup"}));
  // An alias bar escaped as a table cell needs it; a backslash elsewhere stays.
  auto escaped = note_parse("| a | [[Alvo\\|apelido]] |\n[[Nota \\|x]] [[Pasta\\Nota]] ![[foto.png|300]]", "x.md");
  // "Alvo\|apelido" loses the backslash together with the bar, and "Nota \|x" also loses the space
  // before it. "Pasta\Nota" keeps its backslash, because there it does not stand before a bar. The
  // size in "foto.png|300" is cut like an alias.
  EXPECT_EQ(escaped.links, (std::vector<std::string>{"Alvo", "Nota", "Pasta\\Nota", "foto.png"}));
}

// A link written as an example, in code, is no link: the page shows it as code too.
TEST(NoteParse, NoLinksInCode) {
  // A run of backticks is closed only by a run of the same length within the same paragraph. A
  // fence is closed only by its own character in a run at least as long as the opening one. Links
  // and headings treat tildes differently: "# fora" between "~~~" lines was a heading in the table
  // above, yet a link between them is not collected.
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> links;
  } cases[] = {
      {"inline code", "use links (`[[nome da nota]]`) e [[LEIA-ME]]", {"LEIA-ME"}},
      {"a longer code span holds a backtick", "``a ` [[x]]`` [[y]]", {"y"}},
      {"a code span over two lines", "`um\n[[x]]` [[y]]", {"y"}},
      {"an unclosed backtick is text", "custa `5 [[x]]", {"x"}},
      {"a shorter run does not close", "``a` [[x]]", {"x"}},
      {"an escaped backtick opens nothing", "\\`[[x]]`", {"x"}},
      {"a blank line ends a code span's paragraph", "`a\n\n[[x]]`", {"x"}},
      {"a fenced block", "```\n[[x]]\n```\n[[y]]", {"y"}},
      {"a tilde fence", "~~~md\n[[x]]\n~~~\n[[y]]", {"y"}},
      {"an indented fence", "  ```\n[[x]]\n  ```\n[[y]]", {"y"}},
      {"a shorter fence does not close a longer one", "````\n```\n[[x]]\n````\n[[y]]", {"y"}},
      {"a backtick fence is not closed by tildes", "```\n~~~\n[[x]]\n```\n[[y]]", {"y"}},
      {"an unclosed fence runs to the end", "[[y]]\n```\n[[x]]", {"y"}},
      {"fences in a quote", "> ```\n> [[x]]\n> ```\n[[y]]", {"y"}},
      {"a link on the fence's own line after it", "``` [[x]]\n```\n[[y]]", {"y"}},
  };
  // Whole lists are compared, so a row fails both when a link inside code is collected and when
  // the link after the code is lost. The trailing "[[y]]" in many rows is there to show that the
  // code really ended.
  for (const auto& c : cases) EXPECT_EQ(note_parse(c.text, "x.md").links, c.links) << c.name;
}

// --- paths ---

TEST(NotePaths, WriteRule) {
  // Each "é" takes two bytes, so this name is 240 bytes and ".md" brings it to 243, although it
  // has only 123 characters. Its refusal shows that the path limit of 240 is counted in bytes.
  std::string two_byte;
  for (int i = 0; i < 120; ++i) two_byte += "é";
  struct Case {
    std::string path;
    // Accepted paths come back with the outer spaces removed and backslashes turned into slashes:
    // " Pasta\Sub\Nota.MD " becomes "Pasta/Sub/Nota.MD". Nothing else is tidied, so "a//b.md",
    // "a/./b.md" and the inner space of "a/ pasta/x.md" are returned as they were.
    std::optional<std::string> ok;  // the normalised text, or none when refused
    // The refusal quotes the path after trimming and slash conversion, so "a\..\x.md" is shown as
    // "a/../x.md" and three spaces are shown as nothing. A long path is cut to 200 characters
    // followed by "…".
    std::string shown = "";         // text in the refusal
  } cases[] = {
      {" Pasta\\Sub\\Nota.MD ", "Pasta/Sub/Nota.MD"},
      {"C:/notas/x.md", std::nullopt, "C:/notas/x.md"},
      {"/x.md", std::nullopt, "/x.md"},
      {"//servidor/pasta/x.md", std::nullopt, "//servidor/pasta/x.md"},
      {"./x.md", std::nullopt, "./x.md"},
      {"../x.md", std::nullopt, "../x.md"},
      {"a/../x.md", std::nullopt, "a/../x.md"},
      {"a\\..\\x.md", std::nullopt, "a/../x.md"},
      {"", std::nullopt, ""},
      {"   ", std::nullopt, ""},
      {"a/./b.md", "a/./b.md"},
      {"a//b.md", "a//b.md"},
      {"a/b.md/", std::nullopt, "a/b.md/"},
      {"a/b.md.txt", std::nullopt, "a/b.md.txt"},
      {"semextensao", std::nullopt, "semextensao"},
      {"x.Md", "x.Md"},
      {".obsidian/x.md", std::nullopt, ".obsidian/x.md"},
      {"a/.oculta/x.md", std::nullopt, "a/.oculta/x.md"},
      {"pasta./x.md", std::nullopt, "pasta./x.md"},
      {"pasta /x.md", std::nullopt, "pasta /x.md"},
      {" pasta/x.md", "pasta/x.md"},
      {"a/ pasta/x.md", "a/ pasta/x.md"},
      {"nota .md", "nota .md"},
      {"con.md", std::nullopt, "con.md"},
      {"Aux.md", std::nullopt, "Aux.md"},
      {"LPT1.md", std::nullopt, "LPT1.md"},
      {"com¹.md", std::nullopt, "com¹.md"},
      {"nul.backup.md", std::nullopt, "nul.backup.md"},
      {"con .md", std::nullopt, "con .md"},
      {"prn/x.md", std::nullopt, "prn/x.md"},
      {"com10.md", "com10.md"},
      {"console.md", "console.md"},
      {"com.md", "com.md"},
      {std::string(237, 'a') + ".md", std::string(237, 'a') + ".md"},
      {std::string(238, 'a') + ".md", std::nullopt, std::string(200, 'a') + "…"},  // a message repeats 200
      {two_byte + ".md", std::nullopt, two_byte + ".md"},
  };
  for (const auto& c : cases) {
    auto r = note_path_check(c.path);
    if (c.ok) {
      EXPECT_TRUE(r.ok()) << c.path << ": " << r.error();
      // The check above does not stop the test when it fails, so the value is read only after
      // asking again. The refusal branch below uses a fatal check instead, because it goes on to
      // read the error.
      if (r.ok()) {
        EXPECT_EQ(*r, *c.ok) << c.path;
      }
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error(), "caminho de nota inválido: " + c.shown) << c.path;
    }
  }
}

// Reading is looser than writing. It refuses absolute paths, drive letters, a NUL and any segment
// that is exactly "..", and leaves the rest to later steps: an empty path and a leading space both
// pass here. Dots within a longer segment, as in "a..b.md" or ".../x.md", are ordinary names.
TEST(NotePaths, ReadRule) {
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {"../x.md", false},    {"a/../x.md", false},    {"a\\..\\x.md", false},   {"a/..", false},
      {"c:x.md", false},     {"/x.md", false},        {"\\x.md", false},         {std::string("a\0.md", 5), false},
      {"", true},            {"a/b.md", true},        {"a\\b.md", true},         {" x.md", true},
      {"a..b.md", true},     {"Ideias... soltas.md", true}, {"v1..v2/x.md", true}, {".../x.md", true},
  };
  for (const auto& c : cases) EXPECT_EQ(note_read_path_ok(c.path), c.ok) << c.path;
}

// The part before the first dot decides, without its trailing spaces and in any letter case:
// "con.. .txt" is judged as "con". COM and LPT are reserved with exactly one digit, where 0 and
// the superscripts ¹, ² and ³ count too, so "com10" and "lpt¹¹" are free. ".con" is free because
// nothing stands before its dot.
TEST(NotePaths, ReservedNames) {
  struct Case {
    const char* name;
    bool reserved;
  } cases[] = {
      {"con", true},     {"CON.md", true},     {"con .md", true},  {"con.. .txt", true}, {"Aux.md", true},
      {"prn", true},     {"nul.backup", true}, {"conin$", true},   {"CONOUT$.x", true},  {"com0", true},
      {"lpt0.md", true}, {"LPT9", true},       {"com¹", true},     {"COM²", true},       {"lpt³.md", true},
      {"com10", false},  {"com", false},       {"console", false}, {"comé", false},      {"lpt¹¹", false},
      {".con", false},   {"", false},          {"acon", false},    {"con-x", false},     {"c o n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_is_reserved(c.name), c.reserved) << c.name;
}

// --- files and commands ---

struct Notes : LiveNotes {
  // The base set-up must run first, since it provides the connection and the folder used here.
  // Commands find the notes folder through this setting and answer that no base is connected
  // without it; the note_file_* functions take the folder as an argument. A fatal failure here
  // skips the test body.
  void SetUp() override {
    LiveNotes::SetUp();
    ASSERT_TRUE(setting_put(conn(), "vault.path", Json(root.string())).ok());
  }

  // Brings the index up to date with the files written so far; a file written afterwards stays
  // unknown to it until another scan. The fatal check leaves only this helper, so the calling test
  // carries on after a failed scan, with the failure recorded.
  void scan() {
    auto r = index_scan(db);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Every entry below `folder`, relative, sorted.
  std::vector<std::string> tree(const fs::path& folder) {
    // Directory order is unspecified, hence the sort before any comparison. Hidden names are
    // listed as well, which is what lets the tests notice a temporary file left behind by a save.
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(folder)) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Notes, SaveWithAStaleBaseIsRefusedAndTheFileIsUntouched) {
  write("a.md", "original\r\n");
  // A fixed time lets the test give a base exactly one second too old, 1,699,999,999 against
  // 1,700,000,000. With the clock's own time the result would depend on when the test ran.
  set_mtime("a.md", 1'700'000'000);
  auto r = note_file_save(root, "a.md", "novo", 1'699'999'999);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "a nota mudou fora do Quorvelle; recarregue antes de salvar para não perder nada");
  EXPECT_EQ(file_text(root / "a.md"), "original\r\n");
  EXPECT_EQ(note_file_mtime(root, "a.md"), 1'700'000'000);

  // With the matching base the save goes through and returns the new time and version, which are
  // what a caller needs as the base of its next save.
  auto ok = note_file_save(root, "a.md", "novo", 1'700'000'000);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->mtime, note_file_mtime(root, "a.md"));
  EXPECT_EQ(ok->version, note_version("novo"));
  EXPECT_EQ(file_text(root / "a.md"), "novo");
  set_mtime("a.md", 5);
  EXPECT_TRUE(note_file_save(root, "a.md", "sem base", std::nullopt).ok()) << "no base, no conflict test";
  EXPECT_EQ(tree(root), std::vector<std::string>{"a.md"}) << "no temporary file is left";
}

// A base of whole seconds (a caller that kept only the time) or a version: either way a note
// whose file or folder is gone is not made again.
TEST_F(Notes, ASaveWithABaseNeverRemakesAGoneNoteNorItsFolder) {
  // A base is either a time in whole seconds or a version computed from the text. Both values here
  // are right for the file as written below, so a refusal can only come from the note being gone,
  // not from a stale base.
  const NoteBase bases[] = {int64_t{1'700'000'000}, note_version("x")};
  for (const auto& base : bases) {
    write("pasta/a.md", "x");
    set_mtime("pasta/a.md", 1'700'000'000);
    fs::remove(root / "pasta/a.md");
    EXPECT_EQ(note_file_save(root, "pasta/a.md", "y", base).error(),
              "a nota mudou fora do Quorvelle: foi apagada ou movida");
    // The second round removes the folder too. A save without a base creates missing folders, so
    // the check for a vanished note has to come before that step; otherwise "pasta" would reappear
    // and the empty tree expected below would fail.
    fs::remove_all(root / "pasta");
    EXPECT_EQ(note_file_save(root, "pasta/a.md", "y", base).error(),
              "a nota mudou fora do Quorvelle: foi apagada ou movida");
    EXPECT_EQ(tree(root), std::vector<std::string>{});
  }
}

TEST_F(Notes, SaveCreatesMissingFoldersAndKeepsTheSizeLimit) {
  auto r = note_file_save(root, "nova/pasta/n.md", "oi", std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(file_text(root / "nova/pasta/n.md"), "oi");

  // The limit itself is allowed: a note of exactly note_max_bytes is saved, and one byte more is
  // refused.
  std::string max(note_max_bytes, 'x');
  EXPECT_TRUE(note_file_save(root, "max.md", max, std::nullopt).ok());
  EXPECT_EQ(fs::file_size(root / "max.md"), note_max_bytes);
  auto big = note_file_save(root, "max.md", max + "x", std::nullopt);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "nota grande demais (mais de 2 MB)");
  std::string wide;
  // 1,048,577 letters of two bytes make 2,097,154 bytes, just over 2 × 1,048,576, while the number
  // of characters is only half of that. The refusal shows that the limit counts bytes.
  for (int i = 0; i < 1'048'577; ++i) wide += "é";
  EXPECT_EQ(note_file_save(root, "w.md", wide, std::nullopt).error(), "nota grande demais (mais de 2 MB)");
  EXPECT_EQ(note_file_save(root, "../fora.md", "x", std::nullopt).error(), "caminho de nota inválido: ../fora.md");
  // The refused note left no file under its name, so the size is judged before the note takes its
  // place.
  EXPECT_FALSE(fs::exists(root / "w.md"));
}

TEST_F(Notes, WritesNeverGoThroughALinkOutOfTheFolder) {
  // The target folder lies beside the notes folder, not within it, and holds one file with known
  // text. Any write that follows a link therefore shows up as a changed "alvo.md" or as a new
  // "novo.md" there.
  fs::path outside = dir / "fora";
  fs::create_directories(outside);
  std::ofstream(outside / "alvo.md") << "intocado";
  fs::create_directory_symlink(outside, root / "atalho");
  fs::create_symlink(outside / "alvo.md", root / "link.md");
  fs::create_directory_symlink(outside, root / "diario");
  // Begins with the folder's name, "atalho", which is six bytes long. The daily-note row reuses
  // the rest by cutting those six bytes and putting "diario" in front.
  const std::string folder_link =
      "atalho é um atalho (link simbólico) ou um arquivo, não uma pasta: o Quorvelle só lê e grava notas em pastas "
      "de verdade dentro da base";
  const std::string note_link =
      "link.md é um atalho (link simbólico): o Quorvelle só lê e grava notas que são arquivos de verdade dentro da "
      "base";
  auto refusal = [](const auto& r) { return r.ok() ? std::string() : r.error(); };
  // The operations run while this table is being filled, in row order; the loop below only
  // compares the collected messages. The checks on the outside folder after the loop thus cover
  // the effects of all the rows together.
  struct Case {
    const char* name;
    std::string got;  // the refusal, "" for success
    std::string message;
  } cases[] = {
      {"save into a linked folder", refusal(note_file_save(root, "atalho/alvo.md", "invadido", std::nullopt)),
       folder_link},
      {"new note in a linked folder", refusal(note_file_save(root, "atalho/novo.md", "invadido", std::nullopt)),
       folder_link},
      {"create in a linked folder", refusal(note_file_create(root, "atalho/novo.md", "invadido")), folder_link},
      {"read in a linked folder", refusal(note_file_read(root, "atalho/alvo.md")), folder_link},
      {"the daily note in a linked folder", refusal(note_daily_ensure(root, "2026-03-15")),
       "diario" + folder_link.substr(6)},
      // A link as the note itself is neither read, written through nor replaced by a plain file.
      {"read a linked note", refusal(note_file_read(root, "link.md")), note_link},
      {"save a linked note", refusal(note_file_save(root, "link.md", "meu", std::nullopt)), note_link},
      {"save a linked note with a base", refusal(note_file_save(root, "link.md", "meu", note_version("intocado"))),
       note_link},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.message) << c.name;
  }
  EXPECT_EQ(file_text(outside / "alvo.md"), "intocado");
  EXPECT_FALSE(fs::exists(outside / "novo.md"));
  // Comparing the outside file is not enough: a save that renames a temporary file over the note
  // would leave that file intact and still turn the link into a plain file. The link has to
  // survive as a link.
  EXPECT_TRUE(fs::is_symlink(root / "link.md"));
  // A planted link under the temporary name is not followed either.
  fs::create_symlink(outside / "alvo.md", root / ".b.md.quorvelle-tmp");
  // The temporary name is spelled out above as "." + "b.md" + ".quorvelle-tmp" in the note's own
  // folder. If saves start naming it differently, the planted link must change as well, or it is
  // no longer in the way and this save succeeds.
  EXPECT_FALSE(note_file_save(root, "b.md", "x", std::nullopt).ok());
  EXPECT_EQ(file_text(outside / "alvo.md"), "intocado");
}

TEST_F(Notes, CreateIsExclusiveAndLeavesNoPartialFile) {
  ASSERT_TRUE(note_file_create(root, "p/nova.md", "conteúdo").ok());
  EXPECT_EQ(file_text(root / "p/nova.md"), "conteúdo");
  // The backslash form names the same file as "p/nova.md", so it collides with it. The refusal
  // repeats the path as the caller typed it, not the normalised one.
  auto again = note_file_create(root, "p\\nova.md", "outro");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "já existe uma nota em p\\nova.md");
  EXPECT_EQ(file_text(root / "p/nova.md"), "conteúdo");
  // The full listing shows that neither the successful creation nor the refused one left a
  // temporary file in the folder.
  EXPECT_EQ(tree(root), (std::vector<std::string>{"p", "p/nova.md"}));
  EXPECT_EQ(note_file_create(root, "x.md", std::string(note_max_bytes + 1, 'x')).error(),
            "nota grande demais (mais de 2 MB)");
}

// The backlinks come from three ways of pointing at one note: by folder path in b.md, by name in
// c.md and by other letter case or extension in d.md. The note's link to itself is left out, and
// c.md and d.md count once each although they link twice, which gives a total of 3.
TEST_F(Notes, ReadGivesTitleContentBacklinksAndTime) {
  write("Projetos/Alpha.md", "# Alpha\n[[Alpha]] a si mesma");
  write("b.md", "# Bê\n[[Projetos/Alpha]]");
  write("c.md", "# Cê\n[[Alpha]] [[Alpha|de novo]]");
  write("d.md", "# Dê\n[[alpha]] [[Alpha.md]]");
  set_mtime("Projetos/Alpha.md", 1'700'000'000);
  scan();
  Answer a = send_json("brain_read", {{"path", "Projetos/Alpha.md"}});
  ASSERT_TRUE(a.ok) << a.text;
  // The answer is compared as text, so the order of the keys is part of what is checked. The
  // version is computed from the same text as the content.
  EXPECT_EQ(a.text, R"({"path":"Projetos/Alpha.md","title":"Alpha","content":"# Alpha\n[[Alpha]] a si mesma",)"
                    R"("backlinks":[["b.md","Bê"],["c.md","Cê"],["d.md","Dê"]],"mtime":1700000000,)"
                    R"("backlinks_total":3,"version":")" +
                        note_version("# Alpha\n[[Alpha]] a si mesma") + R"("})");

  // Two failures are kept apart. This file exists but was written after the scan, so it is
  // reported as not in the index. "b.md" below has no file on disk, and gets the deleted-or-moved
  // message both while its index row remains and after a scan has removed it.
  write("fora-do-indice.md", "x");
  EXPECT_EQ(send_json("brain_read", {{"path", "fora-do-indice.md"}}).text, "nota não está no índice");
  EXPECT_EQ(send_json("brain_read", {{"path", "a/../b.md"}}).text, "caminho inválido");
  fs::remove(root / "b.md");
  EXPECT_EQ(send_json("brain_read", {{"path", "b.md"}}).text, "a nota foi apagada ou movida fora do Quorvelle");
  scan();
  EXPECT_EQ(send_json("brain_read", {{"path", "b.md"}}).text, "a nota foi apagada ou movida fora do Quorvelle")
      << "also once the index has let it go";
}

TEST_F(Notes, BacklinksAreCappedAtFiftyByTitleInByteOrder) {
  write("alvo.md", "# Alvo\n");
  for (int i = 0; i < 60; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", i);
    // Even numbers get "B" and odd ones "b", so byte order puts the 30 capital titles first, B00
    // to B58, and then b01, b03 and so on. An order that ignored letter case would put b01 second.
    // The cap of 50 leaves 30 + 20 titles, while the total still says 60.
    std::string title = (i % 2 ? "b" : "B") + std::string(name);
    write(std::string("n") + name + ".md", "# " + title + "\n[[alvo]]");
  }
  scan();
  Answer a = send_json("brain_read", {{"path", "alvo.md"}});
  ASSERT_TRUE(a.ok) << a.text;
  auto links = (*json_parse(a.text))["backlinks"];
  ASSERT_EQ(links.size(), 50u);
  EXPECT_EQ((*json_parse(a.text))["backlinks_total"], 60) << "the header counts them all";
  EXPECT_EQ(links[0][1], "B00");
  EXPECT_EQ(links[29][1], "B58");
  EXPECT_EQ(links[30][1], "b01");
}

TEST_F(Notes, WriteSavesAndIndexesWithoutAudit) {
  // A null base means the same as no base: the note is new and nothing is compared.
  Answer a = send_json("note_write", {{"path", "nova.md"}, {"content", "# Nova\n[[x]]"}, {"base", nullptr}});
  ASSERT_TRUE(a.ok) << a.text;
  Json saved = *json_parse(a.text);
  EXPECT_EQ(saved["mtime"], *note_file_mtime(root, "nova.md"));
  EXPECT_EQ(saved["version"], note_version("# Nova\n[[x]]"));
  // No scan was requested, so the row was put there by the save itself. Saving leaves no audit
  // entry, unlike note_create, which records one.
  EXPECT_EQ(column("SELECT title FROM notes"), std::vector<std::string>{"Nova"});
  EXPECT_EQ(audit(), "");
  const int64_t secs = saved["mtime"];
  // The base is ten seconds older than the file, so the save is refused and the text on disk stays
  // as it was.
  Answer conflict = send_json("note_write", {{"path", "nova.md"}, {"content", "y"}, {"base", secs - 10}});
  EXPECT_FALSE(conflict.ok);
  EXPECT_NE(conflict.text.find("mudou fora"), std::string::npos);
  EXPECT_EQ(file_text(root / "nova.md"), "# Nova\n[[x]]");
  Answer stale = send_json("note_write", {{"path", "nova.md"}, {"content", "y"}, {"version", note_version("outro")}});
  EXPECT_NE(stale.text.find("mudou fora"), std::string::npos) << "a version other than the file's";
  EXPECT_EQ(file_text(root / "nova.md"), "# Nova\n[[x]]");
  // Each save's version is the next save's base.
  Answer next = send_json("note_write", {{"path", "nova.md"}, {"content", "y"}, {"version", saved["version"]}});
  ASSERT_TRUE(next.ok) << next.text;
  Answer after = send_json("note_write",
                           {{"path", "nova.md"}, {"content", "z"}, {"version", (*json_parse(next.text))["version"]}});
  EXPECT_TRUE(after.ok) << after.text;
  EXPECT_EQ(file_text(root / "nova.md"), "z");
  // A fractional number and a number in quotes are both refused instead of being converted or
  // ignored. If they were ignored, the save would run without a base and overwrite the note with
  // no conflict test.
  for (const Json& bad : {Json(1.5), Json("1")}) {
    Answer refused = send_json("note_write", {{"path", "nova.md"}, {"content", "y"}, {"base", bad}});
    EXPECT_FALSE(refused.ok);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the argument's name.
    EXPECT_EQ(refused.text.rfind("`base", 0), 0u) << refused.text;
  }
  Answer number = send_json("note_write", {{"path", "nova.md"}, {"content", "y"}, {"version", 5}});
  EXPECT_EQ(number.text.rfind("`version", 0), 0u) << number.text;
}

// Another program changes the note between the editor's read and its save. The editor passes back
// every token brain_read gave it, as the page does; only an untouched note is overwritten.
TEST_F(Notes, ASaveRacedByAnotherProgramNeverOverwritesNorResurrects) {
  const std::string changed = "a nota mudou fora do Quorvelle; recarregue antes de salvar para não perder nada";
  const std::string gone = "a nota mudou fora do Quorvelle: foi apagada ou movida";
  struct Case {
    const char* name;
    // Plays the other program. It receives the fixture so that it can rewrite, move or delete
    // files, and it runs after brain_read has returned its tokens and before note_write uses them.
    std::function<void(Notes&)> outside;  // runs after the read
    std::string refusal;                  // empty: the save goes through
    std::map<std::string, std::string> after;
  } cases[] = {
      {"nothing changed", [](Notes&) {}, "", {{"a.md", "meu texto"}}},
      {"same second, same size",
       [](Notes& t) {
         // "dele 1\n" has 7 bytes, the same as "origem\n", and the time is set back to the same
         // second. Neither time nor size reveals the change, so only the version, which is
         // computed from the text, can cause the refusal.
         t.write("a.md", "dele 1\n");
         t.set_mtime("a.md", 1'700'000'000);
       },
       changed,
       {{"a.md", "dele 1\n"}}},
      {"a later second",
       [](Notes& t) {
         t.write("a.md", "dele, mais tarde\n");
         t.set_mtime("a.md", 1'700'000'005);
       },
       changed,
       {{"a.md", "dele, mais tarde\n"}}},
      {"deleted", [](Notes& t) { fs::remove(t.root / "a.md"); }, gone, {}},
      {"renamed", [](Notes& t) { fs::rename(t.root / "a.md", t.root / "b.md"); }, gone, {{"b.md", "origem\n"}}},
  };
  for (const auto& c : cases) {
    // Empties the folder so that a row does not start with the previous row's files, such as the
    // "b.md" left by the rename.
    for (auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    write("a.md", "origem\n");
    set_mtime("a.md", 1'700'000'000);
    scan();
    Answer read = send_json("brain_read", {{"path", "a.md"}});
    ASSERT_TRUE(read.ok) << c.name << ": " << read.text;
    Json doc = *json_parse(read.text);
    c.outside(*this);
    Json args = {{"path", "a.md"}, {"content", "meu texto"}, {"base", doc["mtime"]}};
    // Sends both tokens when the read gave both. The time alone would let the row with the same
    // second and the same size overwrite the other program's text.
    if (doc.contains("version")) args["version"] = doc["version"];
    Answer saved = send_json("note_write", args);
    if (c.refusal.empty()) {
      EXPECT_TRUE(saved.ok) << c.name << ": " << saved.text;
    } else {
      EXPECT_FALSE(saved.ok) << c.name;
      EXPECT_EQ(saved.text, c.refusal) << c.name;
    }
    // The map holds every visible file in the folder, not just "a.md". After a deletion or a
    // rename it therefore shows both that the old note was not made again and that the moved copy
    // is unchanged.
    std::map<std::string, std::string> files;
    for (auto& e : fs::directory_iterator(root))
      if (!e.path().filename().string().starts_with(".")) files[e.path().filename().string()] = file_text(e.path());
    EXPECT_EQ(files, c.after) << c.name;
  }
}

TEST_F(Notes, ASavedNoteIsSuccessEvenWhenTheIndexCannotFollow) {
  // Without this table the index cannot store a note's links, so indexing fails after the file is
  // already on disk. The two commands then answer differently: a save reports success, a creation
  // reports the failure.
  exec("DROP TABLE note_links");
  Answer a = send_json("note_write", {{"path", "n.md"}, {"content", "# N\n"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(file_text(root / "n.md"), "# N\n");
  // Creation answers the failed index, and the note stays on disk.
  Answer c = send_json("note_create", {{"path", "c.md"}, {"content", "# C\n"}});
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(fs::exists(root / "c.md"));
}

TEST_F(Notes, CreateIndexesThenAudits) {
  // The backslash path is stored in the index as "Pasta/Nova.md", in the form that lookups use,
  // while the audit entry keeps it as it was given. The doubled backslash in the expected entry is
  // JSON escaping.
  Answer a = send_json("note_create", {{"path", "Pasta\\Nova.md"}, {"content", "# Nova\n"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(column("SELECT path FROM notes"), std::vector<std::string>{"Pasta/Nova.md"});
  EXPECT_EQ(audit(), "note.create {\"path\":\"Pasta\\\\Nova.md\"}\n");
  Answer again = send_json("note_create", {{"path", "Pasta/Nova.md"}, {"content", "x"}});
  EXPECT_EQ(again.text, "já existe uma nota em Pasta/Nova.md");
  // Removing the setting disconnects the notes folder. The command then refuses before it touches
  // any file, although the folder itself still exists.
  exec("DELETE FROM settings WHERE key = 'vault.path'");
  EXPECT_EQ(send_json("note_create", {{"path", "y.md"}, {"content", "x"}}).text,
            "nenhuma base de conhecimento conectada");
}

// A name the write rule lets through is one the read rule opens; control characters, which a
// terminal listing the folder would obey, are refused before any file is made.
TEST_F(Notes, ANoteThatIsCreatedOpensAndControlCharactersAreRefused) {
  const std::string controls =
      "o nome da nota não pode ter quebra de linha, tabulação nem outros caracteres de controle";
  struct Case {
    const char* name;
    // A std::string, because one row has a NUL inside it: built with its length of 6, "a\0b.md"
    // keeps the part that a plain C string would lose. The C1 row is written as two literals so
    // that the "2" is not read as another digit of the hex escape.
    std::string path;
    std::string refusal;  // "" when the note is created and opens
  } cases[] = {
      {"dots inside a name", "Ideias... soltas.md", ""},
      {"two dots between letters", "a..b.md", ""},
      {"dots inside a folder's name", "v1..v2/notas.md", ""},
      {"line feed", "linha\nquebrada.md", controls},
      {"carriage return", "linha\rquebrada.md", controls},
      {"tab", "com\ttab.md", controls},
      {"escape sequence", "tela\x1b[2Jlimpa.md", controls},
      {"delete", "apaga\x7f.md", controls},
      {"C1 control (CSI)", "c1\xc2\x9b" "2J.md", controls},
      {"control in a folder's name", "pasta\x01/x.md", controls},
      {"NUL", std::string("a\0b.md", 6), controls},
  };
  for (const auto& c : cases) {
    Answer made = send_json("note_create", {{"path", c.path}, {"content", "# T\n"}});
    if (!c.refusal.empty()) {
      EXPECT_EQ(made.text, c.refusal) << c.name;
      // The save command must refuse the same names with the same words. It can also create a
      // missing note, so a check made only in note_create would leave a second way in for these
      // names.
      Answer saved = send_json("note_write", {{"path", c.path}, {"content", "x"}});
      EXPECT_EQ(saved.text, c.refusal) << c.name << " (save)";
      continue;
    }
    ASSERT_TRUE(made.ok) << c.name << ": " << made.text;
    Answer read = send_json("brain_read", {{"path", c.path}});
    EXPECT_TRUE(read.ok) << c.name << ": " << read.text;
  }
  EXPECT_EQ(tree(root), (std::vector<std::string>{"Ideias... soltas.md", "a..b.md", "v1..v2", "v1..v2/notas.md"}))
      << "no refused name reached the folder";
}

// --- daily notes ---

TEST_F(Notes, DailyDayForm) {
  // The rows fail for two reasons: the wrong shape, such as a missing zero, slashes or a trailing
  // space, and the right shape with no such day. "2026-02-29" is of the second kind, since 2026 is
  // not a leap year; 2028 is, so the same day is accepted below.
  for (auto bad :
       {"2026-3-5", "2026/03/15", "26-03-2026", "2026-03-15 ", "", "2026-03-1a", "2026-13-45", "2026-02-29"}) {
    auto r = note_daily_ensure(root, bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "data no formato AAAA-MM-DD") << bad;
  }
  auto leap = note_daily_ensure(root, "2028-02-29");
  ASSERT_TRUE(leap.ok()) << leap.error();
  EXPECT_EQ(leap->path, "diario/2028-02-29.md");
}

TEST_F(Notes, DailyOutlineTemplatesAndSecondCall) {
  auto first = note_daily_ensure(root, "2026-03-15");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->created);
  EXPECT_EQ(file_text(root / "diario/2026-03-15.md"),
            "# 2026-03-15\n\n## O que fiz\n\n## O que decidi\n\n## Para lembrar\n");
  // Emptying the file shows that existence alone decides. The second call reports created as false
  // and leaves the empty note empty instead of filling in the outline again.
  write("diario/2026-03-15.md", "");
  auto second = note_daily_ensure(root, "2026-03-15");
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->created);
  EXPECT_EQ(file_text(root / "diario/2026-03-15.md"), "");

  // The folder with the template's name has to be skipped so that the search reaches
  // "templates/diario.md". That file is still present when "referencias/modelos/diario.md" is
  // added below, yet the note for the 17th uses the new one, so "referencias/modelos" comes before
  // "templates".
  fs::create_directories(root / "modelos/diario.md");  // a folder, not a template
  write("templates/diario.md", "t {{date}}");
  ASSERT_TRUE(note_daily_ensure(root, "2026-03-16").ok());
  EXPECT_EQ(file_text(root / "diario/2026-03-16.md"), "t 2026-03-16");
  // {{date}} and {{title}} both become the day. {{time}} stays in the text as written, so an
  // unknown placeholder is kept rather than blanked.
  write("referencias/modelos/diario.md", "# {{date}}\n{{title}} {{date}} {{time}}\n");
  ASSERT_TRUE(note_daily_ensure(root, "2026-03-17").ok());
  EXPECT_EQ(file_text(root / "diario/2026-03-17.md"), "# 2026-03-17\n2026-03-17 2026-03-17 {{time}}\n");
}

TEST_F(Notes, DailyCommandScansOnlyWhenItCreated) {
  Answer a = send_json("note_daily", {{"day", "2026-03-15"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "\"diario/2026-03-15.md\"");
  EXPECT_EQ(column("SELECT title FROM notes"), std::vector<std::string>{"2026-03-15"});
  // A marker file: any scan would add it to the index. The count stays at 1 after the second call,
  // which shows that opening an existing daily note does not scan.
  write("solta.md", "x");
  a = send_json("note_daily", {{"day", "2026-03-15"}});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(column("SELECT count(*) FROM notes"), std::vector<std::string>{"1"}) << "no scan the second time";
  EXPECT_FALSE(send_json("note_daily", {{"day", 20260315}}).ok);
  EXPECT_EQ(audit(), "");
}

// --- link table, list, graph, links ---

TEST(LinkTable, Lookups) {
  // The position in this list is the value that a lookup returns. The first three share the file
  // name "Nota.md" at different path lengths, and "Nota2" is both a file name, at 3, and another
  // note's title, at 4.
  std::vector<NoteRef> notes = {{"Pasta/Nota.md", "Primeira"},   {"Outra/Nota.md", "Segunda"}, {"A/Nota.md", "Ação"},
                                {"X/Sub/Nota2.md", "Sub"},       {"titulo.md", "Nota2"},       {"dup.md.md", "Dup"},
                                {"Área de trabalho.md", "Mesa"}, {"Rua/Straße.md", "S"},       {"Maiúscula.MD", "M"}};
  auto table = link_table_build(notes);
  struct Case {
    const char* target;
    std::optional<size_t> want;
  } cases[] = {
      {"nota", 2},
      {"Outra/Nota", 1},
      {"outra\\nota.md", 1},
      {" NOTA.md ", 2},
      {"AÇÃO", 2},
      {"Sub/Nota2", 3},
      {"x/sub/NOTA2", 3},
      {"Nota2", 3},
      {"ub/Nota2", std::nullopt},
      {"dup", 5},
      {"ninguém", std::nullopt},
      {"segunda", 1},
      {"", std::nullopt},
      {".md", std::nullopt},
      {"área de trabalho", 6},
      {"ÁREA DE TRABALHO", 6},
      {"strasse", 7},
      {"maiúscula", 8},
      {"MAIÚSCULA.md", 8},
  };
  // Matching ignores letter case, outer spaces, the kind of slash and a final ".md". The shortest
  // matching path wins, so "nota" gives "A/Nota.md" at 2. A path beats a title, so "Nota2" gives 3
  // and not 4. A partial path must start at a folder boundary, so "ub/Nota2" finds nothing.
  for (const auto& c : cases) EXPECT_EQ(link_table_lookup(table, c.target), c.want) << c.target;
  // Equal lengths: byte order, whatever the list's order, so no re-indexed note takes a link over.
  EXPECT_EQ(link_table_lookup(link_table_build({{"Pasta/Nota.md", "P"}, {"Outra/Nota.md", "O"}}), "nota"), 1u);
  EXPECT_EQ(link_table_lookup(link_table_build({{"Outra/Nota.md", "O"}, {"Pasta/Nota.md", "P"}}), "nota"), 0u);
}

TEST(LinkTable, FilesThatAreNoNotes) {
  // Files that are not notes follow the same rules of shortest path, folder boundary and letter
  // case, but their extension has to be written: "foto" finds nothing and "foto.png" does not
  // match "foto.png.bak". "z/foto.png" wins because it is shorter than "anexos/fotos/foto.png".
  auto table = file_table_build({"anexos/fotos/foto.png", "foto.png.bak", "Manual.PDF", "z/foto.png"});
  struct Case {
    const char* target;
    std::optional<std::string> want;
  } cases[] = {
      {"foto.png", "z/foto.png"},
      {"fotos/foto.png", "anexos/fotos/foto.png"},
      {"anexos\\fotos\\FOTO.PNG", "anexos/fotos/foto.png"},
      {"manual.pdf", "Manual.PDF"},
      {"foto", std::nullopt},
      {"oto.png", std::nullopt},
      {" ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_table_lookup(table, c.target), c.want) << c.target;
}

TEST_F(Notes, ListGraphAndLinks) {
  // a.md first, so its link rows come first whatever order the folder lists the others in.
  write("a.md", "# A\n[[b]] [[a]] [[b]] [[ninguém]]");
  scan();
  write("b.md", "# B\n[[a]]");
  write("C.md", "# C\n[[B]]");
  write("d.md", "# Ação \"dita\" \\ fim");
  scan();
  Answer list = send_json("notes_list");
  ASSERT_TRUE(list.ok);
  auto items = *json_parse(list.text);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["path"], "a.md");
  // "C.md" comes third, after "a.md" and "b.md". Plain byte order of the paths would put the
  // capital letter first.
  EXPECT_EQ(items[2]["path"], "C.md");
  EXPECT_EQ(list.text.substr(0, 22), R"([{"path":"a.md","title)");

  Answer graph = send_json("notes_graph");
  ASSERT_TRUE(graph.ok);
  auto g = *json_parse(graph.text);
  // Written as text, by the same rules as every other answer.
  EXPECT_EQ(graph.text, json_write(OJson::parse(graph.text)));
  EXPECT_NE(graph.text.find(R"("Ação \"dita\" \\ fim")"), std::string::npos) << graph.text;
  ASSERT_EQ(g["nodes"].size(), 4u);
  // Edges refer to nodes by their position in the list, so the test looks up positions by path
  // instead of relying on an order. The 99 for a missing path matches none of the four nodes, so
  // the comparison below fails visibly.
  auto node = [&](const std::string& path) {
    for (size_t i = 0; i < g["nodes"].size(); ++i)
      if (g["nodes"][i][0] == path) return i;
    return size_t(99);
  };
  // Two notes share at most one edge, however often and in whichever direction they link: a.md
  // links b.md twice and b.md links back, and one edge remains, written in the direction met
  // first. The link from a.md to itself and the unresolved "ninguém" give no edge.
  Json want = Json::array({Json::array({node("a.md"), node("b.md")}), Json::array({node("C.md"), node("b.md")})});
  EXPECT_EQ(g["edges"], want);

  Answer links = send_json("note_links", {{"path", "a.md"}});
  ASSERT_TRUE(links.ok);
  // Each distinct target once, in the database's order.
  auto outgoing = json_parse(links.text)->get<std::vector<Json>>();
  std::sort(outgoing.begin(), outgoing.end());
  EXPECT_EQ(Json(outgoing), *json_parse(R"([["a","a.md"],["b","b.md"],["ninguém",null]])"));
  // The path is compared exactly, so "A.md" is not "a.md". A path that is not in the index gives
  // an empty list and not an error.
  EXPECT_EQ(send_json("note_links", {{"path", "A.md"}}).text, "[]");
  EXPECT_EQ(send_json("note_links", {{"path", "nada.md"}}).text, "[]");
}

// A vault as people keep one: accented capitals, links in other letter case, one file name in two
// folders, an alias escaped in a table, attachments linked and embedded.
struct Vault : Notes {
  void SetUp() override {
    Notes::SetUp();
    write("Área de trabalho.md", "# Área de trabalho\nmesa\n");
    write("Projetos/clientes/Alvo.md", "# Alvo\nreal\n");
    write("Clientes/Reunião.md", "# Reunião com clientes\n");
    write("Projetos/Reunião.md", "# Reunião de projeto\n");
    write("anexos/foto.png", "\x89PNG\r\n");
    write("anexos/Manual.PDF", "%PDF");
    write("Origem.md",
          "# Origem\n[[área de trabalho]] e [[ÁREA DE TRABALHO ]]\n\n"
          "| coluna | ligação |\n|---|---|\n| a | [[Alvo\\|apelido]] |\n\n"
          "![[foto.png|300]] [[anexos/foto.png]] [[manual.pdf]]\n"
          "[[Clientes/Reunião]] [[Projetos/Reunião|a outra]] [[Inexistente]]\n");
    write("Outra.md", "# Outra\n[[alvo ]] [[Reunião]]\n");
    write("Terceira.md", "# Terceira\n[[reunião de projeto]]\n");
    // Comes after all the files, because links are resolved against what the index knows; a test
    // that adds files afterwards has to scan again.
    scan();
  }
  // Asks where a click on the link would go. An empty result means that the target leads nowhere,
  // which is a successful answer of null and not a failed command.
  std::optional<std::string> resolve(const std::string& target) {
    Answer a = send_json("brain_resolve", {{"target", target}});
    EXPECT_TRUE(a.ok) << a.text;
    auto j = *json_parse(a.text);
    return j.is_null() ? std::nullopt : std::optional<std::string>(j.get<std::string>());
  }
  std::map<std::string, std::optional<std::string>> links_of(const std::string& path) {
    Answer a = send_json("note_links", {{"path", path}});
    EXPECT_TRUE(a.ok) << a.text;
    // Keyed by the target as the note spells it, so two spellings of one note remain two entries.
    // An empty value marks a link that resolves nowhere.
    std::map<std::string, std::optional<std::string>> out;
    const Json links = *json_parse(a.text);
    for (const auto& l : links)
      out[l[0].get<std::string>()] =
          l[1].is_null() ? std::nullopt : std::optional<std::string>(l[1].get<std::string>());
    return out;
  }
  // Returns the linking notes as a set, which drops their order. brain_read lists at most fifty
  // backlinks, so this is the full set only for notes with no more than that; the optional total
  // gives the uncapped number.
  std::set<std::string> backlinks_of(const std::string& path, uint64_t* total = nullptr) {
    Answer a = send_json("brain_read", {{"path", path}});
    EXPECT_TRUE(a.ok) << a.text;
    auto j = *json_parse(a.text);
    std::set<std::string> out;
    for (const auto& b : j["backlinks"]) out.insert(b[0].get<std::string>());
    if (total) *total = j["backlinks_total"].get<uint64_t>();
    return out;
  }
};

TEST_F(Vault, EveryLinkGoesWhereTheVaultMeans) {
  using Links = std::map<std::string, std::optional<std::string>>;
  EXPECT_EQ(links_of("Origem.md"), (Links{{"área de trabalho", "Área de trabalho.md"},
                                          {"ÁREA DE TRABALHO", "Área de trabalho.md"},
                                          {"Alvo", "Projetos/clientes/Alvo.md"},
                                          {"foto.png", "anexos/foto.png"},
                                          {"anexos/foto.png", "anexos/foto.png"},
                                          {"manual.pdf", "anexos/Manual.PDF"},
                                          {"Clientes/Reunião", "Clientes/Reunião.md"},
                                          {"Projetos/Reunião", "Projetos/Reunião.md"},
                                          {"Inexistente", std::nullopt}}));
  // Equal lengths: the first in byte order; a title when no path matches.
  EXPECT_EQ(links_of("Outra.md"), (Links{{"alvo", "Projetos/clientes/Alvo.md"}, {"Reunião", "Clientes/Reunião.md"}}));
  EXPECT_EQ(links_of("Terceira.md"), (Links{{"reunião de projeto", "Projetos/Reunião.md"}}));
  // Origem.md links to this note twice, in two letter cases, and the total is still 1: it counts
  // the notes that link, not the links.
  uint64_t total = 0;
  EXPECT_EQ(backlinks_of("Área de trabalho.md", &total), std::set<std::string>{"Origem.md"});
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(backlinks_of("Projetos/clientes/Alvo.md"), (std::set<std::string>{"Origem.md", "Outra.md"}));
  EXPECT_EQ(backlinks_of("Clientes/Reunião.md"), (std::set<std::string>{"Origem.md", "Outra.md"}));
  EXPECT_EQ(backlinks_of("Projetos/Reunião.md"), (std::set<std::string>{"Origem.md", "Terceira.md"}));
}

// Every command that follows a link agrees with every other: the outgoing links, a click
// (brain_resolve), the graph's edges and the backlinks.
TEST_F(Vault, EveryCommandAgrees) {
  Answer g = send_json("notes_graph");
  ASSERT_TRUE(g.ok) << g.text;
  auto graph = *json_parse(g.text);
  std::set<std::pair<std::string, std::string>> edges;
  for (const auto& e : graph["edges"]) {
    // Turns the two node positions of an edge back into paths and puts the smaller path first. The
    // graph does not promise a direction, so without this a correct edge could fail to match its
    // pair below.
    std::string a = graph["nodes"][e[0].get<size_t>()][0], b = graph["nodes"][e[1].get<size_t>()][0];
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  // The first set keeps the direction, from source to destination, and is used for the backlinks.
  // The second drops it, to be compared with the graph's edges.
  std::set<std::pair<std::string, std::string>> linked, pairs;
  for (const auto& node : graph["nodes"]) {
    const std::string from = node[0];
    for (const auto& [target, to] : links_of(from)) {
      EXPECT_EQ(resolve(target), to) << from << " → " << target;
      // Skips what the graph and the backlinks leave out: links that resolve nowhere, attachments
      // such as "anexos/foto.png", and links from a note to itself. They have already been
      // compared with brain_resolve on the line above.
      if (!to || !to->ends_with(".md") || *to == from) continue;
      linked.insert({from, *to});
      pairs.insert({std::min(from, *to), std::max(from, *to)});
    }
  }
  EXPECT_EQ(edges, pairs);
  for (const auto& node : graph["nodes"]) {
    const std::string to = node[0];
    std::set<std::string> want;
    for (const auto& [from, dest] : linked)
      if (dest == to) want.insert(from);
    // Runs for each note in the graph, including those that nothing links to, for which the
    // expected set is empty. A backlink that no outgoing link explains would therefore fail too.
    EXPECT_EQ(backlinks_of(to), want) << to;
  }
}

// The page creates a note in the inbox for each link that a click resolves nowhere; such a note
// takes over no link that resolved before.
TEST_F(Vault, ANoteMadeForAnUnresolvedLinkMovesNoOtherLink) {
  const std::vector<std::string> sources = {"Origem.md", "Outra.md", "Terceira.md"};
  std::map<std::string, std::optional<std::string>> before;
  std::vector<std::string> created;
  for (const auto& path : sources)
    for (auto& [target, to] : links_of(path)) {
      // Remembers where each resolved link went before the later notes are created. The ones most
      // at risk were found by title, such as "reunião de projeto", because a new file whose path
      // matched would be preferred to a title.
      if (to) before[target] = to;
      if (resolve(target)) continue;
      // The page's inbox rule: the characters a file name cannot hold become spaces.
      std::string name;
      for (char c : target) name += std::string_view("\\/:*?\"<>|#^[]").find(c) == std::string_view::npos ? c : ' ';
      while (name.ends_with(' ')) name.pop_back();
      created.push_back("inbox/" + name + ".md");
      ASSERT_TRUE(send_json("note_create", {{"path", created.back()}, {"content", "# " + target + "\n\n"}}).ok);
    }
  // Exactly one note is made, for the one target with no match. Another entry here would mean that
  // brain_resolve and note_links disagree about which links are broken.
  EXPECT_EQ(created, std::vector<std::string>{"inbox/Inexistente.md"});
  for (const auto& path : sources)
    for (auto& [target, to] : links_of(path))
      if (before.count(target)) {
        // Reads the links again after the creation and compares them with the remembered
        // destinations. "Inexistente" is not checked, since it had no destination before and now
        // has one.
        EXPECT_EQ(to, before[target]) << target;
      }
}

// Names as other systems leave them: decomposed accents (a Mac writes "a" + U+0303 for "ã") and
// two files that differ only in letter case. A link typed either way reaches the file, which keeps
// its own name; an exact spelling wins over a case-folded one.
TEST_F(Vault, NamesInAnyNormalFormAndCaseTwins) {
  // The literal is broken after "\xA7" because the "a" that follows is a hexadecimal digit and
  // would be read as part of the escape.
  const std::string decomposed =
      "Sem ti\xCC\x81tulo ac\xCC\xA7"
      "a\xCC\x83o";  // "Sem título ação", NFD
  write(decomposed + ".md", "corpo\n");
  write("anexos/capa\xCC\x81.png", "\x89PNG");  // "capá.png", NFD
  // These two names need a file system that tells letter case apart; on one that does not, the
  // second write would land in the first file. "caso" and "Caso" each find their exact spelling,
  // while "CASO" matches neither and falls back to ignoring case, where byte order puts "Caso.md"
  // first.
  write("Caso.md", "# Caso\n");
  write("caso.md", "# caso\n");
  write("Fonte.md", "# Fonte\n[[Sem título ação]] [[caso]] [[CASO]] ![[capá.png]]\n");
  scan();
  struct Case {
    std::string target;
    std::optional<std::string> want;
  } cases[] = {
      {"Sem título ação", decomposed + ".md"},
      {"SEM TÍTULO AÇÃO", decomposed + ".md"},
      {decomposed, decomposed + ".md"},
      {"caso", "caso.md"},
      {"Caso", "Caso.md"},
      {"CASO", "Caso.md"},
      {"capá.png", "anexos/capa\xCC\x81.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.target), c.want) << c.target;
  using Links = std::map<std::string, std::optional<std::string>>;
  // The targets are reported as they were typed, with composed accents, while the destinations
  // carry the names as they are on disk. Normalising is used for the comparison only and does not
  // change either text.
  EXPECT_EQ(links_of("Fonte.md"), (Links{{"Sem título ação", decomposed + ".md"},
                                         {"caso", "caso.md"},
                                         {"CASO", "Caso.md"},
                                         {"capá.png", "anexos/capa\xCC\x81.png"}}));
  EXPECT_EQ(backlinks_of(decomposed + ".md"), std::set<std::string>{"Fonte.md"});
  EXPECT_EQ(backlinks_of("caso.md"), std::set<std::string>{"Fonte.md"});
  EXPECT_TRUE(fs::exists(root / (decomposed + ".md"))) << "the file keeps its name";
}

// A note saved by another program in Latin-1 cannot be indexed; the person is told which one, and
// a link to it goes to the file instead of offering to make a second note beside it.
TEST_F(Vault, AFileThatIsNotUtf8IsNamedAndItsLinksReachIt) {
  // The bytes E7 and E3 stand for "ç" and "ã" in Latin-1, but the sequence is not valid UTF-8.
  // This file has not been indexed at any time, unlike "sub/Antiga.md", which is scanned once
  // while it is still readable.
  write("Latim.md", "Acentua\xE7\xE3o em Latin-1\n");
  write("sub/Antiga.md", "# Antiga\nok\n");
  scan();
  write("sub/Antiga.md", "agora em Latin-1: \xE9\n");  // indexed before: its rows stay
  // Gives the rewritten file a time different from that of its first write. Left to the clock,
  // both writes could fall in the same second.
  set_mtime("sub/Antiga.md", 1'700'000'100);
  write("Aponta.md", "# Aponta\n[[latim]] [[Antiga]]\n");
  Answer index = send_json("brain_index");
  ASSERT_TRUE(index.ok) << index.text;
  // Asking with a default makes a missing key compare as null and fail the check, instead of
  // ending the test with an exception.
  EXPECT_EQ(json_parse(index.text)->value("unreadable", Json()), Json::array({"Latim.md", "sub/Antiga.md"}));
  using Links = std::map<std::string, std::optional<std::string>>;
  EXPECT_EQ(links_of("Aponta.md"), (Links{{"latim", "Latim.md"}, {"Antiga", "sub/Antiga.md"}}));
  EXPECT_EQ(resolve("Latim"), "Latim.md");
  for (const char* path : {"Latim.md", "sub/Antiga.md"})
    EXPECT_EQ(send_json("brain_read", {{"path", path}}).text, "o arquivo não é texto UTF-8 válido") << path;
}

TEST_F(Notes, EmptyIndexAnswers) {
  // An empty index is a normal state: each command succeeds with its usual shape and empty lists,
  // so a caller needs no special case for it.
  EXPECT_EQ(send_json("notes_list").text, "[]");
  EXPECT_EQ(send_json("notes_graph").text, R"({"nodes":[],"edges":[]})");
  EXPECT_EQ(send_json("notes_plugins").text, R"({"notes":[],"canvas":0})");
}

// A block counts when its fence opens a line, with spaces or tabs allowed before it, and its
// language is one of the plugins' in any letter case. "x ```dataview" fails because text comes
// before the fence. An "excalidraw-plugin:" line is enough without any fence.
TEST(Plugins, BlockDetection) {
  struct Case {
    const char* text;
    bool found;
  } cases[] = {
      {"  ```Tasks\nnot done", true},
      {"x ```dataview", false},
      {"```dataviewjs\n", true},
      {"texto\n\t```EXCALIDRAW", true},
      {"excalidraw-plugin: parsed", true},
      {"```js\ncódigo\n```", false},
      {"", false},
      {"---\nexcalidraw-plugin: raw\n---", true},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin_block_detect(c.text), c.found) << c.text;
}

TEST_F(Notes, PluginReportAndCanvasDepth) {
  write("a.md", "  ```Tasks\n```");
  write("b.md", "x ```dataview");
  scan();
  write("a.canvas", "{}");
  write("B.CANVAS", "{}");
  write(".obsidian/c.canvas", "{}");
  write(".oculta/d.canvas", "{}");
  std::string deep;
  // Builds one nested path, d1/d2/ and so on, and puts a canvas at the 12th and at the 13th level.
  // The search stops after twelve folders, so only the first of the two is counted.
  for (int i = 1; i <= 13; ++i) {
    deep += "d" + std::to_string(i) + "/";
    if (i == 12) write(deep + "doze.canvas", "{}");
    if (i == 13) write(deep + "treze.canvas", "{}");
  }
  Answer a = send_json("notes_plugins");
  ASSERT_TRUE(a.ok) << a.text;
  // The three canvas files are "a.canvas", "B.CANVAS", which shows that letter case is ignored,
  // and the one twelve folders down. Those inside folders whose names begin with a dot are left
  // out.
  EXPECT_EQ(a.text, R"({"notes":["a.md"],"canvas":3})");
}

// --- knowledge-base folder ---

TEST(VaultFolder, RootCheck) {
  TempDir tmp("raiz");
  const fs::path base = tmp.path;
  fs::create_directories(base / "vazia");
  // Its only content is a hidden file, and the folder is still refused as not empty. Otherwise a
  // new base could be mixed with files that a normal listing does not show.
  fs::create_directories(base / "oculta");
  std::ofstream(base / "oculta" / ".x") << "";
  fs::create_directories(base / "cofre" / ".obsidian");
  std::ofstream(base / "arquivo") << "x";
  const std::string not_absolute = "escolha uma pasta completa (ex.: /home/voce/Documents/Base de conhecimento)";
  struct Case {
    std::string root;
    // Holds the expected path for an accepted row and the expected message for a refused one. The
    // first row shows that the path comes back without its outer spaces and line feed, and that a
    // folder that does not exist yet is acceptable.
    std::string want;  // the path given back, or the refusal
    bool ok;
  } cases[] = {
      {"  " + (base / "nova").string() + " \n", (base / "nova").string(), true},
      {(base / "vazia").string(), (base / "vazia").string(), true},
      {(base / "oculta").string(), "a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo", false},
      {(base / "cofre").string(), "a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo", false},
      {(base / "arquivo").string(), "já existe um arquivo com esse nome", false},
      {"Notas", not_absolute, false},
      {"\\Notas", not_absolute, false},
      {"C:\\Notas", not_absolute, false},
      {"", not_absolute, false},
  };
  for (const auto& c : cases) {
    auto r = vault_root_check(c.root);
    EXPECT_EQ(r.ok(), c.ok) << c.root;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.want) << c.root;
  }
}

// This rule covers whatever a new base may contain, so unlike the rule for notes it accepts names
// without an extension and folders that start with a dot. Leaving the folder, absolute paths and
// drive letters are still refused, and the length limit is the same: 240 is accepted and 241 is
// not.
TEST(VaultFolder, RelativePaths) {
  struct Case {
    std::string text;
    std::optional<std::string> ok;
  } cases[] = {
      {"a/b", "a/b"},
      {"a\\b", "a/b"},
      {"a//b", "a//b"},
      {"", std::nullopt},
      {"../x", std::nullopt},
      {"./x", std::nullopt},
      {"C:x", std::nullopt},
      {"/x", std::nullopt},
      {"\\x", std::nullopt},
      {"a/../b", std::nullopt},
      {"a/./b", "a/./b"},
      {".obsidian/app.json", ".obsidian/app.json"},
      {std::string(240, 'a'), std::string(240, 'a')},
      {std::string(241, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = vault_rel_path_check(c.text);
    if (c.ok) {
      EXPECT_TRUE(r.ok()) << c.text;
      if (r.ok()) {
        EXPECT_EQ(*r, *c.ok);
      }
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), "caminho inválido: " + text_in_message(c.text));
    }
  }
}

TEST_F(Notes, CreateChecksEverythingBeforeWriting) {
  // Does not exist yet, so its continued absence after each refusal shows that nothing was
  // written.
  fs::path base = dir / "nova";
  struct Case {
    std::vector<std::string> dirs;
    std::vector<BrainFile> files;
    std::string error;
  } cases[] = {
      {{"a", "../x"}, {}, "caminho inválido: ../x"},
      {{"a", ""}, {}, "caminho inválido: "},
      {{}, {{"x.json", "{}"}}, "tipo de arquivo não permitido: x.json"},
      {{}, {{"ok.md", ""}, {"notas/.obsidian/a.json", "{}"}}, "tipo de arquivo não permitido: notas/.obsidian/a.json"},
      {{}, {{"semextensao", ""}}, "tipo de arquivo não permitido: semextensao"},
      {{}, {{"notas/.md", ""}}, "tipo de arquivo não permitido: notas/.md"},
      {{}, {{"x.txt", ""}}, "tipo de arquivo não permitido: x.txt"},
      {{}, {{"/abs.md", ""}}, "caminho inválido: /abs.md"},
  };
  // In two rows an acceptable entry comes before the bad one, such as "a" before "../x". Checking
  // each entry just before writing it would already have made the base by then, so the whole list
  // has to be checked first.
  for (const auto& c : cases) {
    auto r = vault_create(base.string(), c.dirs, c.files);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(fs::exists(base)) << c.error << ": nothing is created";
  }
  // The two accepted kinds of file: notes, with the extension in any letter case, and a JSON file
  // in the ".obsidian" folder at the top of the base. The same folder further down, as in
  // "notas/.obsidian/a.json", was refused above.
  auto ok = vault_create(base.string(), {"a"}, {{"x.MD", "1"}, {".obsidian/app.json", "{}"}});
  ASSERT_TRUE(ok.ok()) << ok.error();
}

TEST_F(Notes, BrainCreateWritesTheStarterStructureAndConnectsIt) {
  fs::path base = dir / "Base de conhecimento";
  Json dirs = Json::array({"inbox", "diario", "projetos", "pessoas", "reunioes", "financas", "pessoal", "conhecimento",
                           "referencias/modelos", "referencias/anexos", "arquivo"});
  // "projetos/primeiro-projeto" is not in the list of folders, so its note also shows that a
  // file's missing folders are made on the way. One path uses a backslash and must still end up
  // inside "reunioes".
  Json files = Json::array({
      {{"path", "LEIA-ME.md"}, {"content", "# Minha base de conhecimento\nFicha: [[pessoas/ana]]\n"}},
      {{"path", "referencias/modelos/diario.md"}, {"content", "# {{date}}\n\n## Hoje\n-\n"}},
      {{"path", "referencias/modelos/pessoa.md"}, {"content", "# {{title}}\n- **Quem é:**\n"}},
      {{"path", "pessoas/ana.md"}, {"content", "# Ana\n- **Quem é:** eu\n"}},
      {{"path", "diario/2026-03-15.md"}, {"content", "# 2026-03-15\n- [[LEIA-ME]]\n"}},
      {{"path", "projetos/primeiro-projeto/overview.md"}, {"content", "# Primeiro projeto\n[[pessoas/ana|Ana]]\n"}},
      {{"path", "reunioes\\LEIA-ME.md"}, {"content", "Notas de reunião.\n"}},
  });
  Answer a = send_json("brain_create", {{"root", "  " + base.string() + " "}, {"dirs", dirs}, {"files", files}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"({"root":")" + base.string() + R"(","dirs":11,"files":7})");
  EXPECT_EQ(file_text(base / "reunioes/LEIA-ME.md"), "Notas de reunião.\n");
  EXPECT_TRUE(fs::is_directory(base / "referencias/anexos"));
  auto stored = setting_get(conn(), "vault.path");
  ASSERT_TRUE(stored.ok() && *stored);
  // The set-up had connected another folder. A successful creation replaces that setting, so the
  // commands that follow work on the new base.
  EXPECT_EQ(**stored, Json(base.string()));
  EXPECT_EQ(audit(), "brain.create {\"dirs\":11,\"files\":7,\"root\":\"" + base.string() + "\"}\n");

  // Indexing it leaves the note models out; the daily note then uses the base's own model.
  Answer idx = send_json("brain_index");
  ASSERT_TRUE(idx.ok) << idx.text;
  EXPECT_EQ(column("SELECT path FROM notes ORDER BY path"),
            (std::vector<std::string>{"LEIA-ME.md", "diario/2026-03-15.md", "pessoas/ana.md",
                                      "projetos/primeiro-projeto/overview.md", "reunioes/LEIA-ME.md"}));
  // The day in the list of files already has its note, so the next day is used. Its text comes
  // from the template just written under "referencias/modelos", with {{date}} filled in.
  ASSERT_TRUE(send_json("note_daily", {{"day", "2026-03-16"}}).ok);
  EXPECT_EQ(file_text(base / "diario/2026-03-16.md"), "# 2026-03-16\n\n## Hoje\n-\n");
  Answer back = send_json("brain_read", {{"path", "pessoas/ana.md"}});
  ASSERT_TRUE(back.ok) << back.text;
  // The two are LEIA-ME.md and the project's overview, one with a plain link and the other with an
  // alias. Both use the folder path "pessoas/ana".
  EXPECT_EQ((*json_parse(back.text))["backlinks"].size(), 2u);

  Answer again = send_json("brain_check_root", {{"root", base.string()}});
  EXPECT_EQ(again.text, "a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo");
}

TEST_F(Notes, BrainCreateKeepsWhatItMadeWhenAFileRepeats) {
  fs::path base = dir / "dupla";
  // Each path is acceptable on its own, so the repetition passes the checks made beforehand and is
  // met only when the second file is written. Files are created exclusively, which is why the
  // first text, "1", survives.
  Json files = Json::array({{{"path", "a.md"}, {"content", "1"}}, {{"path", "a.md"}, {"content", "2"}}});
  Answer a = send_json("brain_create", {{"root", base.string()}, {"dirs", Json::array()}, {"files", files}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "a.md: já existe um arquivo com esse nome");
  EXPECT_EQ(file_text(base / "a.md"), "1");
  // The setting is changed only once everything has been written. After a failure halfway the
  // commands therefore stay on the folder connected before, even though the new folder remains on
  // disk.
  EXPECT_EQ(setting_get(conn(), "vault.path")->value(), Json(root.string())) << "vault.path unchanged";

  Answer empty = send_json("brain_create",
                           {{"root", (dir / "so-pasta").string()}, {"dirs", Json::array()}, {"files", Json::array()}});
  ASSERT_TRUE(empty.ok) << empty.text;
  EXPECT_TRUE(fs::is_directory(dir / "so-pasta"));
  EXPECT_EQ(send_json("brain_check_root", {{"root", "relativa"}}).text,
            "escolha uma pasta completa (ex.: /home/voce/Documents/Base de conhecimento)");
  // A folder that does not exist is a valid choice, answered with null. Only the last part needs
  // to be new here, since its parent exists.
  EXPECT_EQ(send_json("brain_check_root", {{"root", (dir / "nao-existe").string()}}).text, "null");
}

TEST_F(Notes, VaultCheck) {
  write("a.md", "x");
  write("sub/b.MD", "x");
  write(".obsidian/c.md", "x");
  Answer a = send_json("vault_check", {{"path", " " + root.string() + " "}});
  ASSERT_TRUE(a.ok) << a.text;
  // The count of 2 takes in "a.md" and "sub/b.MD", so subfolders and any letter case of the
  // extension are included, while the note inside ".obsidian" is not. The path was sent with
  // spaces around it, which are trimmed.
  EXPECT_EQ(a.text, R"({"exists":true,"obsidian":true,"notes":2,"capped":false})");
  // "exists" asks for a folder, so the path of an existing file gets the same answer as a path
  // that leads nowhere.
  EXPECT_EQ(send_json("vault_check", {{"path", (root / "a.md").string()}}).text,
            R"({"exists":false,"obsidian":false,"notes":0,"capped":false})");
  EXPECT_EQ(send_json("vault_check", {{"path", (dir / "nada").string()}}).text,
            R"({"exists":false,"obsidian":false,"notes":0,"capped":false})");
  fs::path other = dir / "outra";
  fs::create_directories(other);
  // Here ".obsidian" is a plain file. The answer stays false because only a folder of that name
  // marks the base.
  std::ofstream(other / ".obsidian") << "arquivo";
  EXPECT_EQ(send_json("vault_check", {{"path", other.string()}}).text,
            R"({"exists":true,"obsidian":false,"notes":0,"capped":false})");
}

}  // namespace
