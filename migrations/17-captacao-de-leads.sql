-- 0017: prospecção (fase 7A: lista com nota ICP como tela principal, triagem um por um
-- é um modo dela, campanhas segmento × cidade numa aba, assistente de contexto preenche o perfil).
-- Fluxo: segmento e cidade → lista → nota ICP → enriquecimento opcional → CRM.
-- A nota é sempre a soma dos sinais ligados; os critérios ficam no lead para a tela mostrar o porquê.
-- Contato de empresa é dado pessoal: todo lead guarda a base legal e pode ser apagado.
CREATE TABLE prospect_profiles (
  scope TEXT PRIMARY KEY,
  offer TEXT NOT NULL DEFAULT '',
  segments TEXT NOT NULL DEFAULT '[]', -- JSON
  cities TEXT NOT NULL DEFAULT '[]', -- JSON
  signals TEXT NOT NULL DEFAULT '[]', -- JSON
  sources TEXT NOT NULL DEFAULT '[]', -- JSON
  approach TEXT NOT NULL DEFAULT '{}', -- JSON
  step INTEGER NOT NULL DEFAULT 1, -- 6 = assistente concluído
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

CREATE TABLE prospect_campaigns (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  segment TEXT NOT NULL,
  city TEXT NOT NULL,
  searched_at TEXT, -- última busca na web; dá o ritmo das buscas
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (scope, segment, city)
);

CREATE TABLE leads (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  campaign_id INTEGER REFERENCES prospect_campaigns(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  district TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  site TEXT NOT NULL DEFAULT '',
  instagram TEXT NOT NULL DEFAULT '',
  rating REAL, -- NULL = sem dado
  reviews INTEGER,
  employees INTEGER,
  source TEXT NOT NULL CHECK (source IN ('csv', 'manual', 'gmaps', 'apify')),
  source_ref TEXT NOT NULL DEFAULT '',
  match_key TEXT NOT NULL, -- dígitos do telefone, ou nome e cidade normalizados
  score INTEGER NOT NULL DEFAULT 0 CHECK (score BETWEEN 0 AND 100),
  criteria TEXT NOT NULL DEFAULT '[]', -- JSON: por que o lead tem essa nota
  status TEXT NOT NULL DEFAULT 'new' CHECK (status IN ('new', 'skipped', 'dropped', 'crm')),
  dup_of INTEGER REFERENCES leads(id) ON DELETE SET NULL,
  company_id INTEGER REFERENCES companies(id) ON DELETE SET NULL,
  legal_basis TEXT NOT NULL DEFAULT 'legítimo interesse (dado público de empresa, para oferta B2B)',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  decided_at TEXT -- NULL enquanto status = 'new'
);
CREATE INDEX leads_scope ON leads (scope, status, score DESC);
CREATE INDEX leads_match ON leads (scope, match_key);
CREATE INDEX leads_campaign ON leads (campaign_id);
