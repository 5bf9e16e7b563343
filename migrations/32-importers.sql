-- 0033: importadores (fase 12, item 19).
CREATE TABLE import_batches (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  source TEXT NOT NULL CHECK (source IN ('notion', 'trello', 'financas', 'contatos')),
  file TEXT NOT NULL,
  summary TEXT NOT NULL,
  skipped TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  undone_at TEXT
);

-- Sem chave declarada: o rowid guarda a ordem em que a importação gravou, e o desfazer anda dele para trás.
CREATE TABLE import_items (
  batch_id INTEGER NOT NULL REFERENCES import_batches(id) ON DELETE CASCADE,
  tbl TEXT NOT NULL CHECK (tbl IN ('projects', 'tasks', 'companies', 'contacts', 'transactions')),
  row_id INTEGER NOT NULL,
  prev TEXT -- JSON dos valores de antes; NULL = a importação criou a linha
);
CREATE INDEX import_items_batch ON import_items (batch_id);
