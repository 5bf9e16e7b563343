-- 0035: importador do Google Keep (fase 12).
-- Entram a fonte 'keep' e os itens 'notes'. CHECK não se altera: as duas tabelas são refeitas com os dados.
CREATE TABLE import_batches_old AS SELECT id, scope, source, file, summary, skipped, at, undone_at FROM import_batches;
CREATE TABLE import_items_old AS SELECT rowid AS rid, batch_id, tbl, row_id, prev FROM import_items;

-- Filha antes da mãe, para o cascade não apagar nada.
DROP INDEX import_items_batch;
DROP TABLE import_items;
DROP TABLE import_batches;

CREATE TABLE import_batches (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  source TEXT NOT NULL CHECK (source IN ('notion', 'trello', 'keep', 'financas', 'contatos')),
  file TEXT NOT NULL,
  summary TEXT NOT NULL,
  skipped TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  undone_at TEXT
);

-- Sem chave declarada: o rowid guarda a ordem em que a importação gravou, e o desfazer anda dele para trás.
CREATE TABLE import_items (
  batch_id INTEGER NOT NULL REFERENCES import_batches(id) ON DELETE CASCADE,
  tbl TEXT NOT NULL CHECK (tbl IN ('projects', 'tasks', 'companies', 'contacts', 'transactions', 'notes')),
  row_id INTEGER NOT NULL, -- 0 para um arquivo de nota
  prev TEXT -- JSON dos valores de antes; NULL = a importação criou a linha
);
CREATE INDEX import_items_batch ON import_items (batch_id);

INSERT INTO import_batches (id, scope, source, file, summary, skipped, at, undone_at)
  SELECT id, scope, source, file, summary, skipped, at, undone_at FROM import_batches_old;
-- O rowid volta igual, na mesma ordem: o desfazer depende dela.
INSERT INTO import_items (rowid, batch_id, tbl, row_id, prev)
  SELECT rid, batch_id, tbl, row_id, prev FROM import_items_old ORDER BY rid;

DROP TABLE import_items_old;
DROP TABLE import_batches_old;
