// The cloud backup file: its records, the frame built byte by byte, opening with either secret,
// the checked-in file made once (so a change of the wrap label or the frame is caught), and one
// child run under a keyring of its own that assembles a file another data folder then opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/versions.h"
#include "common/base64.h"
#include "common/crypto.h"
#include "common/text.h"
#include "fixtures/live.h"
#include "platform/vault.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Thirty-two bytes of 0x21. The wrong keys in these tests are 32 bytes long too, so a refusal
// comes from the key's value and not from its length.
const std::string data_key(32, '\x21');
// Sixteen characters that serve as the set in the header, as the associated data of the sealed
// Meta, as the vault entry's set and as part of the file names.
const std::string set_id = "0123456789abcdef";

// Replaces any earlier file at the path. The stream is a temporary, so it is flushed and closed
// when the statement ends and the next line can read the file back.
void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Four bytes, lowest first, whatever the machine's own byte order: 65537 is 0x00010001 and gives
// 01 00 01 00.
std::string le32(uint32_t n) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
  return out;
}

// The frame around a header text and a body, as the writer lays it out.
std::string frame(const std::string& header, const std::string& body = "") {
  // Eight bytes of magic and four of length put the header text at offset 12, which is where the
  // tests cut it out again. The length counts bytes, so an accented letter in UTF-8 counts twice.
  return std::string(cloud_magic) + le32(static_cast<uint32_t>(header.size())) + header + body;
}

// Each field gets a value of its own and none keeps its default, so a writer or reader that swaps
// two fields or drops one fails the comparison.
Meta sample_meta() {
  Meta m;
  m.at = "2026-03-04T05:06:07";
  m.device = "escritório";
  m.schema = 41;
  // Stands for no real body. assembled() and the keyring child overwrite it with the length of
  // their plain text, since opening compares the two; the version list test leaves it, because its
  // listing reads headers and not bodies.
  m.bytes = 9;
  m.hash = std::string(64, 'a');
  m.projects = 3;
  m.open_tasks = 4;
  m.done_tasks = 5;
  m.companies = 6;
  m.documents = 7;
  m.transactions = 8;
  m.hours_min = 90;
  m.device_id = "a1b2c3d4e5f6";
  m.base = std::string(64, 'b');
  return m;
}

// --- the records ---

