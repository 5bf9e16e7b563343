-- 0006: métodos de organização (fase 4B).
ALTER TABLE projects ADD COLUMN methods TEXT NOT NULL DEFAULT '["kanban","lista"]';
ALTER TABLE projects ADD COLUMN preset TEXT;
ALTER TABLE projects ADD COLUMN focus_rule TEXT NOT NULL DEFAULT 'mit3'; -- mit3, 135 ou ivy
ALTER TABLE projects ADD COLUMN review_day INTEGER; -- 0 domingo a 6 sábado; NULL = sem revisão semanal
ALTER TABLE projects ADD COLUMN review_at TEXT; -- AAAA-MM-DD

ALTER TABLE tasks ADD COLUMN quadrant INTEGER CHECK (quadrant BETWEEN 1 AND 4);
ALTER TABLE tasks ADD COLUMN focus_day TEXT; -- AAAA-MM-DD
ALTER TABLE tasks ADD COLUMN focus_slot INTEGER;
ALTER TABLE tasks ADD COLUMN spent_min INTEGER NOT NULL DEFAULT 0;
CREATE INDEX tasks_focus ON tasks (project_id, focus_day) WHERE focus_day IS NOT NULL;
