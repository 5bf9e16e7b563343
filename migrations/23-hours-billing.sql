-- 0024: horas e faturamento (fase 12). Valor por hora em centavos.
CREATE TABLE time_entries (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  company_id INTEGER REFERENCES companies(id) ON DELETE SET NULL,
  project_id INTEGER REFERENCES projects(id) ON DELETE SET NULL,
  task_id INTEGER REFERENCES tasks(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  day TEXT NOT NULL, -- AAAA-MM-DD
  start TEXT, -- HH:MM; NULL = só a duração
  minutes INTEGER NOT NULL DEFAULT 0 CHECK (minutes >= 0 AND minutes <= 1440), -- 0 enquanto o cronômetro roda
  running_since TEXT, -- hora local AAAA-MM-DDTHH:MM:SS, só enquanto roda
  billable INTEGER NOT NULL DEFAULT 1 CHECK (billable IN (0, 1)),
  rate INTEGER NOT NULL DEFAULT 0 CHECK (rate >= 0), -- o valor da época fica no lançamento
  source TEXT NOT NULL DEFAULT 'manual' CHECK (source IN ('timer', 'manual')),
  document_id INTEGER REFERENCES documents(id) ON DELETE SET NULL, -- apagar o documento devolve as horas a faturar
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX time_entries_day ON time_entries (scope, day);
CREATE INDEX time_entries_doc ON time_entries (document_id);
-- Um só cronômetro rodando no banco inteiro, em qualquer escopo.
CREATE UNIQUE INDEX time_entries_one_running ON time_entries ((1)) WHERE running_since IS NOT NULL;

CREATE TABLE company_rates (
  company_id INTEGER PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  rate INTEGER NOT NULL CHECK (rate >= 0)
);

-- O valor do projeto vale mais que o do cliente.
CREATE TABLE project_rates (
  project_id INTEGER PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
  rate INTEGER NOT NULL CHECK (rate >= 0)
);
