// The credential vault over the Secret Service (libsecret), and the switch between it and the
// in-memory vault of tests.
//
// libsecret's simple password calls would pick their backend from the environment (a local file
// inside a sandbox) and would unlock or create a keyring through a prompt. Here the service is
// asked directly, its items are never unlocked, and a keyring is never created: whatever would
// need the user becomes an error. Every call is also bounded by a deadline, so that a prompt the
// service raises on its own, or a service that does not answer, cannot hold the caller.
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/vault.h"

namespace platform {
namespace {

// --- input checks shared by both backends ---

// An account is a lookup key: a NUL would cut it short in the C API and name another entry.
Result<void> check_account(std::string_view account) {
  if (account.empty() || account.find('\0') != std::string_view::npos) return fail("nome de conta vazio ou inválido");
  return {};
}

bool is_text(std::string_view s) {
  return s.empty() || g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

// --- the in-memory vault ---

struct Memory {
  std::mutex mutex;
  bool in_use = false;
  std::map<std::string, std::string, std::less<>> entries;
  std::optional<std::string> failure;
  std::function<void()> before_each;
};

Memory& memory() {
  static Memory m;
  return m;
}

// The tests' slow keyring: their hook runs outside the vault's lock, before the call is answered.
void memory_before_each() {
  std::function<void()> hook;
  {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    if (m.in_use) hook = m.before_each;
  }
  if (hook) hook();
}

// --- the Secret Service ---

constexpr std::chrono::seconds deadline_after{15};

const SecretSchema schema = {
    "dev.quorvelle.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// libsecret's sync calls are not documented as safe to overlap; vault calls are rare and short.
std::mutex service_mutex;

// Cancels the calls given its cancellable once `deadline_after` has passed.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()), timer_([this] { wait(); }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    timer_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

 private:
  void wait() {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, deadline_after, [this] { return done_; })) g_cancellable_cancel(cancellable_);
  }

  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread timer_;  // last: starts once the members it reads exist
};

// The service's own text, without the D-Bus error name in front of it.
Err error_text(GError* error) {
  std::string text;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    text = "o chaveiro não respondeu em " + std::to_string(deadline_after.count()) + " segundos";
  } else {
    g_dbus_error_strip_remote_error(error);
    text = error->message;
  }
  g_error_free(error);
  return fail(std::move(text));
}

struct Service {
  SecretService* service = nullptr;
  ~Service() {
    if (service) g_object_unref(service);
  }
};

// The service's text behind what the user can do about a vault out of reach.
Err out_of_reach(std::string_view what, GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return error_text(error);
  Err e = error_text(error);
  return fail(std::string(what) + " (abra o Quorvelle numa sessão gráfica ou rode scripts/run num terminal): " + e.msg);
}

