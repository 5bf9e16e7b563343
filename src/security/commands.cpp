// The `sec_` command bodies: unlocking and locking, the authenticator, recovery codes, set-up,
// changes and turning the lock off.
#include <openssl/crypto.h>

#include "common/text.h"
#include "db.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"
#include "platform/names.h"
#include "platform/vault.h"
#include "security.h"
#include "security/crypto.h"
#include "security/internal.h"

namespace {

// Set-up and regeneration both make this many codes, and `sec_setup_finish` refuses a set-up
// holding any other number.
constexpr size_t recovery_code_count = 10;
constexpr size_t totp_secret_len = 20;
const std::string travado = "o Quorvelle está travado";

}  // namespace

namespace sec_detail {

// The static is built on first use and returned by reference, so the setter and `sec_lock` share
// one slot. It is empty until set, so callers test it before calling.
std::function<void()>& backup_view_closer() {
  static std::function<void()> close;
  return close;
}

std::function<bool(sqlite3*)>& cloud_backup_reader() {
  static std::function<bool(sqlite3*)> read;
  return read;
}

uint64_t now_of(const Sec& sec) { return sec.clock ? sec.clock() : unix_now_secs(); }

// Takes the database lock before the `Sec` lock; code needing both must keep this order, or two
// threads could each wait for the other. The guards move into the result, so both locks last as
// long as the caller's `Held`. The empty `Turn` means no transaction was opened.
Result<Held> lock_both(AppDb& db, Sec& sec) {
  auto g = db.lock.lock();
  if (g.poisoned()) return fail("banco ocupado");
  if (!db.conn) return fail("banco indisponível");
  auto s = sec.lock.lock();
  if (s.poisoned()) return fail("trava ocupada");
  return Held{std::move(g), std::move(s), db.conn.get(), Turn{}};
}

// Leaving scope commits rather than rolls back. This is what keeps the count of wrong attempts: a
// command returns an error after `attempt_failed` has written, and the write is still stored. An
// early return elsewhere likewise keeps whatever was already written.
Turn::~Turn() {
  if (!conn_) return;
  if (!sql_exec(conn_, "COMMIT")) (void)sql_exec(conn_, "ROLLBACK");
}

// When a transaction is already open, the empty `Turn` leaves its commit to whoever began it.
// BEGIN IMMEDIATE takes the write lock at once, so a busy database is reported before the command
// reads or changes anything.
Result<Turn> Turn::begin(sqlite3* conn) {
  if (!sqlite3_get_autocommit(conn)) return Turn();
  if (auto begun = sql_exec(conn, "BEGIN IMMEDIATE"); !begun) {
    // The mask reduces an extended code to its primary one: SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
    // which is SQLITE_BUSY.
    if ((sqlite3_extended_errcode(conn) & 0xff) == SQLITE_BUSY)
      return fail(std::string(sql_busy_message));
    return std::move(begun).take_error();
  }
  return Turn(conn);
}

Result<void> Turn::commit() {
  // Clearing `conn_` first keeps the destructor from committing a second time. An empty `Turn`
  // answers success here without having committed anything.
  sqlite3* conn = std::exchange(conn_, nullptr);
  if (!conn) return {};
  auto done = sql_exec(conn, "COMMIT");
  // A COMMIT that failed may leave the transaction open; rolling back frees the connection for the
  // next command. The caller still gets the COMMIT error.
  if (!done) (void)sql_exec(conn, "ROLLBACK");
  return done;
}

// Opens the transaction only once both locks are held, so the configuration a command reads cannot
// change before that command writes it back. If the transaction cannot begin, the locks are
// released on return.
Result<Held> lock_turn(AppDb& db, Sec& sec) {
  auto held = lock_both(db, sec);
  if (!held) return held;
  auto turn = Turn::begin(held->conn);
  if (!turn) return std::move(turn).take_error();
  return Held{std::move(held->db), std::move(held->sec), held->conn, std::move(*turn)};
}

Result<PoisonMutex::Guard> lock_sec(Sec& sec) {
  auto s = sec.lock.lock();
  if (s.poisoned()) return fail("trava ocupada");
  return s;
}

// The caller must hold the `Sec` lock, since this may change the live state. A failed read sets
// `unreadable` and leaves `locked` as it was.
Result<Config> read_config(sqlite3* conn, Sec& sec) {
  auto c = sec_config_read(conn);
  if (!c) {
    sec.unreadable = true;
    return c;
  }
  if (sec.unreadable) {
    sec.unreadable = false;
    // The app may be locked only because the configuration could not be read. If it now reads as
    // off, there is no lock left to open, so the flag is cleared; if it reads as on, the flag
    // stays and the password is needed.
    if (!c->enabled) sec.locked = false;
  }
  return c;
}

// Builds the answer from the configuration in the caller's hands, so a command shows what it has
// just written without reading again. Both locks must be held.
SecStatus status_of(sqlite3* conn, const Config& c, const Sec& sec) {
  SecStatus s = sec_status_build(c, sec.locked, sec.stage, sec_hello_available(), now_of(sec));
  if (const auto& read = cloud_backup_reader()) s.cloud_backup = read(conn);
  return s;
}

// The comparison comes first because the subtraction is unsigned: a wait already over would
// otherwise wrap to a huge number.
uint64_t wait_left(const Config& c, uint64_t now) { return c.wait_until > now ? c.wait_until - now : 0; }

Result<void> wait_test(const Config& c, uint64_t now) {
  if (uint64_t left = wait_left(c, now))
    return fail("muitas tentativas erradas: espere " + std::to_string(left) + " s");
  return {};
}

// Counts a wrong attempt, logs and writes it, and returns the message for the user. It does not
// commit; the caller's `Turn` does that on return, so call it only from a command that used
// `lock_turn`.
std::string attempt_failed(sqlite3* conn, Config& c, const std::string& label, uint64_t now) {
  // Stops at the maximum, since wrapping to zero would lift the waits.
  if (c.fails < UINT32_MAX) ++c.fails;
  if (c.fails >= 5) {
    uint32_t k = std::min<uint32_t>(c.fails - 5, 5);
    // The fifth failure waits 30 s, then 60, 120, 240 and 480. From the tenth on, 30 << 5 gives
    // 960, cut to 900.
    uint64_t delay = std::min<uint64_t>(30ull << k, 900);
    c.wait_until = now + delay;
  }
  sec_log_add(c, now, "Tentativa errada", label);
  (void)sec_config_write(conn, c);
  if (uint64_t left = wait_left(c, now))
    return label + " não confere. Muitas tentativas: espere " + std::to_string(left) + " s";
  return label + " não confere";
}

// Guards the commands that change a running lock. The wait is tested before the password, so a try
// made during the wait is neither verified nor counted. A right password does not reset `fails`; a
// command that wants that does it itself.
Result<void> password_check(sqlite3* conn, Config& c, const Sec& sec, const std::string& password) {
  if (c.enabled && sec.locked) return fail(travado);
  uint64_t now = now_of(sec);
  TRY(wait_test(c, now));
  if (sec_password_verify(c, password)) return {};
  return fail(attempt_failed(conn, c, "Senha", now));
}

Result<void> refuse_if_locked(const Config& c, const Sec& sec) {
  if (c.enabled && sec.locked) return fail(travado);
  return {};
}

// Ends each unlocking path in this file. Changes the caller already made to `c`, such as a spent
// recovery code or the last authenticator step, are saved by the same write. The live flags change
// only after the commit, so a failed write leaves the app locked.
Result<void> unlock_done(Held& held, Config& c, Sec& sec, std::string how) {
  c.fails = 0;
  c.wait_until = 0;
  sec_log_add(c, now_of(sec), "Destravado", std::move(how));
  TRY(sec_config_write(held.conn, c));
  TRY(held.turn.commit());
  sec.locked = false;
  // The next lock must begin at the password again, not at the second factor.
  sec.stage = UnlockStage::Password;
  return {};
}

// Keeps the second factor from standing in for the password: the stage leaves `Password` only
// after `sec_unlock_password` has accepted one.
Result<void> second_step_due(const Sec& sec) {
  if (!sec.locked) return fail("o Quorvelle já está destravado");
  if (sec.stage == UnlockStage::Password) return fail("digite a senha primeiro");
  return {};
}

}  // namespace sec_detail

