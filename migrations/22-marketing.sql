-- 0023: Marketing Analytics (fase 10).
CREATE TABLE mkt_campaigns (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  name TEXT NOT NULL,
  slug TEXT NOT NULL, -- utm_campaign; fixo desde a criação, para os links publicados não quebrarem
  channel TEXT NOT NULL,
  paid INTEGER NOT NULL DEFAULT 1 CHECK (paid IN (0, 1)),
  notes TEXT NOT NULL DEFAULT '',
  archived INTEGER NOT NULL DEFAULT 0 CHECK (archived IN (0, 1)),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE UNIQUE INDEX mkt_campaigns_slug ON mkt_campaigns (scope, slug);

CREATE TABLE mkt_spend (
  id INTEGER PRIMARY KEY,
  campaign_id INTEGER NOT NULL REFERENCES mkt_campaigns(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  amount INTEGER NOT NULL CHECK (amount > 0), -- centavos
  note TEXT NOT NULL DEFAULT '',
  finance_tx INTEGER REFERENCES transactions(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mkt_spend_campaign ON mkt_spend (campaign_id, day);

CREATE TABLE mkt_links (
  id INTEGER PRIMARY KEY,
  campaign_id INTEGER NOT NULL REFERENCES mkt_campaigns(id) ON DELETE CASCADE,
  destination TEXT NOT NULL,
  placement TEXT NOT NULL,
  content TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mkt_links_campaign ON mkt_links (campaign_id);

CREATE TABLE mkt_touches (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  channel TEXT NOT NULL,
  campaign_id INTEGER REFERENCES mkt_campaigns(id) ON DELETE SET NULL,
  link_id INTEGER REFERENCES mkt_links(id) ON DELETE SET NULL,
  at TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mkt_touches_company ON mkt_touches (company_id, at);
