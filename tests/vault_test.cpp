// The credential vault. One table of behaviours runs against the in-memory vault here and against
// the Secret Service in a child process of this binary, inside a private D-Bus session with a
// gnome-keyring of its own (tests/fakes/with-keyring): never the user's keyring. Further children
// see a locked keyring, a session without a default keyring, a bus without a Secret Service, and
// no session bus at all.
#include "platform/vault.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/live.h"
#include "platform/names.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using platform::vault_delete;
using platform::vault_read;
using platform::vault_store;

// Expects `account` to hold `want` (none: no entry).
void expect_holds(const std::string& account, const std::optional<std::string>& want) {
  // ASSERT leaves only this helper, so the caller goes on to its next step after a failure. The
  // error text is streamed only when the read failed.
  auto r = vault_read(account);
  ASSERT_TRUE(r.ok()) << account << ": " << r.error();
  // Compares optionals, so an entry holding an empty text is not the same as no entry: "" differs
  // from std::nullopt.
  EXPECT_EQ(*r, want) << account;
}

void expect_ok(const Result<void>& r, const std::string& what) { EXPECT_TRUE(r.ok()) << what << ": " << r.error(); }

// --- behaviours both vaults share ---

void absent_is_none() {
  expect_holds("never-written", std::nullopt);
  expect_holds("NEVER-WRITTEN-2", std::nullopt);
}

// The seven entries stay in the vault together until the last loop, so a store that disturbed
// other accounts' handling has a chance to show. The empty secret must come back as a present,
// empty text, not as an absence.
void stored_secret_reads_back_byte_for_byte() {
  struct Case {
    const char* account;
    std::string secret;
  } cases[] = {
      {"groq", "gsk_0123456789abcdefABCDEF"},
      {"spaces", "  kept as given, trimming is the caller's  "},
      {"accents", "ação, coração e pé: ünïcødé ✓"},
      {"cloud-7f3a", "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80="},
      {"long-secret", std::string(400, 'x')},
      {"two-byte-chars",
       [] {
         std::string s;
         // Each "é" takes two bytes in UTF-8, so this secret is 200 characters but 400 bytes. Next
         // to the 400 one-byte characters above, it tells a limit counted in characters from one
         // counted in bytes.
         for (int i = 0; i < 200; ++i) s += "é";
         return s;
       }()},
      {"empty-secret", ""},
  };
  for (const auto& c : cases) {
    expect_ok(vault_store(c.account, c.secret), c.account);
    expect_holds(c.account, c.secret);
  }
  // The keyring cases of one child share a single keyring, so each entry must go before the next
  // case runs. Later cases expect, for instance, that "groq" is absent, or that it has exactly one
  // item.
  for (const auto& c : cases) expect_ok(vault_delete(c.account), c.account);
}

void store_replaces_the_earlier_secret() {
  expect_ok(vault_store("replaced", "first"), "first store");
  expect_ok(vault_store("replaced", "second, longer than the first"), "second store");
  expect_holds("replaced", "second, longer than the first");
  // Going from a long secret to one character also shows that no tail of the earlier value
  // survives.
  expect_ok(vault_store("replaced", "3"), "third store");
  expect_holds("replaced", "3");
  // One delete leaves nothing behind: the stores replaced, never added.
  expect_ok(vault_delete("replaced"), "delete");
  expect_holds("replaced", std::nullopt);
}

void delete_removes_and_deleting_absent_succeeds() {
  expect_ok(vault_store("deleted", "k"), "store");
  expect_ok(vault_delete("deleted"), "first delete");
  expect_holds("deleted", std::nullopt);
  // Deleting is idempotent: a second delete of the same account, like a delete of one never
  // written, must report success and not an error.
  expect_ok(vault_delete("deleted"), "second delete");
  expect_ok(vault_delete("never-written-either"), "delete of an account never written");
}

void accounts_are_separate() {
  expect_ok(vault_store("gemini", "g"), "gemini");
  expect_ok(vault_store("openrouter", "o"), "openrouter");
  expect_holds("Gemini", std::nullopt);  // names are compared byte for byte
  expect_holds("gemin", std::nullopt);
  expect_ok(vault_delete("gemini"), "delete gemini");
  expect_holds("gemini", std::nullopt);
  expect_holds("openrouter", "o");
  expect_ok(vault_delete("openrouter"), "delete openrouter");
}