using namespace sec_detail;

namespace {

// A vault error and a missing entry give the same message, which points to the recovery codes. The
// caller receives the raw secret and must wipe it after use.
Result<std::string> totp_secret_read(const std::string& tag) {
  auto stored = platform::vault_read(sec_totp_entry(tag));
  if (!stored || !*stored)
    return fail("o segredo do app autenticador sumiu do " + std::string(platform::names::vault) +
                ": use um código de recuperação");
  auto secret = base32_decode(**stored);
  // Wiped before the decoding result is tested, so that the failing path does not skip it.
  OPENSSL_cleanse((*stored)->data(), (*stored)->size());
  if (!secret) return fail("segredo do autenticador inválido");
  return std::move(*secret);
}

// The vault holds the secret as base32 text, which `totp_secret_read` decodes. The temporary text
// is wiped whether or not the store succeeded.
Result<void> totp_secret_store(const std::string& tag, const std::string& secret) {
  std::string text = base32_encode(secret);
  auto r = platform::vault_store(sec_totp_entry(tag), text);
  OPENSSL_cleanse(text.data(), text.size());
  return r;
}

Result<void> password_rules(const std::string& password) {
  size_t chars = 0;
  // Counts characters by skipping UTF-8 continuation bytes: "ação1234" is 10 bytes but 8
  // characters, and passes. The upper limit counts bytes, so 128 two-byte letters already reach
  // it.
  for (unsigned char b : password)
    if ((b & 0xC0) != 0x80) ++chars;
  if (chars < 8) return fail("a senha precisa de pelo menos 8 caracteres");
  if (password.size() > 256) return fail("senha longa demais");
  return {};
}

}  // namespace