TEST(CloudRecords, HeaderReadsOnlyWithEveryKeyOfItsType) {
  // The four text members without braces or v, so that a case can vary v or add a key while the
  // rest stays valid.
  const std::string wrap = R"("set":"s","wrapPw":"p","wrapRk":"r","meta":"m")";
  struct Case {
    const char* why;
    std::string text;
    bool reads;
  };
  // The range cases sit on both sides of the largest uint32_t, 4294967295. Numbers written as 1.0
  // or 1e0 are refused although their value is whole, and the array form must have exactly five
  // items.
  const Case cases[] = {
      {"as written", "{\"v\":1," + wrap + "}", true},
      {"v 2 with an extra key holding a nested array of objects",
       "{\"v\":2,\"extra\":[{\"a\":[{\"b\":null}]},{}]," + wrap + "}", true},
      {"white space after the value", "{\"v\":1," + wrap + "}\n  \t\r", true},
      {"array of five", R"([1,"s","p","r","m"])", true},
      {"v at the top of its range", "{\"v\":4294967295," + wrap + "}", true},
      {"without wrapRk", R"({"v":1,"set":"s","wrapPw":"p","meta":"m"})", false},
      {"set twice", "{\"v\":1,\"set\":\"t\"," + wrap + "}", false},
      {"Set in capitals only", R"({"v":1,"Set":"s","wrapPw":"p","wrapRk":"r","meta":"m"})", false},
      {"v 4294967296", "{\"v\":4294967296," + wrap + "}", false},
      {"v -1", "{\"v\":-1," + wrap + "}", false},
      {"v 1.0", "{\"v\":1.0," + wrap + "}", false},
      {"v 1e0", "{\"v\":1e0," + wrap + "}", false},
      {"set null", R"({"v":1,"set":null,"wrapPw":"p","wrapRk":"r","meta":"m"})", false},
      {"array of four", R"([1,"s","p","r"])", false},
      {"array of six", R"([1,"s","p","r","m","x"])", false},
      {"text after the value", "{\"v\":1," + wrap + "}x", false},
      {"a string", R"("v")", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    auto h = header_parse(c.text);
    EXPECT_EQ(h.ok(), c.reads) << c.why;
    // Dereferencing is only allowed on a result that holds a value; a case that reads against
    // expectation has already failed on the line above.
    if (h && c.reads) {
      EXPECT_EQ(h->set, "s") << c.why;
    }
  }
  // The loop compares only set, so this line shows that v is taken from the text and that an
  // unknown key before the others does not disturb them.
  EXPECT_EQ(header_parse("{\"v\":2,\"extra\":[{}]," + wrap + "}")->v, 2u);
}

TEST(CloudRecords, HeaderRefusesNestingBeyondTheBound) {
  // The brackets balance and sit under an unknown key, which the reader otherwise accepts, so the
  // depth of 200 arrays is the one reason left to refuse this header.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  EXPECT_FALSE(header_parse(R"({"v":1,"set":"s","wrapPw":"p","wrapRk":"r","meta":"m","x":)" + deep + "}").ok());
}

TEST(CloudRecords, MetaKeysAreOptionalButTyped) {
  struct Case {
    const char* why;
    std::string text;
    bool reads;
  };
  // Unlike the header, a positional array may be shorter than the record, up to its fourteen
  // fields; a fifteenth item is refused. 9223372036854775807 is the largest int64_t, so one more
  // no longer fits bytes.
  const Case cases[] = {
      {"empty object", "{}", true},
      {"array of two", R"(["2026-01-01T00:00:00","pc"])", true},
      {"array of fourteen", R"(["a","b",1,2,"h",3,4,5,6,7,8,9,"d","e"])", true},
      {"bytes -3", R"({"bytes":-3})", true},
      {"bytes at the top of the range", R"({"bytes":9223372036854775807})", true},
      {"unknown keys of any kind", R"({"x":{"y":[1,2.5,"z"]},"at":"t"})", true},
      {"array of fifteen", R"(["a","b",1,2,"h",3,4,5,6,7,8,9,"d","e","f"])", false},
      {"bytes 9223372036854775808", R"({"bytes":9223372036854775808})", false},
      {"projects 1.5", R"({"projects":1.5})", false},
      {"hash null", R"({"hash":null})", false},
      {"schema as text", R"({"schema":"41"})", false},
      {"at twice", R"({"at":"a","at":"b"})", false},
      {"null", "null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(meta_parse(c.text).ok(), c.reads) << c.why;

  EXPECT_EQ(*meta_parse("{}"), Meta{});
  // Items fill the fields in declaration order, so two items reach at and device. Clearing those
  // two and comparing with Meta{} then covers the remaining fields in one step.
  Meta two = *meta_parse(R"(["2026-01-01T00:00:00","pc"])");
  EXPECT_EQ(two.at, "2026-01-01T00:00:00");
  EXPECT_EQ(two.device, "pc");
  two.at.clear();
  two.device.clear();
  EXPECT_EQ(two, Meta{}) << "the other twelve at their defaults";
  EXPECT_EQ(meta_parse(R"({"bytes":-3})")->bytes, -3);
}

TEST(CloudRecords, WritersEmitCompactJsonInFieldOrderThatReadsBack) {
  Header h{1, "s", "p", "r", "m"};
  EXPECT_EQ(header_json(h), R"({"v":1,"set":"s","wrapPw":"p","wrapRk":"r","meta":"m"})");
  Meta m = sample_meta();
  // The expected text is spelled out, not built with the writer, so it pins the key names
  // (openTasks for open_tasks), their order and the accented letter written as plain UTF-8 instead
  // of an escape.
  EXPECT_EQ(meta_json(m),
            R"({"at":"2026-03-04T05:06:07","device":"escritório","schema":41,"bytes":9,"hash":")" +
                std::string(64, 'a') +
                R"(","projects":3,"openTasks":4,"doneTasks":5,"companies":6,"documents":7,"transactions":8,)"
                R"("hoursMin":90,"deviceId":"a1b2c3d4e5f6","base":")" +
                std::string(64, 'b') + R"("})");
  EXPECT_EQ(*meta_parse(meta_json(m)), m);
}

// --- the frame ---