// The messages are compared whole, so the wording is part of what is tested. Reads and deletes can
// only fail on the account, while stores can also fail on the secret.
void unusable_account_or_secret_is_refused() {
  const std::string not_text = "o segredo não é texto UTF-8";
  // The s suffix on the literals matters: "groq\0x"s has six characters with the NUL among them,
  // whereas a plain literal converted to std::string would stop at "groq" and name a valid
  // account. "a\xc3"s ends in the lead byte of a two-byte character whose second byte is absent.
  struct Case {
    const char* name;
    std::string account;
    std::optional<std::string> secret;  // none: read and delete; a text: store
    std::string want;
  } cases[] = {
      {"empty account, read", "", std::nullopt, "nome de conta vazio ou inválido"},
      {"empty account, store", "", "k", "nome de conta vazio ou inválido"},
      {"account with a NUL, read", "groq\0x"s, std::nullopt, "nome de conta vazio ou inválido"},
      {"account with a NUL, store", "groq\0x"s, "k", "nome de conta vazio ou inválido"},
      {"secret that is not UTF-8", "refused", "\xff\xfe"s, not_text},
      {"secret cut in a character", "refused", "a\xc3"s, not_text},
      {"secret with a NUL", "refused", "a\0b"s, not_text},
  };
  for (const auto& c : cases) {
    // An engaged optional selects the store, even if its text were empty; a row without a secret
    // checks read and delete with the same account and the same expected text.
    if (c.secret) {
      auto r = vault_store(c.account, *c.secret);
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.want) << c.name;
    } else {
      auto r = vault_read(c.account);
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.want) << c.name;
      auto d = vault_delete(c.account);
      ASSERT_FALSE(d.ok()) << c.name;
      EXPECT_EQ(d.error(), c.want) << c.name;
    }
  }
  // A refused store must leave nothing behind, so the account named in the bad-secret rows still
  // reads as absent.
  expect_holds("refused", std::nullopt);
  expect_holds("groq", std::nullopt);  // the NUL did not cut the name short into another entry
}

// Each of the four threads works on its own account, so a thread can expect to read exactly what
// it has just stored. The test is about the vault's shared state under concurrent calls, not about
// two writers racing for one entry.
void calls_from_several_threads_at_once() {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while the threads run. The
    // counter is captured by reference and outlives them, since all are joined before the function
    // returns.
    threads.emplace_back([t, &failures] {
      std::string account = "thread-" + std::to_string(t);
      for (int i = 0; i < 10; ++i) {
        std::string secret = account + "/" + std::to_string(i);
        auto r = vault_store(account, secret);
        auto back = vault_read(account);
        // The order of the tests matters: the value is looked at only once both calls are known to
        // have succeeded. An absent entry also compares unequal to the secret and counts as a
        // failure.
        if (!r.ok() || !back.ok() || *back != secret) ++failures;
      }
      if (!vault_delete(account).ok()) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// A plain function pointer is enough for the body, and a lambda without captures converts to it,
// as the tables for the missing bus and the missing service rely on.
struct Case {
  const char* name;
  void (*body)();
};

// Used twice: registered against the in-memory vault in every process, and against the Secret
// Service in the keyring child. Its size is part of the count the parent expects, so a new row
// needs no other change.
const Case shared_cases[] = {
    {"AbsentIsNoneNotAnError", absent_is_none},
    {"StoredSecretReadsBackByteForByte", stored_secret_reads_back_byte_for_byte},
    {"StoreReplacesTheEarlierSecret", store_replaces_the_earlier_secret},
    {"DeleteRemovesAndDeletingAbsentSucceeds", delete_removes_and_deleting_absent_succeeds},
    {"AccountsAreSeparate", accounts_are_separate},
    {"UnusableAccountOrSecretIsRefused", unusable_account_or_secret_is_refused},
    {"CallsFromSeveralThreadsAtOnce", calls_from_several_threads_at_once},
};

// --- the Secret Service, reached directly to see and plant entries ---

struct Ref {
  // Holds one owned GObject reference, or null. An instance must not be copied, as each copy would
  // drop the same reference at its end.
  gpointer object = nullptr;
  ~Ref() {
    if (object) g_object_unref(object);
  }
};

// Returns a reference the caller must release, usually by putting it in a Ref. On failure the test
// is already marked as failed and null comes back, so callers check before use.
SecretService* service() {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!s) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return s;
}

GHashTable* attributes_of(const char* account) {
  // The table owns its keys and values and frees them with g_free, which is why only g_strdup
  // copies may go in. The caller drops the table itself with g_hash_table_unref.
  GHashTable* a = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(a, g_strdup("service"), g_strdup("dev.quorvelle.app"));
  g_hash_table_insert(a, g_strdup("account"), g_strdup(account));
  return a;
}

// Writes an entry the way another program might: no schema of ours, any label, raw bytes.
void plant(const char* account, const std::string& bytes, const char* content_type) {
  Ref s{service()};
  ASSERT_TRUE(s.object);
  GHashTable* attributes = attributes_of(account);
  // The length is passed explicitly so that a NUL inside the bytes is kept: "ab\0cd" goes in as
  // five bytes, where a length of -1 would measure it as a C string and stop at two.
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), content_type);
  GError* error = nullptr;
  // The null schema means libsecret adds no schema name to the attributes, so the entry can be
  // found only by its service and account.
  bool ok = secret_service_store_sync(static_cast<SecretService*>(s.object), nullptr, attributes,
                                      SECRET_COLLECTION_DEFAULT, "planted by the test", value, nullptr, &error);
  // Released before the assertion, because a failing ASSERT returns from the function at once.
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  // The message is evaluated only when the assertion fails, which is when libsecret has set the
  // error.
  ASSERT_TRUE(ok) << error->message;
}

