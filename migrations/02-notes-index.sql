-- 0002: índice do segundo cérebro (fase 3). O vault continua sendo a fonte da verdade; isto é só índice
-- e pode ser apagado e refeito a qualquer momento.
CREATE TABLE notes (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  mtime INTEGER NOT NULL,
  size INTEGER NOT NULL,
  indexed_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

-- Trechos da nota, cortados por título e por tamanho.
CREATE TABLE chunks (
  id INTEGER PRIMARY KEY,
  note_id INTEGER NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  ord INTEGER NOT NULL,
  heading TEXT,
  text TEXT NOT NULL
);
CREATE INDEX chunks_note ON chunks (note_id);

-- O rowid de cada linha é o id do trecho; as linhas são apagadas à mão antes dos trechos.
CREATE VIRTUAL TABLE chunks_fts USING fts5(title, heading, text, tokenize = 'unicode61 remove_diacritics 2');

CREATE TABLE note_links (
  note_id INTEGER NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  target TEXT NOT NULL
);
CREATE INDEX note_links_target ON note_links (target);
