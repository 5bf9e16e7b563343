-- Índice das execuções por automação, estado e hora.
-- A lista de automações resume as execuções de cada uma e percorria a tabela inteira a cada automação.
CREATE INDEX automation_runs_state ON automation_runs (automation_id, status, at);
