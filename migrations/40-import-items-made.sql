-- O momento em que a importação fez cada linha nova (o created_at dela). Desfazer apaga só a linha que
-- ainda é aquela: uma feita depois sob o mesmo id, que uma exclusão deixou livre, fica. NULL nas
-- importações de antes.
ALTER TABLE import_items ADD COLUMN made_at TEXT;
