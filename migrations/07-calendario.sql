-- 0007: calendário (fase 4C).
ALTER TABLE tasks ADD COLUMN sched_start TEXT; -- hora local AAAA-MM-DDTHH:MM
ALTER TABLE tasks ADD COLUMN sched_min INTEGER;
ALTER TABLE tasks ADD COLUMN milestone INTEGER NOT NULL DEFAULT 0;
CREATE INDEX tasks_sched ON tasks (sched_start) WHERE sched_start IS NOT NULL;
