import { describe, expect, it } from "vitest";
import { loss_reasons, stage_name, term } from "./funnel";
import { lost_add, lost_change, lost_remove, lost_shift, vocab_draft, vocab_write } from "./vocabulary";

const names = (l: { name: string }[]) => l.map((r) => r.name);

describe("the vocabulary card's fields", () => {
  it("start from the defaults when nothing is stored", () => {
    const d = vocab_draft({});
    expect(d.terms.empresas).toBe("");
    expect(d.stages.proposta).toEqual({ name: "Proposta enviada", hidden: false });
    expect(names(d.lost)).toEqual(["Preço", "Sem resposta", "Fechou com outro", "Sem orçamento agora", "Não era o perfil", "Desistiu do projeto"]);
  });

  it("read what is stored, a malformed member counting as absent", () => {
    const d = vocab_draft({
      terms: { empresa: " Cliente ", projeto: 3 },
      stages: { contato: { name: "Ligação feita", hidden: true }, reuniao: "x" },
      lost: [{ name: "Caro", hidden: true }, "lixo"],
    });
    expect(d.terms.empresa).toBe("Cliente");
    expect(d.terms.projeto).toBe("");
    expect(d.stages.contato).toEqual({ name: "Ligação feita", hidden: true });
    expect(d.stages.reuniao).toEqual({ name: "Reunião marcada", hidden: false });
    expect(d.lost).toEqual([
      { name: "Caro", hidden: true },
      { name: "", hidden: false },
    ]);
  });
});

describe("vocab_write", () => {
  const typed = (vocab: Record<string, unknown>, f: (d: ReturnType<typeof vocab_draft>) => void) => {
    const d = vocab_draft(vocab);
    f(d);
    return vocab_write(vocab, d);
  };

  it("untouched fields write no override and no reasons list", () => {
    expect(typed({}, () => {})).toEqual({ terms: {}, stages: {} });
  });

  it("writes trimmed words and names; blanks and default names remove the override", () => {
    const stored = {
      terms: { empresa: "Cliente", oportunidade: "Negócio" },
      stages: { proposta: { name: "Orçamento entregue" }, ganho: { name: "Fechado" } },
    };
    const out = typed(stored, (d) => {
      d.terms.empresas = "  Clientes ";
      d.terms.oportunidade = "  ";
      d.stages.proposta.name = "Proposta enviada";
      d.stages.ganho.name = " ";
      d.stages.negociacao.name = " Acerto final ";
    });
    expect(out.terms).toEqual({ empresa: "Cliente", empresas: "Clientes" });
    expect(out.stages).toEqual({ negociacao: { name: "Acerto final" } });
    expect(term(out, "empresas")).toBe("Clientes");
    expect(stage_name(out, "proposta")).toBe("Proposta enviada");
  });

  it("keeps the members it does not edit", () => {
    const stored = {
      pack: "clinica",
      other: { a: 1 },
      terms: { paciente: "Paciente" },
      stages: { contato: { name: "Triagem", color: "#fff" }, ganho: { hidden: true } },
    };
    const out = typed(stored, (d) => {
      d.stages.contato.hidden = true;
    });
    expect(out.pack).toBe("clinica");
    expect(out.other).toEqual({ a: 1 });
    expect(out.terms).toEqual({ paciente: "Paciente" });
    // The closed stages have no hidden switch: whatever they carry stays.
    expect(out.stages).toEqual({ contato: { name: "Triagem", color: "#fff", hidden: true }, ganho: { hidden: true } });
  });

  it("showing a hidden stage again drops its mark, and an empty entry goes", () => {
    const out = typed({ stages: { diagnostico: { hidden: true } } }, (d) => {
      d.stages.diagnostico.hidden = false;
    });
    expect(out.stages).toEqual({});
  });

  it("cuts a stage name at 40 characters", () => {
    const out = typed({}, (d) => {
      d.stages.identificado.name = "x".repeat(45);
    });
    expect((out.stages as Record<string, { name: string }>).identificado.name).toHaveLength(40);
  });

  it.each([
    ["an added reason", (d: ReturnType<typeof vocab_draft>) => (d.lost = lost_add(d.lost, " Prazo ")), [...["Preço", "Sem resposta", "Fechou com outro", "Sem orçamento agora", "Não era o perfil", "Desistiu do projeto"], "Prazo"]],
    ["a hidden default", (d: ReturnType<typeof vocab_draft>) => (d.lost = lost_change(d.lost, 0, { hidden: true })), ["Sem resposta", "Fechou com outro", "Sem orçamento agora", "Não era o perfil", "Desistiu do projeto"]],
    ["every reason removed", (d: ReturnType<typeof vocab_draft>) => (d.lost = []), []],
  ])("writes the reasons list with %s, which the lose dialog then offers", (_, change, offered) => {
    const out = typed({}, change);
    expect(Array.isArray(out.lost)).toBe(true);
    expect(loss_reasons(out)).toEqual(offered);
  });

  it("drops blank reasons from a stored list", () => {
    const stored = { lost: [{ name: "Preço", hidden: false }] };
    const out = typed(stored, (d) => {
      d.lost = lost_add(d.lost, "x");
      d.lost = lost_change(d.lost, 1, { name: "  " });
    });
    expect(out.lost).toEqual([{ name: "Preço", hidden: false }]);
  });
});

describe("the reasons list", () => {
  const list = ["A", "B", "C"].map((name) => ({ name, hidden: false }));
  it.each([
    ["up from the middle", 1, -1, ["B", "A", "C"]],
    ["down from the middle", 1, 1, ["A", "C", "B"]],
    ["up from the top", 0, -1, ["A", "B", "C"]],
    ["down from the bottom", 2, 1, ["A", "B", "C"]],
    ["out of range", 5, -1, ["A", "B", "C"]],
  ] as const)("moves %s", (_, i, by, want) => {
    expect(names(lost_shift(list, i, by))).toEqual(want);
  });

  it("adds only a name that is not blank, and removes by place", () => {
    expect(lost_add(list, "  ")).toEqual(list);
    expect(names(lost_remove(list, 1))).toEqual(["A", "C"]);
  });
});