void sec_backup_view_closer_set(std::function<void()> close) { backup_view_closer() = std::move(close); }

void sec_cloud_backup_reader_set(std::function<bool(sqlite3*)> read) { cloud_backup_reader() = std::move(read); }

Result<SecStatus> sec_status(AppDb& db, Sec& sec) {
  // Asked before the locks are taken, so neither is held while the platform answers.
  bool hello = sec_hello_available();
  auto held = lock_both(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  SecStatus s = sec_status_build(*c, sec.locked, sec.stage, hello, now_of(sec));
  if (const auto& read = cloud_backup_reader()) s.cloud_backup = read(held->conn);
  return s;
}

Result<SecStatus> sec_unlock_password(AppDb& db, Sec& sec, const std::string& password) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  uint64_t now = now_of(sec);
  TRY(wait_test(*c, now));
  if (!sec_password_verify(*c, password)) return fail(attempt_failed(held->conn, *c, "Senha", now));
  // With a second factor on, only the stage moves: the app stays locked and `fails` keeps its
  // value. Wrong passwords and wrong codes therefore add up in one count until an unlock
  // completes.
  if (c->totp || c->hello)
    sec.stage = UnlockStage::SecondFactor;
  else
    TRY(unlock_done(*held, *c, sec, "senha"));
  return status_of(held->conn, *c, sec);
}

Result<SecStatus> sec_unlock_code(AppDb& db, Sec& sec, const std::string& code) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(second_step_due(sec));
  uint64_t now = now_of(sec);
  TRY(wait_test(*c, now));
  if (!c->totp) return fail("o app autenticador não está ligado");
  // A vault failure returns before `attempt_failed`, so it does not count as a wrong attempt.
  auto secret = totp_secret_read(sec.tag);
  if (!secret) return std::move(secret).take_error();
  auto step = sec_totp_verify(*secret, code, now, c->last_step);
  OPENSSL_cleanse(secret->data(), secret->size());
  if (!step) return fail(attempt_failed(held->conn, *c, "Código", now));
  // `unlock_done` stores this step, and the next unlock hands it to `sec_totp_verify` as the last
  // one accepted.
  c->last_step = *step;
  TRY(unlock_done(*held, *c, sec, "senha + app autenticador"));
  return status_of(held->conn, *c, sec);
}