struct CloudFrame : ::testing::Test {
  // Must stay declared before dir: members are initialised in declaration order and dir copies
  // tmp.path.
  TempDir tmp{"cloud-frame"};
  fs::path dir = tmp.path;
  std::string wrap_pw, wrap_rk;

  // Both wraps hold the same data_key under different secrets. Wrapping the same key twice gives
  // different text, so the results are kept for the tests to compare with; wrapping again would
  // not match. The assertion comes before the dereferences, which need a value.
  void SetUp() override {
    auto pw = key_wrap(data_key, "Senha Forte");
    auto rk = key_wrap(data_key, "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456-789A");
    ASSERT_TRUE(pw.ok() && rk.ok());
    wrap_pw = *pw;
    wrap_rk = *rk;
  }
  // A whole file of `plain` at `name`.
  // Its Meta is sample_meta() with the length of `plain`, as a writer records it.
  fs::path assembled(const std::string& name = "a.qbak", const std::string& plain = "banco em claro") {
    Meta meta = sample_meta();
    meta.bytes = static_cast<int64_t>(plain.size());
    auto bytes = cloud_file_assemble(plain, set_id, wrap_pw, wrap_rk, meta, data_key);
    // EXPECT and not ASSERT, because a fatal assertion does a bare return and so cannot compile in
    // a function with a result. On failure an empty file is written and the path is still
    // returned.
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    write_bytes(dir / name, bytes.ok() ? *bytes : "");
    return dir / name;
  }
  // Success becomes the marker <lido>, so a case table can keep the expected message or success in
  // one column. Each call overwrites the same x.qbak.
  std::string check_error(const std::string& bytes) {
    write_bytes(dir / "x.qbak", bytes);
    auto r = cloud_file_check(dir / "x.qbak");
    return r.ok() ? "<lido>" : r.error();
  }
  // Tries data_key each time, so a wrong-key message from here means the header no longer fits
  // that key, not that another key was given.
  std::string open_error(const fs::path& p) {
    auto r = cloud_file_open(p, data_key);
    return r.ok() ? "<aberto>" : r.error();
  }
  // The file with its header text replaced (the body left as it was).
  fs::path with_header(const fs::path& p, const std::function<std::string(std::string)>& edit) {
    std::string bytes = file_text(p);
    // Reads the length back, lowest byte first: 2c 01 00 00 gives 0x2c + 1 * 256 = 300. char may
    // be signed, and without the uint8_t casts a byte above 0x7f would spread its sign over the
    // higher bits.
    uint32_t len =
        uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8 | uint8_t(bytes[10]) << 16 | uint32_t(uint8_t(bytes[11])) << 24;
    std::string head = edit(bytes.substr(12, len));
    fs::path out = dir / "editado.qbak";
    // frame() writes a new length for the edited text, so an edit may also change the header's
    // size and the frame still reads.
    write_bytes(out, frame(head, bytes.substr(12 + len)));
    return out;
  }
};

TEST_F(CloudFrame, AssembledFileOpensWithItsKeyAndChecksWithout) {
  fs::path p = assembled();
  std::string bytes = file_text(p);
  EXPECT_EQ(bytes.substr(0, 8), "QVLBAK1\n");
  auto checked = cloud_file_check(p);
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked->header.v, 1u);
  EXPECT_EQ(checked->header.set, set_id);
  EXPECT_EQ(checked->header.wrap_pw, wrap_pw);
  EXPECT_EQ(checked->header.wrap_rk, wrap_rk);
  // raw must be the exact header bytes of the file, because the body is sealed with that text as
  // its associated data; a header written out anew with other spacing would not open it.
  EXPECT_EQ(bytes.substr(12, checked->raw.size()), checked->raw);
  EXPECT_EQ(checked->raw, header_json(checked->header));
  Meta meta = sample_meta();
  // The length of "banco em claro", which assembled() recorded in place of the sample's 9.
  meta.bytes = 14;
  EXPECT_EQ(cloud_header_read(checked->header, data_key), meta);
  // Reading the Meta with the wrong key gives nullopt and no message; it is cloud_file_open that
  // turns this into the wrong-key text checked at the end.
  EXPECT_EQ(cloud_header_read(checked->header, std::string(32, 'z')), std::nullopt);

  auto opened = cloud_file_open(p, data_key);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->plain, "banco em claro");
  EXPECT_EQ(opened->meta, meta);
  EXPECT_EQ(cloud_file_open(p, std::string(32, 'z')).error(), "chave errada para este backup");
}

