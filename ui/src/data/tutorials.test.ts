import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  META,
  tutorials,
  TutorialStore,
  catalogue_build,
  episode_find,
  episode_next,
  has_guide,
  inline_spans,
  minutes_total,
  model_parse,
  screen_label,
  screen_route,
  screens_plain,
  time_minutes,
  tutorial_store_new,
} from "./tutorials";

type Row = [number, string, string, number, string | null];

// The trails as they ship: number, title, duration, step count and the screen each one opens.
const SHIPPED: Record<string, { title: string; episodes: Row[] }> = {
  "primeiros-passos": {
    title: "Primeiros passos (para todo mundo)",
    episodes: [
      [1, "Instalar o Quorvelle", "2 min", 6, null],
      [2, "Boas-vindas, o seu negócio e a sua base de conhecimento", "4 min", 12, "/cerebro"],
      [3, "Conectar uma base que já existe", "1 min 30 s", 6, "/cerebro"],
      [4, "Escolher a IA (local ou externa)", "4 min", 10, "/configuracoes"],
      [5, "Organizações e escopos", "1 min 30 s", 3, "/configuracoes"],
      [6, "Backup, restaurar e exportar tudo", "2 min", 4, "/configuracoes"],
      [7, "Atalhos e captura rápida", "2 min", 6, "/atalhos"],
      [8, "Privacidade em um minuto", "1 min", 3, "/configuracoes"],
      [9, "O Início e o menu do seu jeito", "3 min", 10, "/"],
    ],
  },
  "freelancer": {
    title: "Freelancer de serviços",
    episodes: [
      [1, "Um projeto por cliente com o modelo Freelancer", "3 min", 7, "/projetos"],
      [2, "Foco do dia (as 3 mais importantes)", "2 min 30 s", 4, "/projetos"],
      [3, "A semana no Calendário", "2 min 30 s", 6, "/calendario"],
      [4, "O cliente no CRM", "3 min", 6, "/crm"],
      [5, "Proposta, aceite e parcelas", "4 min", 7, "/contratos"],
      [6, "Receber e emitir recibo", "2 min", 4, "/financas"],
      [7, "Importar o extrato e conciliar", "2 min 30 s", 3, "/financas"],
      [8, "O cliente no Conhecimento", "1 min 30 s", 2, "/cerebro"],
      [9, "A revisão de sexta", "2 min", 5, "/projetos"],
    ],
  },
  "agencia": {
    title: "Agência pequena com clientes",
    episodes: [
      [1, "A agência como organização e um projeto por cliente", "3 min", 5, "/configuracoes"],
      [2, "Triagem dos pedidos com Eisenhower", "2 min 30 s", 4, "/projetos"],
      [3, "Entrega em sprints (Scrum)", "4 min", 5, "/projetos"],
      [4, "Entrega em ciclos (Shape Up)", "3 min", 5, "/projetos"],
      [5, "Funil de vendas da agência", "4 min", 5, "/crm"],
      [6, "Calendário de posts com aprovação do cliente", "4 min", 11, "/social"],
      [7, "Relatório do mês para o cliente", "2 min", 3, "/projetos"],
      [8, "Proposta e contrato da agência", "3 min", 5, "/contratos"],
      [9, "Bots para a agência", "3 min", 6, "/bots"],
    ],
  },
  "academia-clinica": {
    title: "Negócio local (academia, clínica, estúdio)",
    episodes: [
      [1, "Quem é o seu cliente ideal (ICP)", "4 min", 7, "/prospeccao"],
      [2, "Trazer as empresas (planilha, manual e Google Maps)", "4 min", 7, "/prospeccao"],
      [3, "Triagem um por um", "2 min 30 s", 5, "/prospeccao"],
      [4, "Mensagem com IA no WhatsApp", "3 min", 5, "/prospeccao"],
      [5, "Follow-ups até fechar", "3 min", 6, "/crm"],
      [6, "Fechou: mensalidades em Finanças", "3 min", 5, "/crm"],
    ],
  },
  "vendas-b2b": {
    title: "Vendas para empresas (prospecção ativa)",
    episodes: [
      [1, "O ICP de quem vende para empresas", "3 min", 5, "/prospeccao"],
      [2, "Campanhas por segmento e cidade", "3 min", 7, "/prospeccao"],
      [3, "O bot de Vendas escreve no seu estilo", "4 min", 7, "/bots"],
      [4, "Do primeiro contato à demonstração", "3 min 30 s", 6, "/crm"],
      [5, "Proposta, assinatura e receita recorrente", "3 min", 4, "/contratos"],
      [6, "De onde vem cada venda (UTM e atribuição)", "4 min", 9, "/campanhas"],
    ],
  },
  "vida-pessoal": {
    title: "Uso pessoal",
    episodes: [
      [1, "A base de conhecimento da vida pessoal", "2 min", 4, "/cerebro"],
      [2, "Tirar tudo da cabeça com o GTD", "4 min", 6, "/projetos"],
      [3, "Montar o dia no Foco", "2 min", 3, "/projetos"],
      [4, "Finanças pessoais", "3 min", 5, "/financas"],
      [5, "A revisão semanal e a visão PARA", "2 min 30 s", 4, "/projetos"],
    ],
  },
  "produtor-conteudo": {
    title: "Produtor de conteúdo",
    episodes: [
      [1, "Ideias e roteiros no Conhecimento", "2 min 30 s", 4, "/cerebro"],
      [2, "Quadro de produção", "3 min", 5, "/projetos"],
      [3, "Marcas parceiras e proposta de publi", "3 min", 4, "/crm"],
      [4, "Calendário editorial", "3 min", 7, "/social"],
    ],
  },
  "consultor": {
    title: "Consultor",
    episodes: [
      [1, "O cronograma do projeto", "3 min 30 s", 5, "/projetos"],
      [2, "Metas do cliente com OKR", "2 min 30 s", 4, "/projetos"],
      [3, "Reunião com o cliente", "2 min 30 s", 4, "/cerebro"],
      [4, "Contrato de acompanhamento e resumo mensal", "3 min", 4, "/contratos"],
    ],
  },
};

