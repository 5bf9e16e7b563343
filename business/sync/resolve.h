#pragma once
// Reviewing the conflicts the merges left: the page's view of one conflict, switching a conflict
// to the other side by writing that side's row into the live database, and closing the review.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "business/sync/state.h"
#include "business/sync/value.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

struct ConflictView {
  uint64_t index = 0;
  std::string table;
  std::string what;                              // the table's label
  std::string title;                             // a short text naming the item, or empty
  std::vector<std::array<std::string, 3>> diff;  // column, this computer's value, the other's
  bool local_deleted = false;
  bool remote_deleted = false;
  std::string chosen;
};

// The view of the conflict at `index` of the list. Never fails.
ConflictView conflict_view_make(uint64_t index, const Conflict& c);
// {index, table, what, title, diff, localDeleted, remoteDeleted, chosen}, in that order.
OJson conflict_view_json(const ConflictView& v);

// How a stored value is shown: null as "vazio", a text cut to 140 characters, anything else as
// its compact JSON.
std::string conflict_value_text(const Json& v);

// A stored value back as an SQL value, the reverse of sql_value_json.
SqlValue sql_value_from_json(const Json& v);

// `sync_resolve`: the conflict at `index` takes the chosen side in the live data. Choosing the
// side already in force changes nothing.
Result<void> sync_resolve(AppDb& db, uint64_t index, bool take_local);

// `sync_conflicts_done`: empties the list of conflicts; the rest of the record stays.
Result<void> sync_conflicts_done(AppDb& db);
