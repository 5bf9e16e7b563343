-- 0022: Social Media (fase 9).
CREATE TABLE social_posts (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  title TEXT NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  hashtags TEXT NOT NULL DEFAULT '',
  networks TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL DEFAULT 'ideia' CHECK (status IN ('ideia', 'rascunho', 'aprovacao', 'agendado', 'publicado')),
  scheduled_at TEXT, -- hora local AAAA-MM-DDTHH:MM; NULL = ainda sem data
  published_at TEXT,
  media TEXT NOT NULL DEFAULT '[]',
  approval_note TEXT NOT NULL DEFAULT '',
  metrics TEXT NOT NULL DEFAULT '{}', -- anotadas à mão depois de publicar
  ord REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX social_posts_scope ON social_posts (scope, status);
CREATE INDEX social_posts_when ON social_posts (scheduled_at);