TEST_F(CloudFrame, FrameBoundsAndTheirMessages) {
  const std::string header = header_json(Header{1, "s", "p", "r", "m"});
  // Pads a valid header with blanks to exactly the largest length allowed. White space after the
  // value is accepted, so only the bound itself is tested.
  std::string at_bound = header + std::string(cloud_header_max - header.size(), ' ');
  struct Case {
    const char* why;
    std::string bytes, error;
  };
  // The s suffix keeps the three NULs, which a plain literal would lose, and makes 8 + 3 = 11
  // bytes, one short of magic and length. The 65,537 case carries 70,000 bytes, so it is refused
  // for its length field and not for missing data. With CR LF the eighth byte is CR, so the magic
  // differs.
  const Case cases[] = {
      {"11 bytes", std::string(cloud_magic) + "\0\0\0"s, "arquivo de backup inválido"},
      {"empty file", "", "arquivo de backup inválido"},
      {"L = 0: empty JSON", std::string(cloud_magic) + le32(0), "arquivo de backup inválido"},
      {"magic with CR LF", "QVLBAK1\r\n" + le32(0) + header, "não é um backup do Quorvelle"},
      {"another magic", "QVLBAK2\n" + le32(2) + "{}", "não é um backup do Quorvelle"},
      {"L = 65,537", std::string(cloud_magic) + le32(65537) + std::string(70000, ' '), "arquivo de backup inválido"},
      {"L = 65,536 is read", frame(at_bound), "<lido>"},
      {"header shorter than L", std::string(cloud_magic) + le32(uint32_t(header.size() + 1)) + header,
       "arquivo de backup incompleto"},
      {"header that is not a Header", frame(R"({"v":1})"), "arquivo de backup inválido"},
      {"text after the header value", frame(header + "x"), "arquivo de backup inválido"},
      {"header with a line feed after it", frame(header + "\n"), "<lido>"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_error(c.bytes), c.error) << c.why;
}

TEST_F(CloudFrame, EditedOrCutFilesAreRefusedWithTheirMessages) {
  fs::path p = assembled();
  // One character of wrapPw: the header still reads, the body no longer opens.
  fs::path pw_changed = with_header(p, [&](std::string h) {
    // Swaps one Base64 letter inside the wrap for another, so the JSON stays valid and the header
    // keeps its length.
    size_t at = h.find(wrap_pw) + 10;
    h[at] = h[at] == 'A' ? 'B' : 'A';
    return h;
  });
  auto checked = cloud_file_check(pw_changed);
  ASSERT_TRUE(checked.ok()) << checked.error();
  // The Meta is sealed with only the set as associated data, so a change to wrapPw leaves it
  // readable. The body is bound to the whole header text, and that is what fails on the next line.
  EXPECT_TRUE(cloud_header_read(checked->header, data_key).has_value());
  EXPECT_EQ(open_error(pw_changed), "o arquivo foi alterado ou está corrompido");

  fs::path set_changed = with_header(p, [&](std::string h) {
    // The new set has the same length, but it is the Meta's associated data, so the Meta no longer
    // opens and the right key is reported as wrong before the body matters.
    h.replace(h.find(set_id), set_id.size(), "fedcba9876543210");
    return h;
  });
  EXPECT_EQ(open_error(set_changed), "chave errada para este backup");

  // A Meta whose projects is 1.5, sealed as the writer would.
  auto sealed = aead_seal(data_key, R"({"projects":1.5})", set_id);
  std::string bad_meta = header_json(Header{1, set_id, wrap_pw, wrap_rk, base64_encode(*sealed)});
  // The body is sealed properly against this header, so the Meta that decrypts but does not parse
  // is the only cause of the refusal.
  auto body = aead_seal(data_key, "x", bad_meta);
  write_bytes(dir / "meta.qbak", frame(bad_meta, *body));
  EXPECT_EQ(open_error(dir / "meta.qbak"), "chave errada para este backup");

  std::string bytes = file_text(p);
  uint32_t len = static_cast<uint32_t>(cloud_file_check(p)->raw.size());
  struct Cut {
    const char* why;
    size_t keep;
  };
  // A sealed text takes at least 28 bytes, 12 of nonce and 16 of tag, so 27 bytes cannot be one.
  // The last cut leaves enough bytes but shifts the tag.
  for (const Cut& c : {Cut{"right after the header", 12 + len}, Cut{"27 bytes of the sealed part", 12 + len + 27},
                       Cut{"one byte short", bytes.size() - 1}}) {
    write_bytes(dir / "cut.qbak", bytes.substr(0, c.keep));
    EXPECT_EQ(open_error(dir / "cut.qbak"), "o arquivo foi alterado ou está corrompido") << c.why;
  }
  std::string flipped = bytes;
  // The tag is the last 16 bytes, so the twentieth from the end lies in the encrypted text.
  flipped[bytes.size() - 20] ^= 1;
  write_bytes(dir / "flip.qbak", flipped);
  EXPECT_EQ(open_error(dir / "flip.qbak"), "o arquivo foi alterado ou está corrompido");
}

// The check that reads the body a piece at a time says what the whole open says, and a file
// longer than the database its Meta gives is refused before its body is read.
TEST_F(CloudFrame, TheBodyIsCheckedInPiecesAndNoLongerThanItsDatabase) {
  const std::string big(3 * (1 << 20) + 5, 'd');  // more than one piece
  const fs::path whole = assembled("inteiro.qbak", big);
  const std::string bytes = file_text(whole);
  const uint32_t len = static_cast<uint32_t>(cloud_file_check(whole)->raw.size());
  // Edits a fresh copy of the whole file each time, so one case's damage does not carry over to
  // the next.
  auto variant = [&](const std::string& name, const std::function<void(std::string&)>& edit) {
    std::string b = bytes;
    edit(b);
    write_bytes(dir / name, b);
    return dir / name;
  };
  const fs::path sparse = variant("esparso.qbak", [](std::string&) {});
  // Growing the file leaves the added range unwritten, which takes almost no disk where sparse
  // files are supported. The Meta still gives 3,145,733 bytes, so the size alone must refuse it.
  // The ull suffix matters: 100 << 30 does not fit an int.
  fs::resize_file(sparse, 100ull << 30);  // 100 GB of holes after a real version
  struct Case {
    const char* why;
    fs::path file;
    std::string key, error;
  };
  const std::string changed = "o arquivo foi alterado ou está corrompido";
  // The header is far smaller than half the file, so the middle byte is encrypted text and the
  // last byte is the tag's. The cut in the nonce keeps 5 of its 12 bytes.
  const Case cases[] = {
      {"the whole file", whole, data_key, "<aberto>"},
      {"another key", whole, std::string(32, 'z'), "chave errada para este backup"},
      {"a byte of the body flipped", variant("virado.qbak", [](std::string& b) { b[b.size() / 2] ^= 1; }), data_key,
       changed},
      {"a byte of the tag flipped", variant("etiqueta.qbak", [](std::string& b) { b.back() ^= 1; }), data_key, changed},
      {"cut in the nonce", variant("curto.qbak", [&](std::string& b) { b.resize(12 + len + 5); }), data_key, changed},
      {"one byte longer than its database", variant("longo.qbak", [](std::string& b) { b += 'x'; }), data_key, changed},
      {"a sparse 100 GB file with a real header", sparse, data_key, changed},
  };
  for (const Case& c : cases) {
    auto opened = cloud_file_open(c.file, c.key);
    EXPECT_EQ(opened.ok() ? "<aberto>" : opened.error(), c.error) << c.why;
    // Verifying must give the same outcome as opening for each case, so both are held to the one
    // expected message.
    auto verified = cloud_file_verify(c.file, c.key);
    EXPECT_EQ(verified.ok() ? "<aberto>" : verified.error(), c.error) << c.why;
  }
  auto verified = cloud_file_verify(whole, data_key);
  ASSERT_TRUE(verified.ok());
  EXPECT_EQ(verified->header.set, set_id);
  EXPECT_EQ(verified->meta.bytes, static_cast<int64_t>(big.size()));
}

TEST_F(CloudFrame, OnlyRegularFilesAreOpened) {
  fs::path p = assembled();
  // Opening a FIFO for plain reading waits until something opens it for writing, and nothing here
  // does, so the file's type has to be settled without such a wait.
  ASSERT_EQ(mkfifo((dir / "quorvelle-x-20260101-000000.qbak").c_str(), 0600), 0);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(cloud_file_check(dir / "quorvelle-x-20260101-000000.qbak").error(), "arquivo de backup inválido");
  EXPECT_EQ(open_error(dir / "quorvelle-x-20260101-000000.qbak"), "arquivo de backup inválido");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "refused at once, not waited on";

  // On Linux a directory can be opened for reading, so a successful open does not prove that a
  // path is a file.
  fs::create_directory(dir / "pasta.qbak");
  EXPECT_EQ(cloud_file_check(dir / "pasta.qbak").error(), "arquivo de backup inválido");
  fs::create_symlink(p, dir / "link.qbak");
  EXPECT_TRUE(cloud_file_check(dir / "link.qbak").ok()) << "links are followed";
  EXPECT_EQ(cloud_file_check(dir / "nada.qbak").error(), "o arquivo ou a pasta não existe");
}

// The version list as it was when each entry's type was looked up by its path before the open:
// the listing's type must list the same entries, every byte of each.
std::string versions_as_before(const fs::path& folder, std::string_view set, const std::optional<std::string>& key) {
  // Keeps the raw file name beside the version, whose own name went through utf8_lossy; sorting
  // works on the raw bytes.
  std::vector<std::pair<std::string, BackupVersion>> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The extension is what follows the last dot, in exact case: a name ending in .qbak.part has
    // the extension .part, and .QBAK does not match.
    if (!name.starts_with("quorvelle-") || name.rfind('.') == std::string::npos ||
        name.substr(name.rfind('.')) != ".qbak")
      continue;
    auto checked = cloud_file_check(e.path());
    if (!checked) continue;
    BackupVersion v{utf8_lossy(name), checked->bytes, checked->header.set == set, std::nullopt};
    // The Meta is read only when there is a key and the file belongs to the set. A file of the set
    // sealed under another key stays listed, with its Meta empty.
    if (key && v.own_set) v.meta = cloud_header_read(checked->header, *key);
    found.emplace_back(name, std::move(v));
  }
  // The last 20 characters are the date, the time and the extension, as in 20260101-000000.qbak (8
  // + 1 + 6 + 5). Sorting on them ignores the set and any tag before the date.
  auto tail = [](const std::string& n) { return n.size() > 20 ? n.substr(n.size() - 20) : n; };
  // Greater first puts the newest date on top. The dates are fixed-width digits, so comparing them
  // as text is comparing them in time.
  std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return tail(a.first) > tail(b.first); });
  std::string out;
  for (const auto& [name, v] : found) out += json_write(backup_version_json(v)) + "\n";
  return out;
}

