-- 0018: documentos (fase 8). Propostas, contratos e recibos numerados por escopo e tipo; valores em centavos.
CREATE TABLE documents (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('proposta', 'contrato', 'recibo')),
  number INTEGER NOT NULL,
  title TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'rascunho' CHECK (status IN ('rascunho', 'enviada', 'aceita', 'recusada', 'assinado', 'emitido', 'cancelado')),
  company_id INTEGER REFERENCES companies(id) ON DELETE SET NULL,
  contact_id INTEGER REFERENCES contacts(id) ON DELETE SET NULL,
  opportunity_id INTEGER REFERENCES opportunities(id) ON DELETE SET NULL,
  client_name TEXT NOT NULL DEFAULT '', -- fica impresso mesmo se a empresa sair do CRM
  client_doc TEXT NOT NULL DEFAULT '',
  items TEXT NOT NULL DEFAULT '[]', -- JSON
  body TEXT NOT NULL DEFAULT '', -- campos como {{cliente.nome}} se preenchem na folha
  valid_days INTEGER NOT NULL DEFAULT 15 CHECK (valid_days BETWEEN 0 AND 365),
  payment TEXT NOT NULL DEFAULT '',
  account TEXT NOT NULL DEFAULT '',
  version INTEGER NOT NULL DEFAULT 1,
  issued_at TEXT NOT NULL, -- AAAA-MM-DD
  sent_at TEXT,
  closed_at TEXT,
  receipt_of INTEGER REFERENCES installments(id) ON DELETE SET NULL, -- recibo: a parcela que ele comprova
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX documents_scope ON documents (scope, kind, number);
CREATE UNIQUE INDEX documents_number ON documents (scope, kind, number);

CREATE TABLE installments (
  id INTEGER PRIMARY KEY,
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  n INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  due TEXT NOT NULL, -- AAAA-MM-DD
  amount INTEGER NOT NULL CHECK (amount > 0),
  finance_tx INTEGER REFERENCES transactions(id) ON DELETE SET NULL -- a receber criado no aceite ou na assinatura
);
CREATE INDEX installments_document ON installments (document_id, n);

CREATE TABLE document_versions (
  id INTEGER PRIMARY KEY,
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  snapshot TEXT NOT NULL, -- JSON do que o cliente viu
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX document_versions_doc ON document_versions (document_id, version);

-- Marca de cada escopo para a folha: nome, CNPJ/CPF, contato, cor, rodapé.
CREATE TABLE doc_brands (
  scope TEXT PRIMARY KEY,
  data TEXT NOT NULL -- JSON
);