Result<SecStatus> sec_unlock_recovery(AppDb& db, Sec& sec, const std::string& code) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(second_step_due(sec));
  uint64_t now = now_of(sec);
  TRY(wait_test(*c, now));
  // The stored codes share one salt, so the typed code needs a single Argon2 run and its hash can
  // be compared with each entry.
  auto salt = hex_decode(c->code_salt);
  if (!salt || salt->empty()) return fail("sem códigos de recuperação");
  std::string plain = code_normalize(code);
  auto hash = argon2id(plain, *salt);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!hash) return std::move(hash).take_error();
  std::string typed = hex_lower(*hash);
  auto match = c->codes.end();
  for (auto it = c->codes.begin(); it != c->codes.end(); ++it) {
    // A spent code stays in the list as an empty string, which must not take part in the
    // comparison.
    if (it->empty() || it->size() != typed.size()) continue;
    if (bytes_equal_ct(*it, typed)) {
      match = it;
      break;
    }
  }
  if (match == c->codes.end()) return fail(attempt_failed(held->conn, *c, "Código de recuperação", now));
  // Clearing the entry spends the code. It comes before the count, so the logged number leaves
  // this code out, and `unlock_done` saves it together with the unlock.
  match->clear();
  uint64_t left = sec_codes_left(*c);
  TRY(unlock_done(*held, *c, sec, "senha + código de recuperação (restam " + std::to_string(left) + ")"));
  return status_of(held->conn, *c, sec);
}

// Only memory changes here, so no transaction is opened. The app stays as locked as it was.
Result<SecStatus> sec_back(AppDb& db, Sec& sec) {
  auto held = lock_both(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  sec.stage = UnlockStage::Password;
  // A finger asked for at the second step is no longer wanted; its answer is judged at the
  // password step and refused there.
  sec_hello_cancel();
  return status_of(held->conn, *c, sec);
}

Result<SecStatus> sec_lock(AppDb& db, Sec& sec, const std::string& reason) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  if (!c->enabled) return fail("ligue a segurança em Configurações para poder travar");
  // Locking an app already locked writes no second log entry, but still returns to the password
  // step and closes the backup view.
  if (!sec.locked) {
    // With 15 idle minutes set, "parado" logs "15 min parado"; any other reason is logged as a
    // manual lock.
    std::string how =
        reason == "parado" ? std::to_string(c->idle_min.value_or(0)) + " min parado" : std::string("Travar agora");
    sec_log_add(*c, now_of(sec), "Travado", std::move(how));
    TRY(sec_config_write(held->conn, *c));
    TRY(held->turn.commit());
  }
  sec.locked = true;
  sec.stage = UnlockStage::Password;
  // Runs while this command still holds both locks, so the closer must not wait for either of
  // them.
  if (const auto& close = backup_view_closer()) close();
  return status_of(held->conn, *c, sec);
}

Result<OJson> sec_totp_new(AppDb& db, Sec& sec, const std::string& name) {
  auto held = lock_both(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  if (c->enabled && sec.locked) return fail(travado);
  // Two callers are served: a set-up that already has its password, and a running, unlocked lock
  // whose authenticator is being added or replaced through `sec_totp_save`.
  if (!c->enabled && !sec.setup.password) return fail("defina a senha primeiro");
  auto secret = random_bytes(totp_secret_len);
  if (!secret) return std::move(secret).take_error();
  std::string b32 = base32_encode(*secret);
  OJson answer = OJson::object();
  answer["secret"] = b32;
  answer["uri"] = sec_totp_uri(sec_totp_label(name), b32);
  if (sec.setup.totp_secret) OPENSSL_cleanse(sec.setup.totp_secret->data(), sec.setup.totp_secret->size());
  sec.setup.totp_secret = std::move(*secret);
  // An earlier check proved the previous secret, not this one, so it must be passed again.
  sec.setup.totp_ok = false;
  return answer;
}

Result<bool> sec_totp_check(AppDb& db, Sec& sec, const std::string& code) {
  auto held = lock_both(db, sec);
  if (!held) return std::move(held).take_error();
  if (!sec.setup.totp_secret) return fail("gere o código QR primeiro");
  // The last step is 0 because an offered secret has no accepted code yet. A wrong code clears an
  // earlier pass but is not counted as a wrong attempt.
  bool ok = sec_totp_verify(*sec.setup.totp_secret, code, now_of(sec), 0).has_value();
  sec.setup.totp_ok = ok;
  return ok;
}

Result<std::vector<std::string>> sec_codes_new(Sec& sec) {
  auto held = lock_sec(sec);
  if (!held) return std::move(held).take_error();
  if (!sec.setup.password) return fail("defina a senha primeiro");
  auto codes = sec_recovery_codes_make(recovery_code_count);
  if (!codes) return std::move(codes).take_error();
  // Asking again replaces the whole list, so the earlier codes are wiped. The plain codes stay in
  // the set-up because `sec_setup_finish` checks one of them and hashes them all.
  for (auto& old : sec.setup.codes) OPENSSL_cleanse(old.data(), old.size());
  sec.setup.codes = *codes;
  return codes;
}

Result<std::vector<std::string>> sec_codes_regen(AppDb& db, Sec& sec, const std::string& password) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(password_check(held->conn, *c, sec, password));
  auto codes = sec_recovery_codes_make(recovery_code_count);
  if (!codes) return std::move(codes).take_error();
  auto hashed = sec_codes_hash(*codes);
  if (!hashed) return std::move(hashed).take_error();
  // Salt and hashes must be replaced together, since the new hashes match only under the new salt.
  // The plain codes are returned only after the commit, so the user is not shown codes that were
  // not stored.
  c->code_salt = std::move(hashed->first);
  c->codes = std::move(hashed->second);
  sec_log_add(*c, now_of(sec), "Códigos de recuperação novos", "os antigos deixaram de valer");
  TRY(sec_config_write(held->conn, *c));
  TRY(held->turn.commit());
  return codes;
}

