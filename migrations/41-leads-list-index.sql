-- Índice com tudo o que a lista de leads mostra, na ordem dela (nota maior primeiro).
-- A lista curta lia cada linha inteira da tabela (com os critérios, várias vezes maior) e ordenava
-- as 20.000 linhas; por este índice ela lê um arquivo bem menor já na ordem.
CREATE INDEX leads_list ON leads (scope, score DESC, id, campaign_id, status, name, category, city, district, email, site,
  instagram, rating, reviews, source, dup_of, whatsapp);