const STOPS: Record<string, { minutes: number; stops: [string, number[]][] }> = {
  "primeiros-passos": {
    minutes: 21,
    stops: [["Fora do app", [1]], ["Conhecimento", [2, 3]], ["Configurações", [4, 5, 6, 8]], ["Atalhos", [7]], ["Início", [9]]],
  },
  freelancer: {
    minutes: 23,
    stops: [["Projetos", [1, 2, 9]], ["Calendário", [3]], ["CRM e Funil", [4]], ["Contratos", [5]], ["Finanças", [6, 7]], ["Conhecimento", [8]]],
  },
  agencia: {
    minutes: 29,
    stops: [["Configurações", [1]], ["Projetos", [2, 3, 4, 7]], ["CRM e Funil", [5]], ["Social", [6]], ["Contratos", [8]], ["Bots", [9]]],
  },
  "academia-clinica": { minutes: 20, stops: [["Prospecção", [1, 2, 3, 4]], ["CRM e Funil", [5, 6]]] },
  "vendas-b2b": {
    minutes: 21,
    stops: [["Prospecção", [1, 2]], ["Bots", [3]], ["CRM e Funil", [4]], ["Contratos", [5]], ["Campanhas", [6]]],
  },
  "vida-pessoal": { minutes: 14, stops: [["Conhecimento", [1]], ["Projetos", [2, 3, 5]], ["Finanças", [4]]] },
  "produtor-conteudo": { minutes: 12, stops: [["Conhecimento", [1]], ["Projetos", [2]], ["CRM e Funil", [3]], ["Social", [4]]] },
  consultor: { minutes: 12, stops: [["Projetos", [1, 2]], ["Conhecimento", [3]], ["Contratos", [4]]] },
};

