-- Cores padrão do quadro
UPDATE board_columns SET color = '#8A93B4' WHERE name = 'A fazer' AND color IS NULL;
UPDATE board_columns SET color = '#E0A800' WHERE name = 'Fazendo' AND color IS NULL;
UPDATE board_columns SET color = '#1D6B45' WHERE name = 'Feito' AND color IS NULL;
