// The sixteen checks of the test script, in display order. Each `how` line refers to the records
// the test data seeder creates.

export interface TestStep {
  id: string;
  title: string;
  /** The route its link opens. */
  to: string;
  how: string[];
}

export const TEST_STEPS: readonly TestStep[] = [
  {
    id: "galeria",
    title: "Galeria de modelos",
    to: "/projetos",
    how: [
      "Clique em \"Novo projeto\" (no nome do projeto, no topo).",
      "Troque entre os modelos e leia o painel da direita.",
      "Abra \"Meus modelos\": o \"Site para cliente\" deve estar lá. Crie um projeto com ele e confira as 4 tarefas de partida.",
    ],
  },
  {
    id: "configurar",
    title: "Configurar o projeto",
    to: "/projetos",
    how: [
      "Abra Configurar. Ligue e desligue métodos: as abas no topo mudam depois de Salvar.",
      "Mude algo e feche no X: ele deve perguntar se quer salvar.",
      "Escolha a gaveta PARA e uma pasta do Conhecimento. Use \"Salvar como modelo\".",
    ],
  },
  {
    id: "quadro",
    title: "Quadro, Lista e painel da tarefa",
    to: "/projetos",
    how: [
      "No \"Site da Padaria Sol\", arraste cartões entre colunas. \"Fazendo\" tem limite.",
      "Clique num cartão: o painel abre à direita. Mude prazo, prioridade, checklist e Salve.",
      "Crie uma tarefa pelo \"+\" de uma coluna (com texto e vazio).",
    ],
  },
  {
    id: "foco",
    title: "Foco do dia",
    to: "/projetos",
    how: [
      "Aba Foco do dia: há uma tarefa no lugar 1. Ponha mais duas pelas candidatas.",
      "Inicie \"Focar 25 min\" e pare depois de 1 minuto: o painel da tarefa mostra o tempo.",
      "Troque a regra para 1-3-5 e Ivy Lee e leia o \"Como funciona\".",
    ],
  },
  {
    id: "eisenhower",
    title: "Eisenhower",
    to: "/projetos",
    how: [
      "Projeto \"Campanha de Natal\" (escopo Agência Exemplo), aba Eisenhower.",
      "Arraste tarefas entre os quadrantes e da bandeja \"Sem quadrante\".",
      "Solte uma tarefa fora da matriz: ela volta para \"Sem quadrante\".",
    ],
  },
  {
    id: "gtd",
    title: "GTD",
    to: "/projetos",
    how: [
      "Projeto \"Vida pessoal\", aba GTD. A caixa de entrada tem 3 itens.",
      "Processe cada um por um caminho diferente: algum dia, aguardando, próxima ação com contexto.",
      "Em Próximas ações, escolha \"@telefone\" e \"até 15 min\". Marque uma como feita e desmarque.",
      "Aguardando: \"Orçamento da reforma\" deve avisar que vale cobrar (8 dias).",
    ],
  },
  {
    id: "scrum",
    title: "Sprint e OKR",
    to: "/projetos",
    how: [
      "Projeto \"App de agendamento\", aba Sprint: a Sprint 2 está em andamento com barra e gráfico.",
      "Aba Backlog: dê pontos e mande um item para a sprint.",
      "Aba OKR: atualize o número de um resultado-chave.",
      "Encerre a sprint com a retrospectiva e marque se a meta foi atingida.",
    ],
  },
  {
    id: "resumo",
    title: "Resumo e resumos da operação",
    to: "/projetos",
    how: [
      "Aba Resumo do \"App de agendamento\": a Sprint 1 aparece com o relatório guardado.",
      "Clique em \"Gerar resumo da operação\", troque os períodos, guarde.",
      "Use \"Copiar como texto\" e cole num bloco de notas para conferir.",
    ],
  },
  {
    id: "morro",
    title: "Shape Up e priorização",
    to: "/projetos",
    how: [
      "Projeto \"Painel interno\", aba Morro: arraste as frentes. \"Gráfico por vendedor\" avisa que está parado.",
      "Aba Priorização: troque entre RICE, ICE e MoSCoW; mude um número e veja a ordem mudar.",
    ],
  },
  {
    id: "para",
    title: "Visão PARA",
    to: "/projetos?para=1",
    how: [
      "Botão \"Visão PARA\" em Projetos: Vida pessoal está em Áreas, Referências de design em Recursos, Logo antigo no Arquivo.",
      "Arraste um projeto para o Arquivo e traga de volta.",
    ],
  },
  {
    id: "calendario",
    title: "Calendário",
    to: "/calendario",
    how: [
      "Semana: há blocos amanhã e depois de amanhã. Arraste um para outro horário.",
      "Na lista \"Sem horário\", use o relógio para digitar dia e hora.",
      "Clique no nome de um dia: o resumo abre. Mude a duração e crie uma tarefa com prazo.",
      "Aba Linha do tempo: o marco \"Publicar cardápio de Natal\" aparece como losango.",
    ],
  },
  {
    id: "financas",
    title: "Finanças",
    to: "/financas",
    how: [
      "Pessoal: a fatura do cartão aparece como atrasada. Clique em \"Paguei\".",
      "Crie um lançamento repetindo 3 meses e avance os meses.",
      "Troque para \"Agência Exemplo\": os números são outros.",
      "Clique em \"Resumo das receitas\", troque os períodos e use \"Copiar como texto\".",
      "Importe um extrato OFX ou CSV de verdade do seu banco e confira a prévia.",
    ],
  },
  {
    id: "crm",
    title: "CRM e funil",
    to: "/crm",
    how: [
      "Troque o escopo para \"Agência Exemplo\": o funil tem 8 oportunidades, com números no topo.",
      "Arraste um cartão para outro estágio. Clique nele: o painel abre. Registre um contato e use \"+2 dias\" no follow-up.",
      "Solte a \"Barbearia do Dom\" em Ganho, com a receita: confira em Finanças (Agência Exemplo). Solte outra em Perdido e escolha o motivo.",
      "Abas Empresas (ficha, contatos, linha do tempo, importar CSV), Follow-ups (atrasados e de hoje) e Relatórios.",
    ],
  },
  {
    id: "documentos",
    title: "Documentos",
    to: "/contratos",
    how: [
      "Escopo \"Agência Exemplo\". Abra a proposta \"Site com agendamento\": a folha A4 aparece à direita com a marca da agência.",
      "Mude um item ou valor e veja a folha mudar; use \"Recalcular parcelas\" se a soma não bater. Salve e clique em \"Marcar como enviada\": a Barbearia vai para \"Proposta enviada\" no CRM.",
      "Clique em \"Aceita\": as 3 parcelas aparecem em Finanças como a receber. Use \"Gerar PDF\" (Salvar como PDF).",
      "Abra o contrato da Contabilidade Prisma: a 1ª parcela está recebida. Clique em \"Emitir recibo\" e confira o recibo. Veja também \"Versões\".",
    ],
  },
  {
    id: "ganhos",
    title: "Ganhos rápidos (fase 8.5)",
    to: "/configuracoes",
    how: [
      "Configurações > Notificações: clique em \"Testar notificação\" e confira o aviso do sistema.",
      "Configurações > IA externa: ponha um limite (ex.: 5) e um endereço permitido; salve. Configurações > Exportar tudo: escolha uma pasta e abra o quorvelle.json e um CSV no Excel.",
      "Calendário: \"Exportar .ics\" e importe o arquivo no Google Agenda ou no Outlook.",
      "Captura: em Configurações > Captura rápida, \"Abrir a captura agora\" (no app, também Ctrl+Shift+Espaço de qualquer programa). Escreva \"mandar proposta pra Barbearia do Dom sexta 15h #vendas\" e veja data, cliente e etiqueta; Enter guarda o follow-up.",
      "Projetos > Site da Padaria Sol > aba Cronograma: barras no tempo e um aviso de conflito; clique em \"Empurrar\". Crie e tire uma dependência pelo +.",
      "CRM (Agência Exemplo): a Ótica Visão Clara aparece \"esfriando há 20 d\" no cartão e no grupo Esfriando da aba Follow-ups. Na ficha de uma empresa, teste \"Exportar dados\" e \"Anonimizar\".",
    ],
  },
  {
    id: "escuro",
    title: "Tema escuro e geral",
    to: "/",
    how: [
      "Ligue o tema escuro e passe por todas as telas acima: tudo legível?",
      "Mãozinha do mouse em tudo que é clicável?",
    ],
  },
];
