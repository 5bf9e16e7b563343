-- 0013: fase 4B-2c. Shape Up (ciclos com uma aposta e frentes no morro).
CREATE TABLE cycles (
  id INTEGER PRIMARY KEY,
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  bet TEXT NOT NULL DEFAULT '',
  appetite_weeks INTEGER NOT NULL DEFAULT 6,
  start_day TEXT NOT NULL, -- AAAA-MM-DD
  closed_at TEXT -- AAAA-MM-DD; NULL = aberto
);
CREATE INDEX cycles_project ON cycles (project_id, start_day);

CREATE TABLE scopes (
  id INTEGER PRIMARY KEY,
  cycle_id INTEGER NOT NULL REFERENCES cycles(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  hill INTEGER NOT NULL DEFAULT 0 CHECK (hill BETWEEN 0 AND 100), -- 0 a 50 subindo, 50 a 100 descendo
  hill_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d', 'now')),
  ord REAL NOT NULL
);

ALTER TABLE tasks ADD COLUMN scope_id INTEGER REFERENCES scopes(id) ON DELETE SET NULL;
ALTER TABLE tasks ADD COLUMN prio TEXT; -- JSON com RICE, ICE e MoSCoW

ALTER TABLE projects ADD COLUMN para_kind TEXT NOT NULL DEFAULT 'project' CHECK (para_kind IN ('project', 'area', 'resource'));
ALTER TABLE projects ADD COLUMN brain_path TEXT; -- pasta da base de conhecimento, relativa

CREATE TABLE user_templates (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  about TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL, -- JSON
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
