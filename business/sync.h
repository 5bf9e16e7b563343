#pragma once
// Two-computer sync.
#include "business/sync/pass.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"

// `sync_status`: two-computer sync as the page sees it; off until a pairing can exist.
// Fails only when the database lock cannot be taken.
Result<OJson> sync_status(AppDb& db);
