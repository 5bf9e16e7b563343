-- 0028: cobrança sem esquecer (fase 12). O app nunca envia sozinho: registra cada cobrança que a pessoa fez.
CREATE TABLE charge_events (
  id INTEGER PRIMARY KEY,
  tx_id INTEGER NOT NULL REFERENCES transactions(id) ON DELETE CASCADE,
  tone TEXT NOT NULL CHECK (tone IN ('lembrete', 'venceu', 'segunda')),
  channel TEXT NOT NULL CHECK (channel IN ('whatsapp', 'email', 'copiado', 'manual')),
  message TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL, -- AAAA-MM-DD, o dia da cobrança
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX charge_events_tx ON charge_events (tx_id, at);
