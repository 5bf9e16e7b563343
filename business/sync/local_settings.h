#pragma once
// The settings that stay with this computer whenever data from elsewhere replaces or joins its
// database: a restore from a cloud backup, a sync pass taking the other computer's version, the
// three-way merge. The rule and the read and put-back around a swap belong to the settings store
// (lib/settings.h: setting_is_local, settings_local_read, settings_local_restore), which the core's
// own restore uses too; this adds the step that gives a database built from the other computer's
// data this computer's local settings and notes index.
#include <sqlite3.h>

#include <array>
#include <string_view>

#include "common/result.h"
#include "lib/settings.h"

// The notes index, which indexes this computer's notes folder; each table after those its rows
// refer to.
inline constexpr std::array<std::string_view, 5> notes_index_tables = {"notes", "note_links", "chunks", "chunk_vectors",
                                                                       "chunks_fts"};

// On a connection whose `main` is the database being built and which has this computer's database
// attached as `l`: every local setting of `main` is replaced by those of `l` (whole rows,
// `updated_at` included), and each notes-index table that `main` has is replaced by `l`'s copy
// (the full-text entries keep their rowids). Settings that are not local keep `main`'s values.
// Opens no transaction: the caller begins one, calls this, and commits or rolls back. Stops at the
// first failing statement with the database's text (a notes-index table that `main` has and `l`
// lacks is one).
Result<void> settings_merge(sqlite3* conn);