TEST_F(CloudFrame, VersionListTakesTheListingsTypeAndListsWhatThePathLookUpListed) {
  const std::string p = "quorvelle-" + set_id + "-";
  const fs::path own = assembled(p + "20260101-000000.qbak");
  auto other = cloud_file_assemble("x", "fedcba9876543210", wrap_pw, wrap_rk, sample_meta(), data_key);
  ASSERT_TRUE(other.ok());
  write_bytes(dir / "quorvelle-fedcba9876543210-20260105-000000.qbak", *other);
  // The right set but sealed under another key: the frame reads without a key, so the file is
  // listed and only its Meta cannot be read.
  auto wrong_key = cloud_file_assemble("x", set_id, wrap_pw, wrap_rk, sample_meta(), std::string(32, 'w'));
  ASSERT_TRUE(wrong_key.ok());
  write_bytes(dir / (p + "20260102-000000.qbak"), *wrong_key);
  write_bytes(dir / (p + "20260103-000000.qbak"), "não é um backup");
  // Twenty bytes hold the magic, the length and 8 bytes of header, so the frame starts well and
  // then ends before its header does.
  write_bytes(dir / (p + "20260104-000000.qbak"), file_text(own).substr(0, 20));
  write_bytes(dir / (p + "tag-20260106-000000.qbak"), file_text(own));
  write_bytes(dir / (p + "20260107-000000.qbak.part"), file_text(own));
  write_bytes(dir / (p + "20260108-000000.QBAK"), file_text(own));
  // The bytes ff fe are not valid UTF-8, so this entry shows that the name is converted for the
  // JSON while the raw path still finds the file.
  write_bytes(dir / (p + "\xff\xfe-20260109-000000.qbak"), file_text(own));
  ASSERT_EQ(mkfifo((dir / (p + "20260110-000000.qbak")).c_str(), 0600), 0);
  fs::create_directory(dir / (p + "20260111-000000.qbak"));
  // For the links the listing's type says link, not what lies behind it. The targets here are a
  // file, a missing path, a FIFO and a directory, and only the first may be listed.
  fs::create_symlink(own, dir / (p + "20260112-000000.qbak"));
  fs::create_symlink(dir / "sumiu", dir / (p + "20260113-000000.qbak"));
  fs::create_symlink(dir / (p + "20260110-000000.qbak"), dir / (p + "20260114-000000.qbak"));
  fs::create_symlink(dir / (p + "20260111-000000.qbak"), dir / (p + "20260115-000000.qbak"));

  for (const std::optional<std::string>& key : {std::optional<std::string>(data_key), std::optional<std::string>()}) {
    std::string now;
    for (const auto& v : cloud_versions_scan(dir, set_id, key)) now += json_write(backup_version_json(v)) + "\n";
    // Both texts should run through the days 12, 09, 06, 05, 02 and 01 of January; the others fail
    // on their extension, their type or their header. Comparing whole JSON lines covers order and
    // content together.
    EXPECT_EQ(now, versions_as_before(dir, set_id, key));
    EXPECT_NE(now.find("20260112-000000.qbak"), std::string::npos) << "links are followed";
    EXPECT_EQ(now.find("20260110-000000"), std::string::npos) << "a FIFO is no version";
  }
}

