#pragma once
// Organizations, the scope texts that tie records to them, and the first-start workspace seed.
//
// Every business record belongs to a scope: `personal`, or `org:` followed by an organization id.
// An id is made once from the organization's name (org_slug, plus "-2", "-3", … when taken) and
// never changes; renaming changes only the name. Archiving only marks the organization: its scope
// and records stay valid. No command deletes an organization.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/text.h"
#include "db.h"
#include "lib/core.h"

// True for `personal` and for `org:` followed by one or more ASCII letters (either case), digits
// or hyphens. By form only: the organization is not looked up, and an archived one passes.
// Writers of scoped records refuse false with "escopo inválido" before any write.
bool scope_key_check(std::string_view scope);

// The base id for a name: fully lower-cased; the accented Latin vowels, ç and ñ of Portuguese and
// its neighbours folded to their ASCII letter; ASCII letters and digits kept; every other
// character a separator that adds one "-" between kept characters. "org" when nothing is kept.
// No Unicode normalisation: a letter written with a combining accent is a letter plus a separator.
std::string org_slug(std::string_view name);

// The same walk without the fallback: empty when nothing is kept. Campaign slugs are made by it.
std::string slug_fold(std::string_view text);



// One element of `orgs_list`.
struct OrgSummary {
  std::string id;
  std::string name;
  bool archived = false;
  int64_t projects = 0;  // projects in the scope `org:<id>`, whatever their status
};
void to_json(OJson& j, const OrgSummary& o);

// `org_save`: without an id, creates an organization named `name` (trimmed) under a new id and
// writes `org.create`; with one, renames it and writes `org.rename`. Gives the id. A blank name
// fails with "dê um nome à organização" before the lock; an id that names no organization fails
// with "organização não encontrada" and writes nothing. When the audit entry fails the change
// stays and the failure is the answer.
Result<std::string> org_save(AppDb& db, const std::optional<std::string>& id, const std::string& name);

// `org_archive`: archives (again: the time moves to now) or unarchives an organization and writes
// `org.archive` or `org.unarchive`. An id that names no organization fails with "organização não
// encontrada" and writes nothing.
Result<void> org_archive(AppDb& db, const std::string& id, bool archived);

// `orgs_list`: active organizations first, then archived ones, each group by name without regard
// to ASCII letter case. Rows that cannot be read are left out; a failed step ends the list.
Result<std::vector<OrgSummary>> orgs_list(AppDb& db);

// `workspace_seed`: once per database, creates the given organizations (an existing id keeps its
// name and state) and their projects, each with the three default board columns, stores
// `seed.done` and writes `workspace.seed` with the number of organizations given, all in one
// transaction. Gives true when it ran now, false when `seed.done` was already stored. Any failure
// undoes every write and leaves the seed to be tried again.
Result<bool> workspace_seed(AppDb& db, const std::vector<SeedOrg>& orgs);
