-- 0032: modelos de negócio prontos (fase 12).
CREATE TABLE biz_models (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  area TEXT NOT NULL,
  name TEXT NOT NULL,
  origin TEXT NOT NULL DEFAULT 'zero' CHECK (origin IN ('copia', 'projeto', 'zero', 'arquivo')),
  data TEXT NOT NULL, -- JSON compacto do pacote; valores em dinheiro não entram, o preço sai na hora de aplicar
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX biz_models_scope ON biz_models (scope, name);

-- Cada aplicação de um modelo; guarda o pacote aplicado para comparar o planejado com o trabalhado.
CREATE TABLE biz_model_uses (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  model_key TEXT NOT NULL, -- p:<pacote pronto> ou u:<id do modelo da pessoa>
  model_name TEXT NOT NULL,
  data TEXT NOT NULL,
  project_id INTEGER REFERENCES projects(id) ON DELETE SET NULL,
  proposal_id INTEGER REFERENCES documents(id) ON DELETE SET NULL,
  contract_id INTEGER REFERENCES documents(id) ON DELETE SET NULL,
  company_id INTEGER REFERENCES companies(id) ON DELETE SET NULL,
  planned_min INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX biz_model_uses_key ON biz_model_uses (scope, model_key);
CREATE INDEX biz_model_uses_project ON biz_model_uses (project_id);
