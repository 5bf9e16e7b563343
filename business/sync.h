#pragma once
// Two-computer sync.
#include "business/sync/pair.h"
#include "business/sync/pass.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"

// `sync_status`: two-computer sync as the page sees it: the computers of the set and who holds the
// turn, a version waiting or arriving, the last pass and the conflicts. Only reads; fails only when
// the database lock cannot be taken.
Result<OJson> sync_status(AppDb& db);
