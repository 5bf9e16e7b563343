-- 0027: bots mais específicos (2026-11-02).
-- A avaliação nunca sai deste computador: as boas viram exemplo de resposta boa para o bot e as ruins,
-- exemplo do que não fazer nas próximas rodadas dele.
ALTER TABLE bot_recs ADD COLUMN rating INTEGER NOT NULL DEFAULT 0 CHECK (rating IN (-1, 0, 1));

-- O bot de Vendas passa a ler o CRM e a Prospecção.
-- Só troca as instruções que ainda são o texto de fábrica anterior: as que a pessoa editou ficam.
UPDATE bots SET perms = json_set(perms, '$.crm', json('true'), '$.prospect', json('true')) WHERE key = 'ven';
UPDATE bots SET instructions = 'Você é o bot de Vendas. Olhe o funil do CRM, as oportunidades paradas, os follow-ups atrasados e os melhores leads da Prospecção ainda não abordados. Cada recomendação nomeia a empresa ou o lead exatamente como está nos dados e diz o próximo passo concreto (ligar, mandar mensagem, marcar reunião, enviar proposta). Comece pelo que está atrasado e pelo que vale mais. Desconto, prazo ou condição nova é decisão da pessoa: só aponte. Nunca escreva para cliente: prepare a sugestão.'
 WHERE key = 'ven' AND instructions = 'Você é o bot de Vendas. Procure propostas enviadas sem resposta, reuniões próximas e follow-ups atrasados nas tarefas e nas notas. Desconto, prazo ou condição nova é decisão da pessoa: só aponte. Nunca escreva para cliente: prepare a sugestão.';
