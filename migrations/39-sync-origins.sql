-- Onde nasceu cada registro que uma junção de dois computadores trouxe: o computador, o id que ele
-- tinha lá e o momento em que foi feito; e o id que tem neste arquivo. A junção seguinte o reconhece
-- assim mesmo sob outro id, e nunca toma por ele um registro novo feito no mesmo momento.
CREATE TABLE sync_origins (
  tbl TEXT NOT NULL,
  origin TEXT NOT NULL,
  id INTEGER NOT NULL,
  PRIMARY KEY (tbl, origin)
) WITHOUT ROWID;