// Errors of a bus on which no Secret Service runs or can be started.
bool no_service(const GError* error) {
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

Result<void> connect(Service& s, GCancellable* cancellable) {
  GError* error = nullptr;
  // The bus first, so that a session without one and a bus without the service read apart.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  if (!bus) return out_of_reach("sem sessão D-Bus", error);
  g_object_unref(bus);
  s.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
  if (!s.service) {
    if (no_service(error)) return out_of_reach("sem o serviço de chaveiro na sessão D-Bus", error);
    return error_text(error);
  }
  return {};
}

struct Attributes {
  GHashTable* table;
  explicit Attributes(std::string_view account)
      : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {
    g_hash_table_insert(table, g_strdup("service"), g_strndup(vault_service.data(), vault_service.size()));
    g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

struct Items {
  GList* list = nullptr;
  ~Items() { g_list_free_full(list, g_object_unref); }
};

Result<void> search(SecretService* service, std::string_view account, SecretSearchFlags flags, Items& found,
                    GCancellable* cancellable) {
  Attributes attributes(account);
  GError* error = nullptr;
  found.list = secret_service_search_sync(service, &schema, attributes.table, flags, cancellable, &error);
  if (error) return error_text(error);
  return {};
}

Err locked() { return fail("o chaveiro está bloqueado"); }

Result<std::optional<std::string>> system_read(std::string_view account) {
  std::lock_guard lock(service_mutex);
  Deadline deadline;
  Service s;
  TRY(connect(s, deadline.cancellable()));
  Items found;
  // Without "all", the service answers with one entry, an unlocked one when there is any.
  TRY(search(s.service, account, SECRET_SEARCH_LOAD_SECRETS, found, deadline.cancellable()));
  if (!found.list) return std::optional<std::string>();
  auto* item = static_cast<SecretItem*>(found.list->data);
  if (secret_item_get_locked(item)) return locked();
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return fail("o chaveiro não entregou o segredo");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  if (!is_text(secret)) return fail("o segredo guardado não é texto UTF-8");
  return std::optional<std::string>(std::move(secret));
}

Result<void> system_store(std::string_view account, std::string_view secret) {
  std::lock_guard lock(service_mutex);
  Deadline deadline;
  Service s;
  TRY(connect(s, deadline.cancellable()));
  GError* error = nullptr;
  // The default keyring is looked at first: asked to store into one that is missing or locked,
  // the service would create or unlock it through a prompt.
  SecretCollection* collection = secret_collection_for_alias_sync(
      s.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
  if (error) return error_text(error);
  if (!collection) return fail("não há chaveiro padrão");
  bool is_locked = secret_collection_get_locked(collection);
  std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
  g_object_unref(collection);
  if (is_locked) return locked();

  Attributes attributes(account);
  std::string label = "Quorvelle: " + std::string(account);
  SecretValue* value =
      secret_value_new(secret.empty() ? "" : secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  bool stored = secret_service_store_sync(s.service, &schema, attributes.table, path.c_str(), label.c_str(), value,
                                          deadline.cancellable(), &error);
  secret_value_unref(value);
  if (!stored) return error_text(error);
  return {};
}

Result<void> system_delete(std::string_view account) {
  std::lock_guard lock(service_mutex);
  Deadline deadline;
  Service s;
  TRY(connect(s, deadline.cancellable()));
  Items found;
  TRY(search(s.service, account, SECRET_SEARCH_ALL, found, deadline.cancellable()));
  for (GList* i = found.list; i; i = i->next)
    if (secret_item_get_locked(static_cast<SecretItem*>(i->data))) return locked();
  for (GList* i = found.list; i; i = i->next) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(i->data), deadline.cancellable(), &error))
      return error_text(error);
  }
  return {};
}

struct Prefix {
  std::mutex mutex;
  std::string text;
};
Prefix& prefix() {
  static Prefix p;
  return p;
}

// The account name as stored: the process's prefix, then the caller's name.
std::string stored_name(std::string_view account) {
  Prefix& p = prefix();
  std::lock_guard lock(p.mutex);
  return p.text + std::string(account);
}

}  // namespace

void vault_accounts_prefix(std::string_view text) {
  Prefix& p = prefix();
  std::lock_guard lock(p.mutex);
  p.text = text;
}

Result<std::optional<std::string>> vault_read(std::string_view name) {
  TRY(check_account(name));
  memory_before_each();
  const std::string account = stored_name(name);
  {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    if (m.in_use) {
      if (m.failure) return fail(*m.failure);
      auto it = m.entries.find(account);
      if (it == m.entries.end()) return std::optional<std::string>();
      return std::optional<std::string>(it->second);
    }
  }
  return system_read(account);
}

Result<void> vault_store(std::string_view name, std::string_view secret) {
  TRY(check_account(name));
  memory_before_each();
  const std::string account = stored_name(name);
  if (!is_text(secret)) return fail("o segredo não é texto UTF-8");
  {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    if (m.in_use) {
      if (m.failure) return fail(*m.failure);
      m.entries.insert_or_assign(std::string(account), std::string(secret));
      return {};
    }
  }
  return system_store(account, secret);
}

Result<void> vault_delete(std::string_view name) {
  TRY(check_account(name));
  memory_before_each();
  const std::string account = stored_name(name);
  {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    if (m.in_use) {
      if (m.failure) return fail(*m.failure);
      if (auto it = m.entries.find(account); it != m.entries.end()) m.entries.erase(it);
      return {};
    }
  }
  return system_delete(account);
}

void vault_use_memory() {
  Memory& m = memory();
  std::lock_guard lock(m.mutex);
  m.in_use = true;
  m.entries.clear();
  m.failure.reset();
  m.before_each = nullptr;
}

void vault_use_system() {
  Memory& m = memory();
  std::lock_guard lock(m.mutex);
  m.in_use = false;
  m.entries.clear();
  m.failure.reset();
  m.before_each = nullptr;
}

void vault_memory_before_each(std::function<void()> hook) {
  Memory& m = memory();
  std::lock_guard lock(m.mutex);
  m.before_each = std::move(hook);
}

void vault_memory_fail_with(std::optional<std::string> message) {
  Memory& m = memory();
  std::lock_guard lock(m.mutex);
  m.failure = std::move(message);
}

}  // namespace platform