describe("the trails built into the page", () => {
  it("has every model of the list, in its order", () => {
    expect(tutorials().map((m) => m.id)).toEqual(META.map((m) => m.id));
    expect(tutorials().map((m) => m.id)).toEqual(Object.keys(SHIPPED));
  });

  it.each(Object.entries(SHIPPED))("%s has its title, episodes, durations, steps and screens", (id, want) => {
    const m = tutorials().find((x) => x.id === id)!;
    expect(m.title).toBe(want.title);
    expect(m.episodes.map((e): Row => [e.n, e.title, e.time, e.steps.length, e.route])).toEqual(want.episodes);
    expect(m.episodes.map((e) => e.id)).toEqual(want.episodes.map(([n]) => `${id}-${n}`));
  });

  it.each(Object.entries(STOPS))("%s has its stops and minutes", (id, want) => {
    const m = tutorials().find((x) => x.id === id)!;
    expect(m.minutes).toBe(want.minutes);
    expect(m.stops.map((s) => [s.label, s.eps])).toEqual(want.stops);
  });

  it("counts 52 episodes and 285 steps, every step with something to do", () => {
    const eps = tutorials().flatMap((m) => m.episodes);
    expect(eps).toHaveLength(52);
    expect(eps.reduce((s, e) => s + e.steps.length, 0)).toBe(285);
    for (const e of eps) {
      expect(e.goal, e.id).not.toBe("");
      for (const s of e.steps) expect(s.do, e.id).not.toBe("");
    }
    for (const m of tutorials()) {
      expect(m.forWhom, m.id).not.toBe("");
      expect(m.config.length, m.id).toBeGreaterThan(0);
      expect(m.mistakes.length, m.id).toBeGreaterThan(0);
    }
  });

  it("gives a guide to every episode but the one outside the app", () => {
    const without = tutorials().flatMap((m) => m.episodes).filter((e) => !has_guide(e));
    expect(without.map((e) => e.id)).toEqual(["primeiros-passos-1"]);
  });

  it("is immutable", () => {
    expect(Object.isFrozen(tutorials()[0].episodes[0].steps)).toBe(true);
    expect(() => (tutorials()[0].episodes as unknown as unknown[]).push(null)).toThrow();
  });
});

const META0 = META[0];

const FIXTURE = [
  "Texto antes do título é ignorado.",
  "# Trilha de teste",
  "",
  "## Para quem é",
  "",
  "Primeiro parágrafo **com negrito**.",
  "",
  "Segundo parágrafo, fora.",
  "",
  "## Configuração recomendada",
  "- Item um",
  "  - recuado, não é item",
  "- Item dois  ",
  "texto solto",
  "",
  "## Episódios",
  "",
  "### Notas da trilha",
  "| 1 | fora de episódio | | |",
  "",
  "### Ep. 1: Primeiro episódio ",
  "- **Objetivo:** Aprender.",
  "- **Telas:** **Projetos** › Quadro",
  "- **Telas:** Finanças",
  "- **Duração estimada:** 1 min 30 s.",
  "- **Cor:** azul",
  "Parágrafo ignorado.",
  "| # | O que fazer | O que deve aparecer | Legenda |",
  "|---|---|---|---|",
  '| 1 | Abra o quadro | O quadro aparece | "Com aspas" |',
  "|2|Crie um cartão|O cartão|Sem aspas|",
  "| 3 | Só a ação |",
  "",
  "### Ep. 2: Segundo",
  "- **Telas:** site e instalador",
  "- **Duração estimada:** 4 min",
  "- **Privacidade:** Nada sai do computador.",
  "",
  "## Erros comuns",
  "- Pular etapas",
  "",
  "## Episódios",
  "### Ep. 9: De uma segunda seção, ignorado",
].join("\r\n");

