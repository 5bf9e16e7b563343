#include "index.h"

#include "common/sql.h"

Result<void> index_clear(sqlite3* conn) {
  return sql_exec(conn, "DELETE FROM chunks_fts; DELETE FROM note_links; DELETE FROM chunks; DELETE FROM notes;");
}
