-- 0009: GTD (fase 4B-2a).
ALTER TABLE tasks ADD COLUMN gtd_list TEXT CHECK (gtd_list IN ('inbox', 'next', 'waiting', 'someday'));
ALTER TABLE tasks ADD COLUMN context TEXT; -- computador, telefone, rua, casa ou outro
ALTER TABLE tasks ADD COLUMN energy INTEGER CHECK (energy BETWEEN 1 AND 3);
ALTER TABLE tasks ADD COLUMN waiting_for TEXT;
ALTER TABLE tasks ADD COLUMN waiting_since TEXT; -- AAAA-MM-DD
CREATE INDEX tasks_gtd ON tasks (project_id, gtd_list) WHERE gtd_list IS NOT NULL;
