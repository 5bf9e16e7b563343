-- Índice dos leads marcados como parecidos com outro.
-- Apagar um lead confere a chave estrangeira dup_of e percorria a tabela inteira a cada lead.
CREATE INDEX leads_dup_of ON leads (dup_of);
