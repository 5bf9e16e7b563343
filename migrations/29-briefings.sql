-- 0030: briefing antes da reunião (fase 12). Os fatos vêm do CRM, documentos, finanças, cobranças, horas,
-- projetos e da pasta de notas; aqui fica só a foto de cada briefing montado, com as fontes.
CREATE TABLE briefings (
  id INTEGER PRIMARY KEY,
  scope TEXT NOT NULL,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  meeting_at TEXT, -- AAAA-MM-DD ou AAAA-MM-DDTHH:MM; NULL = sem reunião
  meeting_title TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL, -- JSON: fatos numerados, resumo e o que levar
  provider TEXT NOT NULL DEFAULT '', -- '' = escrito pelas regras, sem IA
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX briefings_company ON briefings (company_id, id);
