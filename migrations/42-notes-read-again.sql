-- Cada nota é lida de novo na próxima leitura da pasta: o título agora é só o título de nível 1
-- que abre a nota, uma marca de ordem de bytes antes do cabeçalho não o mostra como texto e o
-- nome do arquivo entra na busca. Um tamanho que nenhum arquivo tem faz a leitura tomar cada uma
-- por mudada.
UPDATE notes SET size = -1;
