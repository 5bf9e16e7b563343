#pragma once
// The notes index: the tables that mirror the notes folder for search (notes, chunks, their
// full-text table and the links between notes). Everything in them can be rebuilt from the folder.
#include <sqlite3.h>

#include "common/result.h"

// Empties the whole notes index in one batch: the full-text rows, the links, the chunks and the
// notes. Touches neither the notes folder nor any setting. Requires db_lock held by the caller;
// opens no transaction of its own. Fails with the database's message.
Result<void> index_clear(sqlite3* conn);