// --- the file made once and checked in ---

const fs::path fixture_dir = fs::path(QUORVELLE_SOURCE_DIR) / "tests" / "fixtures" / "cloud";

// Drops line ends at the end of the file, because the password must match exactly and a final
// newline would count as part of it. Other white space is kept.
std::string fixture_line(const std::string& name) {
  std::string text = file_text(fixture_dir / name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(CloudFixture, TheCheckedInFileOpensWithItsPasswordAndItsRecoveryKey) {
  auto checked = cloud_file_check(fixture_dir / "amostra.qbak");
  ASSERT_TRUE(checked.ok()) << checked.error();
  const std::string password = fixture_line("senha.txt");
  const std::string recovery = fixture_line("chave-de-recuperacao.txt");
  std::string lowered;
  // Turns dashes into blanks and capitals into small letters, as a person might type the key.
  // tolower is undefined for negative values, hence the cast to unsigned char.
  for (char ch : recovery) lowered += ch == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const std::string& typed : {password, recovery, lowered}) {
    // The data key appears nowhere in this test: it comes out of the header's own wraps, so a
    // change in how secrets are turned into wraps fails here even if new files still round-trip.
    auto key = cloud_key_unlock(checked->header.wrap_pw, checked->header.wrap_rk, typed);
    ASSERT_TRUE(key.has_value()) << typed;
    auto opened = cloud_file_open(fixture_dir / "amostra.qbak", *key);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->plain, file_text(fixture_dir / "conteudo.txt"));
    EXPECT_EQ(opened->meta.device, "amostra");
  }
}