describe("model_parse", () => {
  const m = model_parse(META0, FIXTURE);

  it("reads the title, the first paragraph for whom, and the items", () => {
    expect(m.title).toBe("Trilha de teste");
    expect(m.forWhom).toBe("Primeiro parágrafo **com negrito**.");
    expect(m.config).toEqual(["Item um", "Item dois"]);
    expect(m.mistakes).toEqual(["Pular etapas"]);
  });

  it("reads the episodes of the first Episódios section, their fields and steps", () => {
    expect(m.episodes.map((e) => [e.id, e.n, e.title])).toEqual([
      ["primeiros-passos-1", 1, "Primeiro episódio"],
      ["primeiros-passos-2", 2, "Segundo"],
    ]);
    const [e1, e2] = m.episodes;
    expect(e1).toMatchObject({ goal: "Aprender.", screens: "**Projetos** › Quadro", time: "1 min 30 s", privacy: "", route: "/projetos" });
    expect(e1.steps).toEqual([
      { do: "Abra o quadro", see: "O quadro aparece", say: "Com aspas" },
      { do: "Crie um cartão", see: "O cartão", say: "Sem aspas" },
      { do: "Só a ação", see: "", say: "" },
    ]);
    expect(e2).toMatchObject({ goal: "", time: "4 min", privacy: "Nada sai do computador.", route: null, steps: [] });
    expect(m.stops).toEqual([
      { label: "Projetos", route: "/projetos", eps: [1] },
      { label: "Fora do app", route: null, eps: [2] },
    ]);
    expect(m.minutes).toBe(6);
  });

  it("falls back to the list's name without a title, and to nothing without sections", () => {
    expect(model_parse(META0, "texto")).toMatchObject({ title: "Primeiros passos", forWhom: "", episodes: [], config: [], stops: [], minutes: 0 });
  });
});

describe("catalogue_build", () => {
  it("drops a model whose file is missing and ignores files outside the list", () => {
    const files = { "freelancer.md": "# F", "agencia.md": "# A", "README.md": "# Índice", "consultor.txt": "# C" };
    expect(catalogue_build(files).map((m) => m.id)).toEqual(["freelancer", "agencia"]);
    expect(catalogue_build({})).toEqual([]);
  });
});

describe("time and routes", () => {
  it.each([
    ["1 min 30 s", 1.5],
    ["4 min", 4],
    ["2min 30s", 2.5],
    ["cerca de 10 minutos", 10],
    ["30 s", 0],
    ["", 0],
  ])("%j counts %d minutes", (t, n) => expect(time_minutes(t)).toBe(n));

  it("rounds the sum with halves up", () => {
    const times = (...t: string[]) => t.map((time) => ({ time }));
    expect(minutes_total(times("28 min", "30 s", "0 min 30 s"))).toBe(29);
    expect(minutes_total(times("1 min 30 s", "1 min"))).toBe(3);
    expect(minutes_total(times("1 min 20 s"))).toBe(1);
  });

  it.each([
    ["**Boas-vindas** e depois Projetos", "/cerebro", "Conhecimento"],
    ["Configurações › Organizações e depois Projetos", "/configuracoes", "Configurações"],
    ["O seletor de escopo da barra lateral", "/configuracoes", "Configurações"],
    ["Menu do seu jeito", "/", "Início"],
    ["FINANÇAS e CRM", "/financas", "Finanças"],
    ["calendario do Social", "/calendario", "Calendário"],
    ["O site e o instalador para Linux", null, "Fora do app"],
  ])("%j opens %s", (screens, route, label) => {
    expect(screen_route(screens)).toBe(route);
    expect(screen_label(screens)).toBe(label);
  });
});

describe("inline_spans", () => {
  it.each([
    ["plain", [{ kind: "text", text: "plain" }]],
    [
      "a **b** `c` d",
      [
        { kind: "text", text: "a " },
        { kind: "bold", text: "b" },
        { kind: "text", text: " " },
        { kind: "code", text: "c" },
        { kind: "text", text: " d" },
      ],
    ],
    ["**sem fim", [{ kind: "text", text: "**sem fim" }]],
    ["`**x**`", [{ kind: "code", text: "**x**" }]],
    ["****", [{ kind: "text", text: "****" }]],
  ])("%j", (text, spans) => expect(inline_spans(text)).toEqual(spans));

  it("drops the bold marks of the screens line in the list", () => {
    expect(screens_plain("**Projetos** › `aba`")).toBe("Projetos › `aba`");
  });
});

