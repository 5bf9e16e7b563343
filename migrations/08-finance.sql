-- 0008: finanças (fase 4D). Valores em centavos; o sinal vem de kind.
CREATE TABLE transactions (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL, -- 'personal' ou 'org:<id>'
  kind TEXT NOT NULL CHECK (kind IN ('in', 'out')),
  description TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT '',
  account TEXT NOT NULL DEFAULT '',
  amount INTEGER NOT NULL CHECK (amount > 0),
  due TEXT NOT NULL, -- AAAA-MM-DD
  paid_at TEXT, -- AAAA-MM-DD; NULL = previsto
  notes TEXT NOT NULL DEFAULT '',
  import_key TEXT, -- linha do extrato que criou ou quitou o lançamento
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX transactions_scope_due ON transactions (scope, due);
-- Uma linha do extrato cria ou quita no máximo um lançamento por escopo.
CREATE UNIQUE INDEX transactions_import ON transactions (scope, import_key) WHERE import_key IS NOT NULL;