Result<void> sec_setup_password(AppDb& db, Sec& sec, const std::string& password) {
  auto held = lock_both(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  if (c->enabled) return fail("a segurança já está ligada: troque a senha no cartão Segurança");
  TRY(password_rules(password));
  auto hashed = sec_password_hash(password);
  if (!hashed) return std::move(hashed).take_error();
  // Cleared only after the new password was accepted and hashed, so a refused one leaves the
  // earlier set-up intact. Codes, offered secret and passed checks all start over.
  sec_setup_clear(sec.setup);
  sec.setup.password = std::move(*hashed);
  return {};
}

Result<SecStatus> sec_setup_finish(AppDb& db, Sec& sec, const std::string& confirm,
                                   const std::optional<int64_t>& idle_min) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  if (c->enabled) return fail("a segurança já está ligada");
  if (!sec.setup.password) return fail("defina a senha primeiro");
  SecSetup& s = sec.setup;
  // Recovery codes are required only with a second factor; a password-only set-up skips this
  // block.
  if (s.totp_ok || s.hello_ok) {
    if (s.codes.size() != recovery_code_count) return fail("gere os códigos de recuperação");
    // The size test above makes index 3, the fourth code, valid. Both sides are normalized, so the
    // typed form need not match exactly.
    if (!bytes_equal_ct(code_normalize(confirm), code_normalize(s.codes[3])))
      return fail("o 4º código não confere: confira o que você guardou");
    auto hashed = sec_codes_hash(s.codes);
    if (!hashed) return std::move(hashed).take_error();
    c->code_salt = std::move(hashed->first);
    c->codes = std::move(hashed->second);
    if (s.totp_ok) {
      if (!s.totp_secret) return fail("sem segredo do autenticador");
      // Stored before the configuration is written: if the vault refuses, the lock is not turned
      // on with an authenticator it could not check.
      TRY(totp_secret_store(sec.tag, *s.totp_secret));
    }
  }
  c->enabled = true;
  c->pw_salt = s.password->first;
  c->pw_hash = s.password->second;
  c->totp = s.totp_ok;
  c->hello = s.hello_ok;
  // Out-of-range or missing minutes fall back to 15 without an error: 480 is kept, 481 becomes 15.
  // `sec_prefs` refuses such values instead.
  c->idle_min = idle_min && *idle_min >= 1 && *idle_min <= 480 ? *idle_min : 15;
  c->lock_with_windows = true;
  c->fails = 0;
  c->wait_until = 0;
  c->last_step = 0;
  const std::string consent(platform::names::consent);
  std::string how = c->totp ? (c->hello ? "senha + app autenticador + " + consent : "senha + app autenticador")
                            : (c->hello ? "senha + " + consent : "só senha");
  sec_log_add(*c, now_of(sec), "Segurança ligada", how);
  TRY(sec_config_write(held->conn, *c));
  TRY(audit_write(held->conn, "security.enable", Json{{"totp", c->totp}, {"hello", c->hello}}));
  TRY(held->turn.commit());
  // Cleared only after the commit, so that after a failure the user can finish again with the same
  // codes and secret.
  sec_setup_clear(sec.setup);
  sec.locked = false;
  return status_of(held->conn, *c, sec);
}