// The collection path is that of the default collection and not one read from the item, so
// comparing it with the item's path shows where the item lives. It stays empty when there is no
// default collection.
struct Seen {
  std::string label;
  std::string collection_path;
  std::string item_path;
  std::map<std::string, std::string> attributes;
};

// Every item of any collection that carries our service and `account`.
std::vector<Seen> items_of(const char* account) {
  std::vector<Seen> seen;
  Ref s{service()};
  if (!s.object) return seen;
  GHashTable* attributes = attributes_of(account);
  GError* error = nullptr;
  // SECRET_SEARCH_ALL asks for every match instead of only the first, so duplicates become
  // visible. Without the unlock flag the search does not try to open locked items.
  GList* found = secret_service_search_sync(static_cast<SecretService*>(s.object), nullptr, attributes,
                                            SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return seen;
  }
  Ref def{secret_collection_for_alias_sync(static_cast<SecretService*>(s.object), SECRET_COLLECTION_DEFAULT,
                                           SECRET_COLLECTION_NONE, nullptr, nullptr)};
  for (GList* i = found; i; i = i->next) {
    auto* item = static_cast<SecretItem*>(i->data);
    Seen one;
    gchar* label = secret_item_get_label(item);
    one.label = label ? label : "";
    g_free(label);
    // The path belongs to the proxy, so it is copied into the string before the items are released
    // below.
    one.item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    if (def.object) one.collection_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(def.object));
    GHashTable* a = secret_item_get_attributes(item);
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, a);
    while (g_hash_table_iter_next(&it, &k, &v)) one.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(a);
    seen.push_back(std::move(one));
  }
  // Drops the reference held on each item together with the list nodes.
  g_list_free_full(found, g_object_unref);
  return seen;
}

void entry_is_an_item_of_the_default_keyring() {
  expect_ok(vault_store("groq", "first"), "store");
  // The second store must replace the item, not add another: the size check below would see 2 if
  // it added.
  expect_ok(vault_store("groq", "second"), "store again");
  auto seen = items_of("groq");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].label, "Quorvelle: groq");
  EXPECT_EQ(seen[0].attributes["service"], "dev.quorvelle.app");
  EXPECT_EQ(seen[0].attributes["account"], "groq");
  ASSERT_FALSE(seen[0].collection_path.empty()) << "no default keyring";
  // A match of rfind at position 0 means "starts with". The added slash keeps a sibling with a
  // longer name out: for a collection /c/login, the item /c/login/1 passes and /c/login2/1 does
  // not.
  EXPECT_EQ(seen[0].item_path.rfind(seen[0].collection_path + "/", 0), 0u) << seen[0].item_path;
  expect_ok(vault_delete("groq"), "delete");
  EXPECT_TRUE(items_of("groq").empty());
}

