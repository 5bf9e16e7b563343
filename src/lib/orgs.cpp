/*
 * Turns organization names into scope-safe ids and keeps organizations in SQLite: create, rename,
 * archive, list and a first-start seed. Names pass through lower-casing and accent folding to
 * become slugs, and `org:` plus the slug is the scope text that project rows carry. The saving,
 * archiving and listing calls hold the database lock for their whole body, with the audit entry
 * written after the change. The seed takes the lock itself because it also opens and closes its
 * own transaction.
 */
#include "lib/orgs.h"

#include "common/text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <string_view>
#include <utility>

#include "common/sql.h"
#include "lib/settings.h"
#include "tasks.h"

namespace {

bool ascii_alnum(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Accented small letters and the ASCII letter each one folds to.
constexpr std::pair<std::u32string_view, char> accent_folds[] = {
    {U"àáâãä", 'a'}, {U"ç", 'c'}, {U"èéêë", 'e'}, {U"ìíîï", 'i'}, {U"ñ", 'n'}, {U"òóôõö", 'o'}, {U"ùúûü", 'u'},
};

// The ASCII letter `c` folds to, or 0 when it does not fold.
char fold_accent(UChar32 c) {
  // The table holds small letters only, so the text must be lower-cased first. Negative values,
  // which mark ill-formed UTF-8, are kept out of the cast.
  for (auto [letters, ascii] : accent_folds)
    if (c >= 0 && letters.find(static_cast<char32_t>(c)) != std::u32string_view::npos) return ascii;
  return 0;
}


// Runs every write of the seed; the caller owns the transaction around it.
Result<void> seed_write(sqlite3* conn, const std::vector<SeedOrg>& orgs) {
  // Two seed ids that fold to one slug share a row: with "São Paulo" and "sao-paulo" the first
  // name stays and both project lists land in `org:sao-paulo`.
  Stmt org(conn, "INSERT OR IGNORE INTO organizations (id, name) VALUES (?1, ?2)");
  Stmt project(conn, "INSERT INTO projects (scope, name) VALUES (?1, ?2)");
  for (Stmt* s : {&org, &project})
    if (!s->ok()) return fail(s->error());
  for (const SeedOrg& o : orgs) {
    std::string id = org_slug(o.id);
    TRY(org.reset().bind(1, id).bind(2, trim_unicode_space(o.name)).run());
    for (const std::string& name : o.projects) {
      TRY(project.reset().bind(1, "org:" + id).bind(2, trim_unicode_space(name)).run());
      // The row id must be taken before another insert on this connection replaces it.
      TRY(default_columns_insert(conn, sqlite3_last_insert_rowid(conn)));
    }
  }
  TRY(setting_put(conn, "seed.done", true));
  return audit_write(conn, "workspace.seed", Json{{"orgs", orgs.size()}});
}

}  // namespace

bool scope_key_check(std::string_view scope) {
  if (scope == "personal") return true;
  // Five is the four bytes of `org:` plus at least one more, so `org:` alone is refused and
  // `org:a` passes.
  if (scope.size() < 5 || scope.substr(0, 4) != "org:") return false;
  for (char c : scope.substr(4))
    if (!ascii_alnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

std::string org_slug(std::string_view name) {
  std::string out = slug_fold(name);
  return out.empty() ? "org" : out;
}

std::string slug_fold(std::string_view text) {
  std::string lower = lower_full(text);
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(lower.data());
  const auto len = static_cast<int32_t>(lower.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(s, i, len, c);  // an ill-formed sequence reads as a negative value: a separator
    // "Café & Cia." becomes "cafe-cia": the space adds a hyphen, "&" and the next space add none
    // because one is already last, and the hyphen from the final dot is trimmed below.
    if (ascii_alnum(c))
      out += static_cast<char>(c);
    else if (char folded = fold_accent(c))
      out += folded;
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

void to_json(OJson& j, const OrgSummary& o) {
  j = OJson::object();
  j["id"] = o.id;
  j["name"] = o.name;
  j["archived"] = o.archived;
  j["projects"] = o.projects;
}

Result<std::string> org_save(AppDb& db, const std::optional<std::string>& id, const std::string& name) {
  std::string trimmed = trim_unicode_space(name);
  if (trimmed.empty()) return fail("dê um nome à organização");
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::string> {
    if (id) {
      Stmt rename(conn, "UPDATE organizations SET name = ?1 WHERE id = ?2");
      TRY(rename.bind(1, trimmed).bind(2, *id).run());
      // SQLite counts matched rows, so saving an unchanged name still succeeds. The count must be
      // read before the audit insert overwrites it.
      if (sqlite3_changes(conn) == 0) return fail("organização não encontrada");
      TRY(audit_write(conn, "org.rename", Json{{"id", *id}, {"name", trimmed}}));
      return *id;
    }

    const std::string base = org_slug(trimmed);
    // With "acme" and "acme-2" present, a new "Acme" gets "acme-3". Archived organizations keep
    // their rows, so their ids count as taken.
    std::string candidate = base;
    {
      // A failed look-up ends the search; the insert then answers for itself.
      Stmt taken(conn, "SELECT 1 FROM organizations WHERE id = ?1");
      for (int64_t n = 2; taken.ok() && taken.reset().bind(1, candidate).step(); ++n)
        candidate = base + "-" + std::to_string(n);
    }
    Stmt insert(conn, "INSERT INTO organizations (id, name) VALUES (?1, ?2)");
    TRY(insert.bind(1, candidate).bind(2, trimmed).run());
    TRY(audit_write(conn, "org.create", Json{{"id", candidate}, {"name", trimmed}}));
    return candidate;
  });
}

Result<void> org_archive(AppDb& db, const std::string& id, bool archived) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt update(conn, archived
                          ? "UPDATE organizations SET archived_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1"
                          : "UPDATE organizations SET archived_at = NULL WHERE id = ?1");
    TRY(update.bind(1, id).run());
    if (sqlite3_changes(conn) == 0) return fail("organização não encontrada");
    return audit_write(conn, archived ? "org.archive" : "org.unarchive", Json{{"id", id}});
  });
}

Result<std::vector<OrgSummary>> orgs_list(AppDb& db) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::vector<OrgSummary>> {
    // `IS NOT NULL` gives 0 or 1, which is why active rows sort first.
    Stmt s(conn,
           "SELECT o.id, o.name, o.archived_at IS NOT NULL,\n"
           "(SELECT count(*) FROM projects p WHERE p.scope = 'org:' || o.id)\n"
           "FROM organizations o ORDER BY o.archived_at IS NOT NULL, o.name COLLATE NOCASE");
    if (!s.ok()) return fail(s.error());
    std::vector<OrgSummary> out;
    while (s.step()) {
      if (s.is_null(0) || s.is_null(1)) continue;
      out.push_back(OrgSummary{s.text(0), s.text(1), s.int64(2) != 0, s.int64(3)});
    }
    return out;
  });
}

Result<bool> workspace_seed(AppDb& db, const std::vector<SeedOrg>& orgs) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // The mark is read inside the write transaction: another process starting at the same moment
  // may have seeded while this one waited for the database.
  TRY(sql_begin(conn));
  auto done = setting_get(conn, "seed.done");
  // Presence decides, not the value: a stored `false` also stops the seed.
  if (!done || *done) {
    (void)sql_exec(conn, "ROLLBACK");
    if (!done) return std::move(done).take_error();
    return false;
  }
  auto written = seed_write(conn, orgs);
  if (written) {
    // A failed commit becomes the result, so it takes the same rollback path as a failed write.
    if (auto commit = sql_exec(conn, "COMMIT"); !commit) written = std::move(commit);
  }
  if (!written) {
    // SQLite ends the transaction by itself on some errors, and a rollback is sent only while one
    // is still open.
    if (!sqlite3_get_autocommit(conn)) (void)sql_exec(conn, "ROLLBACK");
    return std::move(written).take_error();
  }
  return true;
}
