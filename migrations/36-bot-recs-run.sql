-- Índice das recomendações por rodada.
-- A lista de rodadas lê as recomendações de cada uma e percorria a tabela inteira a cada rodada.
CREATE INDEX bot_recs_run ON bot_recs (run_id);