void entry_written_by_another_program_is_found() {
  plant("apify", "apify_api_token", "text/plain");
  expect_holds("apify", "apify_api_token");
  expect_ok(vault_delete("apify"), "delete");
  expect_holds("apify", std::nullopt);
  EXPECT_TRUE(items_of("apify").empty());
}

// Planting goes around the vault's own check on store, which would refuse these bytes. The read
// must report an error instead of an absence or a cut text, and the delete must still work
// although the secret cannot be read.
void stored_secret_that_is_not_text_is_an_error() {
  struct Case {
    const char* account;
    std::string bytes;
  } cases[] = {
      {"odd-bytes", "\xff\xfe\x41"s},
      {"nul-inside", "ab\0cd"s},
  };
  for (const auto& c : cases) {
    plant(c.account, c.bytes, "application/octet-stream");
    auto r = vault_read(c.account);
    ASSERT_FALSE(r.ok()) << c.account << " read as absent or as a text";
    EXPECT_EQ(r.error(), "o segredo guardado não é texto UTF-8");
    expect_ok(vault_delete(c.account), c.account);
    expect_holds(c.account, std::nullopt);
  }
}

const Case keyring_cases[] = {
    {"EntryIsAnItemOfTheDefaultKeyring", entry_is_an_item_of_the_default_keyring},
    {"EntryWrittenByAnotherProgramIsFound", entry_written_by_another_program_is_found},
    {"StoredSecretThatIsNotTextIsAnError", stored_secret_that_is_not_text_is_an_error},
};

// Runs `call` and expects it to answer well before anyone could have answered a prompt.
template <class F>
auto promptly(F call) {
  // The steady clock is not moved by changes to the system time. The time is checked after the
  // call returns, so a slow call is reported but not interrupted.
  auto start = std::chrono::steady_clock::now();
  auto r = call();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  return r;
}

// The entry has to be written while the keyring is still open. The default collection stays locked
// afterwards, so this case has a child process of its own and leaves its entry behind.
void locked_keyring_is_an_error_for_every_call() {
  expect_ok(vault_store("gemini", "g"), "store before locking");
  {
    Ref s{service()};
    ASSERT_TRUE(s.object);
    auto* svc = static_cast<SecretService*>(s.object);
    Ref def{secret_collection_for_alias_sync(svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr)};
    ASSERT_TRUE(def.object);
    // A one-element list built on the stack (data, next, prev). It must not be freed as a list;
    // the collection in it belongs to the Ref.
    GList one = {def.object, nullptr, nullptr};
    GError* error = nullptr;
    // The call returns how many objects it locked, so 1 proves the collection is really locked
    // before the vault is tried.
    ASSERT_EQ(secret_service_lock_sync(svc, &one, nullptr, nullptr, &error), 1) << (error ? error->message : "");
  }
  const std::string want = "o chaveiro está bloqueado";
  auto r = promptly([] { return vault_read("gemini"); });
  // The value is looked at only when the assertion fails, that is when the read wrongly succeeded
  // and there is a value to describe.
  ASSERT_FALSE(r.ok()) << "a locked entry read as " << (r->has_value() ? "a text" : "absent");
  EXPECT_EQ(r.error(), want);
  auto s = promptly([] { return vault_store("gemini", "new"); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), want);
  // An account that has no entry yet takes the path of creating an item rather than replacing one,
  // and must be refused just the same.
  s = promptly([] { return vault_store("custom", "new"); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), want);
  s = promptly([] { return vault_delete("gemini"); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), want);
}

const Case locked_cases[] = {
    {"LockedKeyringIsAnErrorForEveryCall", locked_keyring_is_an_error_for_every_call},
};

// Only the store needs a place to put an entry, so only it fails. With no keyring to hold
// anything, a read answers that there is no entry and a delete succeeds, as for any absent
// account.
void missing_default_keyring_refuses_the_store() {
  auto s = promptly([] { return vault_store("groq", "k"); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "não há chaveiro padrão");
  auto r = promptly([] { return vault_read("groq"); });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->has_value());
  expect_ok(promptly([] { return vault_delete("groq"); }), "delete");
}

const Case no_keyring_cases[] = {
    {"MissingDefaultKeyringRefusesTheStore", missing_default_keyring_refuses_the_store},
};

