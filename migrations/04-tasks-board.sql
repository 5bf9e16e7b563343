-- 0004: tarefas e quadro Kanban personalizável (fase 4A).
ALTER TABLE projects ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE projects ADD COLUMN archived_at TEXT;

CREATE TABLE board_columns (
  id INTEGER PRIMARY KEY,
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color TEXT,
  ord REAL NOT NULL, -- real para encaixar uma coluna entre duas sem renumerar
  wip INTEGER, -- NULL = sem limite
  done INTEGER NOT NULL DEFAULT 0 -- 1 = tarefas aqui contam como feitas
);
CREATE INDEX board_columns_project ON board_columns (project_id, ord);

CREATE TABLE tasks (
  id INTEGER PRIMARY KEY,
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  column_id INTEGER REFERENCES board_columns(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  priority INTEGER NOT NULL DEFAULT 0 CHECK (priority BETWEEN 0 AND 4),
  due TEXT, -- AAAA-MM-DD
  estimate_min INTEGER,
  labels TEXT NOT NULL DEFAULT '[]', -- JSON
  checklist TEXT NOT NULL DEFAULT '[]', -- JSON
  note_path TEXT,
  ord REAL NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  done_at TEXT
);
CREATE INDEX tasks_project ON tasks (project_id, column_id, ord);
CREATE INDEX tasks_due ON tasks (due) WHERE due IS NOT NULL;

-- Projetos que já existem ganham o quadro padrão (a cor vem no script seguinte).
WITH defaults (name, ord, wip, done) AS (
  VALUES ('A fazer', 1.0, NULL, 0), ('Fazendo', 2.0, 3, 0), ('Feito', 3.0, NULL, 1)
)
INSERT INTO board_columns (project_id, name, ord, wip, done)
SELECT p.id, d.name, d.ord, d.wip, d.done
FROM projects p CROSS JOIN defaults d
ORDER BY p.id, d.ord;