describe("lookups and the next episode", () => {
  const free = tutorials().find((m) => m.id === "primeiros-passos")!;
  const ids = (...n: number[]) => new Set(n.map((k) => `primeiros-passos-${k}`));

  it("finds an episode with its model", () => {
    expect(episode_find(tutorials(), "agencia-6")?.model.id).toBe("agencia");
    expect(episode_find(tutorials(), "agencia-6")?.episode.title).toBe("Calendário de posts com aprovação do cliente");
    expect(episode_find(tutorials(), "agencia-60")).toBeNull();
  });

  it.each([
    [9, [], null],
    [4, [4, 5], 6],
    [3, [3, 4, 5, 6, 7, 8, 9], 4],
    [1, [], 2],
  ])("after %d with %j done opens %s", (n, done, next) => {
    expect(episode_next(free, n, ids(...done))?.n ?? null).toBe(next);
  });
});

describe("TutorialStore", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());
  const stored = () => JSON.parse(localStorage.getItem("quorvelle.tutorial") ?? "null");

  it.each([
    ["absent", null],
    ["not JSON", "{quebrado"],
    ["an array", "[1,2]"],
    ["a number", "7"],
  ])("gives the defaults when the value is %s", (_, value) => {
    if (value !== null) localStorage.setItem("quorvelle.tutorial", value);
    expect(tutorial_store_new().get()).toEqual({ done: [], model: "primeiros-passos", guide: null });
  });

  it("overlays the stored fields and keeps the defaults of fields of the wrong shape", () => {
    localStorage.setItem("quorvelle.tutorial", JSON.stringify({ done: ["a", 3, "b"], model: "agencia", guide: { ep: "agencia-2", step: 3, min: true } }));
    expect(tutorial_store_new().get()).toEqual({ done: ["a", "b"], model: "agencia", guide: { ep: "agencia-2", step: 3, min: true } });
    localStorage.setItem("quorvelle.tutorial", JSON.stringify({ done: "x", model: 4, guide: { ep: 1 } }));
    expect(tutorial_store_new().get()).toEqual({ done: [], model: "primeiros-passos", guide: null });
  });

  it("writes the whole object and notifies on each operation", () => {
    const s = tutorial_store_new();
    const seen: unknown[] = [];
    s.subscribe((v) => seen.push(v.guide));
    s.pick("consultor");
    s.toggleDone("consultor-1");
    s.toggleDone("consultor-2");
    s.toggleDone("consultor-1");
    expect(stored()).toEqual({ done: ["consultor-2"], model: "consultor", guide: null });
    s.markDone("consultor-3");
    s.markDone("consultor-3");
    expect(s.get().done).toEqual(["consultor-2", "consultor-3"]);
    s.step(2);
    s.minimize(true);
    expect(s.get().guide).toBeNull();
    s.start("consultor-1");
    s.step(2);
    s.minimize(true);
    expect(stored().guide).toEqual({ ep: "consultor-1", step: 2, min: true });
    s.start("consultor-4");
    expect(s.get().guide).toEqual({ ep: "consultor-4", step: 0, min: false });
    s.stop();
    expect(stored().guide).toBeNull();
    expect(seen).toHaveLength(10);
  });

  it("markDone of an id already done writes nothing", () => {
    const s = tutorial_store_new();
    s.markDone("x-1");
    const write = vi.spyOn(Storage.prototype, "setItem");
    s.markDone("x-1");
    expect(write).not.toHaveBeenCalled();
  });

  it("keeps the progress in memory when the write fails", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("cheio");
    });
    const s = tutorial_store_new();
    s.toggleDone("freelancer-1");
    s.start("freelancer-2");
    expect(s.get()).toMatchObject({ done: ["freelancer-1"], guide: { ep: "freelancer-2", step: 0 } });
  });

  it("is one store for the whole page", () => {
    expect(TutorialStore.get().model).toBe("primeiros-passos");
  });
});