// Every call fails alike, never as an absence, with `lead` and what to do before the library's
// own text.
void out_of_reach_is_an_error_never_an_absence(const std::string& lead) {
  const std::string want = lead + " (abra o Quorvelle numa sessão gráfica ou rode scripts/run num terminal): ";
  auto r = promptly([] { return vault_read("groq"); });
  ASSERT_FALSE(r.ok()) << "read as " << (r->has_value() ? "a text" : "absent");
  ASSERT_TRUE(r.error().starts_with(want)) << r.error();
  // The text has to be longer than the expected start, so an error that ends at the colon fails
  // here.
  EXPECT_GT(r.error().size(), want.size()) << "no text of the library after the lead";
  std::cout << "the text: " << r.error() << "\n";
  auto s = vault_store("groq", "k");
  ASSERT_FALSE(s.ok());
  // Store and delete must give the very text the read gave, including the library's part.
  EXPECT_EQ(s.error(), r.error());
  s = vault_delete("groq");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), r.error());
}

const Case no_bus_cases[] = {
    {"NoSessionBusIsAnErrorNeverAnAbsence", [] { out_of_reach_is_an_error_never_an_absence("sem sessão D-Bus"); }},
};

const Case no_service_cases[] = {
    {"BusWithoutSecretServiceIsAnErrorNeverAnAbsence",
     [] { out_of_reach_is_an_error_never_an_absence("sem o serviço de chaveiro na sessão D-Bus"); }},
};

// --- registration: memory cases always, Secret Service cases only inside a child ---

class VaultCase : public testing::Test {
 public:
  VaultCase(void (*body)(), bool memory) : body_(body), memory_(memory) {}
  // Choosing the memory vault also empties it, so each memory case starts clean. The choice is
  // global to the process, which is why TearDown puts the system vault back even after a failed
  // body.
  void SetUp() override { memory_ ? platform::vault_use_memory() : platform::vault_use_system(); }
  void TearDown() override { platform::vault_use_system(); }
  void TestBody() override { body_(); }

 private:
  void (*body_)();
  bool memory_;
};

// An unset variable and an empty one both give "", and the checks below treat them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Which child this process is, if any. A child that would reach a Secret Service only runs
// inside with-keyring (its mark equals HOME); the child without a bus only where none can be found.
std::string child_kind() {
  std::string kind = env("QUORVELLE_TEST_VAULT_CHILD");
  if (kind == "keyring" || kind == "locked" || kind == "no-keyring") {
    std::string mark = env("QUORVELLE_TEST_KEYRING_HOME");
    // All three conditions must hold: a mark is set, it equals HOME, and a bus address exists.
    // With a mark of /tmp/a and a HOME of /home/u the answer is "", so no Secret Service case is
    // registered.
    if (mark.empty() || mark != env("HOME") || env("DBUS_SESSION_BUS_ADDRESS").empty()) return "";
    return kind;
  }
  if (kind == "no-service") {
    // The same guard as above, but here the test that starts the bus without services sets the
    // mark itself, to its own temporary home.
    std::string mark = env("QUORVELLE_TEST_KEYRING_HOME");
    if (mark.empty() || mark != env("HOME") || env("DBUS_SESSION_BUS_ADDRESS").empty()) return "";
    return kind;
  }
  if (kind == "no-bus") {
    std::string runtime = env("XDG_RUNTIME_DIR");
    // A bus can be found through its address, started by way of DISPLAY, or reached at the socket
    // named bus in the runtime directory, so each of these routes must be closed. An empty runtime
    // directory variable is refused as well.
    if (!env("DBUS_SESSION_BUS_ADDRESS").empty() || !env("DISPLAY").empty() || runtime.empty() ||
        fs::exists(fs::path(runtime) / "bus"))
      return "";
    return kind;
  }
  return "";
}

template <size_t N>
void register_cases(const char* suite, const Case (&cases)[N], bool memory) {
  for (const Case& c : cases) {
    // The factory returns testing::Test* on purpose: GoogleTest takes the fixture type from it and
    // requires one type per suite. VaultMemory also has plain TEST cases, whose fixture is
    // testing::Test, so returning VaultCase* would make the two clash. GoogleTest deletes each
    // object after its run.
    testing::RegisterTest(suite, c.name, nullptr, nullptr, __FILE__, __LINE__,
                          [body = c.body, memory]() -> testing::Test* { return new VaultCase(body, memory); });
  }
}

