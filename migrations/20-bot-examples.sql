-- 0020: modelos que a pessoa já usa, guardados no bot.
ALTER TABLE bots ADD COLUMN examples TEXT NOT NULL DEFAULT '[]';