// --- two data folders: one assembles under its keyring, the other opens from the secrets ---

std::string env(const char* name) {
  // getenv returns null for an unset variable, which must not reach std::string; unset and empty
  // therefore look the same to callers.
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool in_keyring_child() {
  // The child test writes to the system keyring, so the marker alone does not enable it: HOME must
  // also be the keyring home named in the environment, and a session bus address must be set.
  return env("QUORVELLE_TEST_CLOUD_CHILD") == "keyring" && !env("QUORVELLE_TEST_KEYRING_HOME").empty() &&
         env("QUORVELLE_TEST_KEYRING_HOME") == env("HOME") && !env("DBUS_SESSION_BUS_ADDRESS").empty();
}

const std::string child_password = "Senha da Outra Pasta";
// Parent and child run the same binary, so both see this text. The two control bytes at its end
// show that the body is carried as bytes.
const std::string child_plain = "o banco inteiro, byte a byte \x01\x02";

// In the child: a new data key in the system keyring, read back, and a file assembled with it in
// the folder the parent named. The recovery key goes beside it for the parent to type.
struct KeyringChild : ::testing::Test {
  void TestBody() override {
    // Has to come before the first load or store, so that the key goes through the system keyring
    // instead of whichever vault was in use.
    platform::vault_use_system();
    const fs::path out = env("QUORVELLE_TEST_CLOUD_OUT");
    auto key = random_bytes(32);
    auto rk = recovery_key_new();
    ASSERT_TRUE(key.ok() && rk.ok());
    // The keyring must start without this set; otherwise the later load could return an old entry
    // and prove nothing about the store.
    EXPECT_EQ(*cloud_key_load(set_id), std::nullopt);
    ASSERT_TRUE(cloud_key_store(set_id, *key).ok());
    auto loaded = cloud_key_load(set_id);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(*loaded, *key);
    // Uses the key as read back, not the generated one, so the file depends on what the keyring
    // returned. The two stars go through the result and then the optional.
    auto pw = key_wrap(**loaded, child_password);
    auto wrk = key_wrap(**loaded, *rk);
    Meta m = sample_meta();
    m.device = "a outra pasta";
    m.bytes = static_cast<int64_t>(child_plain.size());  // as a writer records it
    auto bytes = cloud_file_assemble(child_plain, set_id, *pw, *wrk, m, **loaded);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    write_bytes(out / "quorvelle-0123456789abcdef-20260101-000000.qbak", *bytes);
    write_bytes(out / "rk.txt", *rk);
  }
};

// Runs during static initialisation, before main, so the test exists by the time GoogleTest
// applies its filter. In an ordinary run nothing is registered and the child test is not listed.
// GoogleTest deletes the object that the factory returns.
[[maybe_unused]] const bool registered = [] {
  if (in_keyring_child())
    testing::RegisterTest("CloudKeyringChild", "AssemblesWithTheKeyringKey", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new KeyringChild; });
  return true;
}();