// Runs during static initialization, because tests must be registered before RUN_ALL_TESTS starts.
// The tables it reads are defined earlier in the same file and so are ready by then.
[[maybe_unused]] const bool registered = [] {
  // Registered in a child too, where the parent's filter leaves them out by naming only the
  // child's suite.
  register_cases("VaultMemory", shared_cases, true);
  std::string kind = child_kind();
  if (kind == "keyring") {
    register_cases("VaultKeyring", shared_cases, false);
    register_cases("VaultKeyring", keyring_cases, false);
  } else if (kind == "locked") {
    register_cases("VaultLockedKeyring", locked_cases, false);
  } else if (kind == "no-keyring") {
    register_cases("VaultNoKeyring", no_keyring_cases, false);
  } else if (kind == "no-bus") {
    register_cases("VaultNoBus", no_bus_cases, false);
  } else if (kind == "no-service") {
    register_cases("VaultNoService", no_service_cases, false);
  }
  return true;
}();

// --- the parent side: runs one child and reads its verdict ---

std::string shell_quoted(const std::string& s) {
  // Inside single quotes the shell treats everything literally except the quote itself, which is
  // written by closing, escaping and reopening: a'b becomes 'a'\''b'.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? "'\\''"s : std::string(1, c);
  return out + "'";
}

// Runs this test binary again as the child `kind`, with `prefix` in front (the keyring wrapper,
// or the environment of a session without a bus), and expects all `count` cases of `suite` to pass.
// A child that cannot start its Secret Service fails here, loudly: nothing is skipped.
void run_child(const std::string& prefix, const std::string& kind, const std::string& suite, size_t count) {
  TempDir dir;
  fs::path out = dir.path / "child.txt";
  // The link gives the full path of the running binary, whatever the working directory or the name
  // it was started with.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // The assignment comes first so that the shell puts it in the environment of the prefix command,
  // which hands it on to the test binary. The prefix goes in unquoted because it may hold several
  // words; callers quote the paths inside it.
  std::string cmd = "QUORVELLE_TEST_VAULT_CHILD=" + kind + " " + prefix + " " + shell_quoted(self) +
                    " --gtest_filter=" + suite + ".* --gtest_color=no </dev/null >" + shell_quoted(out.string()) +
                    " 2>&1";
  int raw = std::system(cmd.c_str());
  std::ifstream f(out);
  std::string text(std::istreambuf_iterator<char>(f), {});
  // A child ended by a signal has no exit code and becomes -1, which fails the check for 0.
  int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Exit code 0 is not enough: a child whose guard refused its kind registers no such suite, and a
  // filter that matches nothing can still end in success with 0 tests. The exact count catches
  // that. For one case the line reads "1 test.", for ten "10 tests.".
  std::string want = "[  PASSED  ] " + std::to_string(count) + (count == 1 ? " test." : " tests.");
  EXPECT_EQ(status, 0) << "child " << kind << " failed:\n" << text;
  EXPECT_NE(text.find(want), std::string::npos) << "child " << kind << " did not pass " << count << " cases:\n" << text;
}

std::string keyring_wrapper() {
  // Found from the path this source was compiled under, so the source tree must still be there
  // when the test runs.
  fs::path wrapper = fs::path(__FILE__).parent_path() / "fakes" / "with-keyring";
  EXPECT_TRUE(fs::exists(wrapper)) << wrapper;
  return shell_quoted(wrapper.string());
}

TEST(VaultSecretService, SharedBehavioursAndEntryFormInATemporaryKeyring) {
  // Seven shared cases and three of the keyring's own make ten, all in one suite and one child.
  run_child(keyring_wrapper(), "keyring", "VaultKeyring", std::size(shared_cases) + std::size(keyring_cases));
}

TEST(VaultSecretService, LockedKeyringIsAnErrorNeverAPrompt) {
  run_child(keyring_wrapper(), "locked", "VaultLockedKeyring", std::size(locked_cases));
}

TEST(VaultSecretService, MissingDefaultKeyringRefusesTheStoreNeverAPrompt) {
  run_child(keyring_wrapper() + " --no-unlock", "no-keyring", "VaultNoKeyring", std::size(no_keyring_cases));
}

