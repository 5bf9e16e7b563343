-- 0019: cronograma (fase 8.5).
CREATE TABLE task_plan (
  task_id INTEGER PRIMARY KEY REFERENCES tasks(id) ON DELETE CASCADE,
  start_day TEXT -- AAAA-MM-DD
);

CREATE TABLE task_deps (
  task_id INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE, -- a que espera
  depends_on INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE, -- a que termina antes
  PRIMARY KEY (task_id, depends_on),
  CHECK (task_id <> depends_on)
);
CREATE INDEX task_deps_on ON task_deps (depends_on);