TEST(CloudTwoFolders, AFileAssembledUnderOneKeyringOpensElsewhereFromEitherSecret) {
  TempDir tmp{"cloud-child"};
  const fs::path out = tmp.path / "pasta-da-nuvem";
  fs::create_directories(out);
  fs::path wrapper = fs::path(QUORVELLE_SOURCE_DIR) / "tests" / "fakes" / "with-keyring";
  // Resolved here and not in the command, where /proc/self would mean whichever process looked it
  // up.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // Assignments in front of a command reach only that command, so this process's environment stays
  // unchanged. Input comes from /dev/null, so the child cannot wait on a terminal, and its output
  // goes to a file that the assertions print on failure.
  std::string cmd = "QUORVELLE_TEST_CLOUD_CHILD=keyring QUORVELLE_TEST_CLOUD_OUT='" + out.string() + "' '" +
                    wrapper.string() + "' '" + self + "' --gtest_filter=CloudKeyringChild.* --gtest_color=no " +
                    "</dev/null >'" + (tmp.path / "child.txt").string() + "' 2>&1";
  int raw = std::system(cmd.c_str());
  std::string text = file_text(tmp.path / "child.txt");
  // system returns a wait status, not an exit code. WEXITSTATUS means something only after a
  // normal exit, so a child ended by a signal counts as -1.
  ASSERT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << text;
  // GoogleTest can also exit with 0 when the filter matches no test, so the output must show that
  // one test ran and passed.
  ASSERT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;

  // This process's vault never held the key.
  platform::vault_use_memory();
  // With the key absent from this vault, what opens the file below can only come from the typed
  // secret and the header's wraps.
  ASSERT_EQ(*cloud_key_load(set_id), std::nullopt);
  const fs::path file = out / "quorvelle-0123456789abcdef-20260101-000000.qbak";
  auto checked = cloud_file_check(file);
  ASSERT_TRUE(checked.ok()) << checked.error();
  std::string lowered;
  // Here the dashes are dropped altogether, so the recovery key is typed as one run of small
  // letters and digits.
  for (char ch : file_text(out / "rk.txt"))
    if (ch != '-') lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const std::string& typed : {child_password, lowered}) {
    auto key = cloud_key_unlock(checked->header.wrap_pw, checked->header.wrap_rk, typed);
    ASSERT_TRUE(key.has_value()) << typed;
    auto opened = cloud_file_open(file, *key);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->plain, child_plain);
    EXPECT_EQ(opened->meta.device, "a outra pasta");
  }
}

}  // namespace