Result<void> sec_setup_cancel(Sec& sec) {
  auto held = lock_sec(sec);
  if (!held) return std::move(held).take_error();
  sec_setup_clear(sec.setup);
  return {};
}

Result<void> sec_change_password(AppDb& db, Sec& sec, const std::string& old_password,
                                 const std::string& new_password) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(password_check(held->conn, *c, sec, old_password));
  // Tested after the old password, so a new password that breaks the rules costs no wrong attempt.
  TRY(password_rules(new_password));
  auto hashed = sec_password_hash(new_password);
  if (!hashed) return std::move(hashed).take_error();
  c->pw_salt = std::move(hashed->first);
  c->pw_hash = std::move(hashed->second);
  // `wait_until` needs no reset: `password_check` passed, so any wait is already over.
  c->fails = 0;
  sec_log_add(*c, now_of(sec), "Senha trocada", "");
  TRY(sec_config_write(held->conn, *c));
  TRY(audit_write(held->conn, "security.password", Json::object()));
  return held->turn.commit();
}

Result<SecStatus> sec_totp_save(AppDb& db, Sec& sec, const std::string& password, const std::string& code) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(password_check(held->conn, *c, sec, password));
  if (!sec.setup.totp_secret) return fail("gere o código QR primeiro");
  auto step = sec_totp_verify(*sec.setup.totp_secret, code, now_of(sec), 0);
  // Unlike a wrong password, a wrong code for the new secret is not counted; the user may simply
  // try again.
  if (!step) return fail("o código do app novo não confere");
  TRY(totp_secret_store(sec.tag, *sec.setup.totp_secret));
  bool was_on = c->totp;
  c->totp = true;
  // Records the step just used, so the first unlock with the new secret starts from it rather than
  // from the old secret's step.
  c->last_step = *step;
  // Without recovery codes left, the log entry reminds the user to generate some, since a lost
  // phone would leave no other code to use.
  if (sec_codes_left(*c) > 0)
    sec_log_add(*c, now_of(sec), was_on ? "Celular trocado" : "App autenticador ligado", "");
  else
    sec_log_add(*c, now_of(sec), "App autenticador ligado", "gere os códigos de recuperação");
  TRY(sec_config_write(held->conn, *c));
  TRY(held->turn.commit());
  sec_setup_clear(sec.setup);
  return status_of(held->conn, *c, sec);
}

Result<SecStatus> sec_disable(AppDb& db, Sec& sec, const std::string& password) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(password_check(held->conn, *c, sec, password));
  // Starting from a default `Config` drops the password hash, codes, factors and preferences
  // together; only the log is carried over.
  Config off;
  off.log = std::move(c->log);
  sec_log_add(off, now_of(sec), "Segurança desligada", "");
  TRY(sec_config_write(held->conn, off));
  TRY(held->turn.commit());
  // Only once the lock is stored as off: a failed write must not leave a lock that is on
  // without its authenticator secret.
  (void)platform::vault_delete(sec_totp_entry(sec.tag));
  TRY(audit_write(held->conn, "security.disable", Json::object()));
  sec.locked = false;
  sec_setup_clear(sec.setup);
  return status_of(held->conn, off, sec);
}

Result<SecStatus> sec_prefs(AppDb& db, Sec& sec, const std::optional<uint64_t>& idle_min, bool lock_with_windows) {
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  if (c->enabled && sec.locked) return fail(travado);
  if (idle_min && (*idle_min < 1 || *idle_min > 480)) return fail("tempo de 1 a 480 minutos");
  // The range test above makes the cast exact. No value is stored as none, not as the 15 that
  // set-up falls back to.
  c->idle_min = idle_min ? std::optional<int64_t>(int64_t(*idle_min)) : std::nullopt;
  c->lock_with_windows = lock_with_windows;
  TRY(sec_config_write(held->conn, *c));
  TRY(held->turn.commit());
  return status_of(held->conn, *c, sec);
}
