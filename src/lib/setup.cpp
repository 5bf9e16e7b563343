#include "lib/setup.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ai_local.h"
#include "backup.h"
#include "common/files.h"
#include "common/log.h"
#include "common/log_file.h"
#include "db.h"
#include "extras.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"
#include "notes.h"
#include "platform/secrets.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

fs::path data_dir_resolve(bool test_mode) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / (test_mode ? "dev.quorvelle.app.teste" : "dev.quorvelle.app");
}

AppMode app_mode_read(const fs::path& data_dir, bool test_mode) {
  AppMode m;
  m.test = test_mode;
  m.data_dir = data_dir.string();
  std::error_code ec;
  fs::path marker = data_dir / "welcome.pending";
  if (!fs::exists(fs::symlink_status(marker, ec))) return m;
  m.fresh_install = true;
  std::ifstream in(marker, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json_parse(text.str());
  if (parsed && parsed->is_object()) {
    auto it = parsed->find("model");
    if (it != parsed->end() && it->is_string()) m.install_model = it->get<std::string>();
  }
  return m;
}

namespace {

// Deletes the plain temporary database copies a crash may have left in `folder`.
size_t tmp_copies_purge(const fs::path& folder) {
  static constexpr std::string_view prefixes[] = {"nuvem-", "conferir-", "restaurar-", "sync-", "consulta-"};
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  size_t count = 0;
  for (const auto& entry : it) {
    std::error_code e2;
    if (!entry.is_regular_file(e2)) continue;
    std::string name = entry.path().filename().string();
    bool ours = false;
    for (auto p : prefixes) ours = ours || name.rfind(p, 0) == 0;
    if (!ours || name.find(".db") == std::string::npos) continue;
    if (fs::remove(entry.path(), e2)) ++count;
  }
  return count;
}

}  // namespace

Result<void> setup_app(Process& p, bool test_mode) {
  fs::path dir = data_dir_resolve(test_mode);
  // Test mode keeps a workspace of its own: its folder, and keyring entries under other names
  // (the database key, AI keys, the authenticator secret), so it never reads the real ones.
  platform::vault_accounts_prefix(test_mode ? "teste." : "");
  auto failed = [&](const std::string& why) {
    return fail("Não foi possível abrir o banco em " + dir.string() + ": " + why);
  };

  p.mode = app_mode_read(dir, test_mode);
  p.app.mode = &p.mode;
  // In test mode a file of queued answers stands in for the person at the system's file dialogs,
  // whatever the door.
  if (const char* picker = std::getenv("QUORVELLE_TEST_PICKER"); test_mode && picker && *picker)
    p.app.dialogs = platform::dialogs_scripted(picker);
  // Likewise a file of queued answers stands in for the biometric check.
  if (const char* consent = std::getenv("QUORVELLE_TEST_CONSENT"); test_mode && consent && *consent)
    sec_consent_set(platform::consent_scripted_file(consent));

  test_crash_points_allow(test_mode);
  if (auto r = folder_make_private(dir); !r) return failed(r.error());
  // Folders and files of earlier versions were readable by every local user.
  tree_make_private(dir);
  // The log a user can send when something went wrong; without it the log still goes to stderr.
  if (auto why = log_file_open(dir / "logs"); !why.empty()) logger("app_lib")->warn("{}", why);
  std::error_code ec;

  p.db.db_path = dir / "quorvelle.db";
  p.db.backups_dir = dir / "backups";
  // Before anything below reads or writes the database or its copies: another program's swap
  // in progress is waited for, and none can start while this one has the folder open.
  const fs::path lock_folder = data_lock_folder(p.db.db_path);
  bool told = false;
  auto waiting = [&] {
    if (!told && p.say) p.say(data_lock_waiting);
    told = true;
  };
  auto shared = data_lock_share(lock_folder, waiting);
  if (!shared) return failed(shared.error());
  p.db.data_lock = std::move(*shared);
  if (p.leftovers_clear) p.leftovers_clear(dir);
  // A start that makes the database or its key does so alone, until the schema is in: another
  // start at the same moment waits and then finds both made, instead of making a key of its own
  // or reading a database still being created. A start that finds the database only looks, and
  // asks the keyring with nothing held: starts on one database never queue behind each other.
  bool existed = false;
  {
    auto look = data_lock_setup_look(lock_folder, waiting);
    if (!look) return failed(look.error());
    existed = fs::exists(fs::symlink_status(p.db.db_path, ec));
  }
  DataSetup setting_up;
  bool alone = false;
  auto set_up_alone = [&]() -> Result<void> {
    auto taken = data_lock_setup(lock_folder, waiting);
    if (!taken) return std::move(taken).take_error();
    setting_up = std::move(*taken);
    alone = true;
    existed = fs::exists(fs::symlink_status(p.db.db_path, ec));
    return {};
  };
  if (!existed)
    if (auto r = set_up_alone(); !r) return failed(r.error());
  auto stored = db_key_load();
  if (!stored) return failed(stored.error());
  if (!*stored && !alone) {
    // A database without its key: a plain one to encrypt, which another start may be doing now.
    if (auto r = set_up_alone(); !r) return failed(r.error());
    stored = db_key_load();
    if (!stored) return failed(stored.error());
  }
  std::string key;
  // Whatever way this start ends, the key's text leaves no copy behind on the heap.
  struct KeyWipe {
    std::string& text;
    ~KeyWipe() { platform::secret_wipe(text); }
  } key_wipe{key};
  if (*stored) {
    key = std::move(**stored);
    if (existed) setting_up = DataSetup();
  } else {
    if (existed && !db_file_is_plain(p.db.db_path))
      return failed(
          "o banco está cifrado, mas a chave dele não está no chaveiro do sistema. Se você reinstalou o sistema ou "
          "trocou de usuário, restaure um backup da nuvem num banco novo.");
    auto made = db_key_create();
    if (!made) return failed(made.error());
    key = std::move(*made);
  }

  // Before anything reads the backups: what an interrupted copy or restore left goes, and a copy
  // still plain (such as the "pre-cifragem" copy of an encryption killed after the live file)
  // is encrypted, whatever state the live file is in.
  if (size_t removed = backups_leftovers_remove(p.db.backups_dir))
    logger("app_lib")->warn("{} arquivo(s) temporário(s) apagado(s) de backups/", removed);
  auto swept = backups_encrypt_plain(p.db.backups_dir, key);
  if (!swept) return failed(swept.error());
  std::optional<std::string> encrypted_copy;
  for (const auto& name : *swept)
    if (!encrypted_copy && backup_label_of(name) == "pre-cifragem") encrypted_copy = name;

  // A plain database (written before encryption existed) is copied, then encrypted in place with
  // every plain copy beside it; the probe's connection is closed before anything is written.
  if (existed && fs::is_regular_file(p.db.db_path, ec) && db_open_probe(p.db.db_path, std::nullopt).ok()) {
    {
      auto plain = db_open(p.db.db_path, std::nullopt);
      if (!plain) return failed(plain.error());
      auto copy = db_backup(plain->get(), p.db.backups_dir, "pre-cifragem", backup_keep_get(plain->get()) + 1);
      if (!copy) return failed(copy.error());
      p.db.startup.backup_before_encryption = copy->name;
    }
    if (auto r = db_encrypt_in_place(p.db.db_path, key); !r) return failed(r.error());
    test_crash_point("live-encrypted");
    if (auto r = backups_encrypt_plain(p.db.backups_dir, key); !r) return failed(r.error());
    encrypted_copy = p.db.startup.backup_before_encryption;
  }

  auto conn = db_open(p.db.db_path, key);
  if (!conn) return failed(conn.error());
  // No installer leaves the marker here: the start that creates the database is the new
  // installation, for as long as this process runs.
  if (!existed) p.mode.fresh_install = true;

  // A database without a schema has no audit log yet: its entry waits for the migrations. The
  // entry is also due when this start finished an encryption that an earlier one began.
  bool encrypt_audit_due = encrypted_copy.has_value();
  auto write_encrypt_audit = [&]() -> Result<void> {
    encrypt_audit_due = false;
    return audit_write(conn->get(), "db.encrypt", Json{{"backup", *encrypted_copy}});
  };
  if (encrypt_audit_due) {
    auto v = db_schema_version(conn->get());
    if (!v) return failed(v.error());
    if (*v != 0)
      if (auto r = write_encrypt_audit(); !r) return failed(r.error());
  }

  if (existed) {
    auto v = db_schema_version(conn->get());
    if (!v) return failed(v.error());
    if (*v != 0) {
      auto pending = db_pending_migrations(conn->get());
      if (!pending) return failed(pending.error());
      if (*pending > 0) {
        auto copy = db_backup(conn->get(), p.db.backups_dir, "pre-migracao", backup_keep_get(conn->get()));
        if (!copy) return failed(copy.error());
        p.db.startup.backup_before_migration = copy->name;
      }
    }
  }
  auto applied = db_migrate(conn->get());
  if (!applied) return failed(applied.error());
  p.db.startup.migrations_applied = *applied;
  // Records of rows deleted by a version that left them behind, before any new row takes an id.
  if (auto r = import_items_prune(conn->get()); !r) return failed(r.error());
  if (*applied > 0) {
    auto v = db_schema_version(conn->get());
    if (!v) return failed(v.error());
    auto audit = audit_write(conn->get(), "db.migrate", Json{{"applied", *applied}, {"version", *v}});
    if (!audit) return failed(audit.error());
  }
  if (encrypt_audit_due)
    if (auto r = write_encrypt_audit(); !r) return failed(r.error());
  setting_up = DataSetup();

  // Daily copy: only of a database this start found, and judged by the newest copy of any label.
  auto auto_setting = setting_get(conn->get(), "backup.auto");
  if (!auto_setting) return failed(auto_setting.error());
  bool auto_off = *auto_setting && (*auto_setting)->is_boolean() && !(*auto_setting)->get<bool>();
  if (existed && !auto_off && backup_auto_due(backup_files_list(p.db.backups_dir), unix_now_secs())) {
    auto copy = db_backup(conn->get(), p.db.backups_dir, "auto", backup_keep_get(conn->get()));
    if (!copy) return failed(copy.error());
    p.db.startup.auto_backup = copy->name;
  }

  db_wal_trim(conn->get());  // what an earlier run or the migrations left in the log
  p.db.conn = std::move(*conn);
  db_key_remember(std::move(key));
  logger("app_lib")->info("banco em {}", p.db.db_path.string());

  // Another program on the folder may be writing or reading one of them right now: they go only
  // while this one is alone.
  // The same holds for the notes folder, where a save killed midway leaves its temporary file.
  if (auto alone = data_lock_swap(data_lock_folder(p.db.db_path))) {
    if (size_t purged = tmp_copies_purge(path_tmp_sibling(p.db.db_path)))
      logger("app_lib")->warn("{} temporário(s) em claro apagado(s) de tmp/", purged);
    auto vault = vault_settings_read(p.db.conn.get());
    if (vault && vault->path.is_absolute())
      if (size_t removed = note_temporaries_remove(vault->path))
        logger("app_lib")->warn("{} arquivo(s) temporário(s) de nota apagado(s) da base de conhecimento", removed);
  }

  local_ai_test_seams_allow(test_mode);
  {
    auto g = db_lock(p.db);
    if (!g) return failed(g.error());
    sec_state_load(p.sec, g->conn(), dir);
  }
  p.app.sec = &p.sec;
  p.app.db = &p.db;
  sec_thread_start(p.app);
  if (p.subsystems_start)
    if (auto r = p.subsystems_start(p, test_mode); !r) return failed(r.error());
  return {};
}
