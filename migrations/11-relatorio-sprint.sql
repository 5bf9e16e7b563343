-- 0011: relatório da sprint.
ALTER TABLE sprints ADD COLUMN report TEXT NOT NULL DEFAULT ''; -- JSON gravado no fechamento
ALTER TABLE sprints ADD COLUMN outcome TEXT CHECK (outcome IN ('hit', 'partial', 'miss'));