TEST(VaultSecretService, NoSessionBusIsAnError) {
  TempDir home;
  // The directory must exist but stay empty: the child refuses to run without a runtime directory
  // or with a bus socket in it.
  fs::create_directories(home.path / "runtime");
  std::string prefix =
      "env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY HOME=" + shell_quoted(home.path.string()) +
      " XDG_RUNTIME_DIR=" + shell_quoted((home.path / "runtime").string());
  run_child(prefix, "no-bus", "VaultNoBus", std::size(no_bus_cases));
}

// A private session bus that knows no service files: nothing can own or start the Secret Service.
TEST(VaultSecretService, BusWithoutSecretServiceIsAnError) {
  TempDir home;
  fs::create_directories(home.path / "runtime");
  fs::path config = home.path / "bus.conf";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the child's bus reads it.
  std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)" << home.path.string()
                        << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  std::string h = shell_quoted(home.path.string());
  // Mark and HOME are the same directory, as the child's guard demands; dbus-run-session supplies
  // the third condition, the bus address.
  std::string prefix = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + h + " QUORVELLE_TEST_KEYRING_HOME=" + h +
                       " XDG_RUNTIME_DIR=" + shell_quoted((home.path / "runtime").string()) +
                       " dbus-run-session --config-file=" + shell_quoted(config.string()) + " --";
  run_child(prefix, "no-service", "VaultNoService", std::size(no_service_cases));
}

// --- the in-memory vault's own switches ---

TEST(VaultMemory, InjectedFailureMakesEveryCallFailUntilCleared) {
  platform::vault_use_memory();
  expect_ok(vault_store("groq", "k"), "store");
  platform::vault_memory_fail_with("o chaveiro está bloqueado");
  auto r = vault_read("groq");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "o chaveiro está bloqueado");
  auto s = vault_store("groq", "other");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "o chaveiro está bloqueado");
  s = vault_delete("groq");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "o chaveiro está bloqueado");
  // The account is still checked first, as with the real vault.
  EXPECT_EQ(vault_read("").error(), "nome de conta vazio ou inválido");
  platform::vault_memory_fail_with(std::nullopt);
  // The entry still holds "k": neither the refused store of "other" nor the refused delete touched
  // it.
  expect_holds("groq", "k");
  platform::vault_use_system();
}

TEST(VaultMemory, SwitchingToMemoryAgainStartsEmpty) {
  platform::vault_use_memory();
  expect_ok(vault_store("groq", "k"), "store");
  platform::vault_memory_fail_with("falha");
  platform::vault_use_memory();
  // Checks two things at once, since the helper also requires the read to succeed: the entry is
  // gone and the injected failure is cleared.
  expect_holds("groq", std::nullopt);
  platform::vault_use_system();
}

TEST(VaultNames, LinuxWordingOfWindowsComponents) {
  EXPECT_EQ(platform::names::vault, "chaveiro do sistema");
  EXPECT_EQ(platform::names::notice, "aviso do sistema");
  EXPECT_EQ(platform::names::notice_settings, "configurações de notificação do sistema");
  struct Case {
    std::string_view windows_text, system_text;
  } cases[] = {
      {"Cofre do Windows", "chaveiro do sistema"},
      {"aviso do Windows", "aviso do sistema"},
      {"aviso no Windows", "aviso no sistema"},
      {"avisar no Windows", "avisar no sistema"},
      {"Configurações do Windows > Notificações", "configurações de notificação do sistema"},
      {"Windows Hello", "biometria"},
      {"Windows bloqueado", "sessão bloqueada"},
      {"WebView2 da Microsoft", "WebKitGTK"},
      {"arquivo google-maps-scraper.exe", "arquivo google-maps-scraper"},
      {"Avisos do Windows", "Avisos do sistema"},
      {"notificações do Windows", "notificações do sistema"},
      {"O Windows", "O sistema"},
      {"qualquer programa do Windows", "qualquer programa"},
      {"Configurações do Windows › Contas › Opções de entrada",
       "configurações do sistema › Usuários › Login por impressão digital"},
  };
  // Must be an ASSERT, because the loop below uses one index for both arrays. Entries are compared
  // by position, so a new replacement belongs at the same place in both tables.
  ASSERT_EQ(std::size(platform::names::replacements), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(platform::names::replacements[i].windows_text, cases[i].windows_text);
    EXPECT_EQ(platform::names::replacements[i].system_text, cases[i].system_text);
    EXPECT_EQ(platform::names::replacements[i].system_text.find("Windows"), std::string_view::npos);
  }
}

}  // namespace
