import { describe, expect, it } from "vitest";
import { AREAS, PACKAGES, blank_model, package_copy, package_minutes, package_task_count, packages_of, stage_minutes } from "./models";

const pkg = (key: string) => {
  const p = PACKAGES.find((x) => x.key === key);
  if (!p) throw new Error(key);
  return p;
};
const paragraphs = (text: string) => text.split("\n\n");

describe("the built-in catalogue", () => {
  it.each([
    ["design-identidade", "fechado", 26 * 60, 16, 3, 0, 2],
    ["design-site", "fechado", 30 * 60, 15, 4, 0, 3],
    ["design-demanda", "mensal", 18 * 60, 3, 4, 3, 0],
    ["design-embalagem", "fechado", 11 * 60, 7, 2, 0, 2],
    ["consultoria-diagnostico", "fechado", 17.5 * 60, 7, 2, 0, 1],
    ["consultoria-encontros", "fechado", 15 * 60, 7, 4, 0, 2],
    ["consultoria-mentoria", "mensal", 4.5 * 60, 4, 4, 3, 0],
    ["dev-landing", "fechado", 14 * 60, 8, 2, 0, 2],
    ["dev-sistema", "fechado", 91 * 60, 11, 8, 0, 3],
    ["dev-loja", "fechado", 22 * 60, 8, 5, 0, 3],
    ["dev-manutencao", "mensal", 6 * 60, 3, 4, 6, 0],
    ["social-gestao", "mensal", 20 * 60, 6, 4, 3, 0],
    ["social-lancamento", "fechado", 20 * 60, 6, 3, 0, 2],
    ["social-perfil", "fechado", 8.5 * 60, 4, 1, 0, 1],
  ])("%s: %s, stages of %i minutes in %i tasks, %i weeks, %i months, %i shares", (key, kind, minutes, tasks, weeks, months, shares) => {
    const p = pkg(key);
    expect(p.kind).toBe(kind);
    expect(package_minutes(p)).toBe(minutes);
    expect(package_task_count(p)).toBe(tasks);
    expect([p.weeks, p.months, p.pay.length, p.payDay, p.validDays]).toEqual([weeks, months, shares, 5, 15]);
    for (const s of [...p.stages, ...p.extras]) for (const t of s.tasks) expect(Number.isInteger(t.min)).toBe(true);
  });

  it("holds fourteen packages, unique keys, 4 · 3 · 4 · 3 by area and none in outro", () => {
    expect(PACKAGES).toHaveLength(14);
    expect(new Set(PACKAGES.map((p) => p.key)).size).toBe(14);
    expect(AREAS.map((a) => packages_of(a.key).length)).toEqual([4, 3, 4, 3, 0]);
    expect(packages_of("design").map((p) => p.name)).toEqual(["Identidade visual", "Site institucional", "Design sob demanda", "Embalagem e rótulo"]);
  });

  it("counts ticked extras only, and a task without minutes as 0", () => {
    const p = pkg("design-site");
    expect(package_minutes(p, [true, false])).toBe(30 * 60 + 4 * 60);
    expect(package_minutes(p, [false, true])).toBe(34 * 60);
    expect(stage_minutes({ name: "x", tasks: [{ title: "a" } as never, { title: "b", min: 30 }] })).toBe(30);
    expect(pkg("design-embalagem").stages[0].tasks[1].min).toBe(30);
    expect(pkg("design-identidade").stages[2].tasks[0].min).toBe(90);
  });

  it("numbers the extra clauses from 5, then Rescisão and Foro", () => {
    const sistema = paragraphs(pkg("dev-sistema").contract);
    expect(sistema.slice(5).map((p) => /^\*\*(\d+)\. ([^.]+)\.\*\*/.exec(p)?.slice(1, 3).join(" "))).toEqual([
      "5 Direitos",
      "6 Sigilo",
      "7 Dados pessoais",
      "8 Garantia",
      "9 Rescisão",
      "10 Foro",
    ]);
    const identidade = paragraphs(pkg("design-identidade").contract);
    expect(identidade).toHaveLength(8);
    expect(identidade.slice(5).map((p) => p.slice(0, 8))).toEqual(["**5. Dir", "**6. Res", "**7. For"]);
    expect(identidade[0]).toBe("**CONTRATANTE:** {{cliente.nome}}{{cliente.documento}}.\n**CONTRATADA:** {{marca.nome}}{{marca.documento}}.");
    expect(identidade[6]).toBe("**6. Rescisão.** Qualquer parte pode encerrar este contrato com aviso de [15] dias. O trabalho já feito é pago.");
  });

  it("writes the monthly contract's own paragraphs", () => {
    const c = paragraphs(pkg("dev-manutencao").contract);
    expect(c[1]).toBe("**1. Objeto.** A CONTRATADA presta à CONTRATANTE, todo mês, os serviços abaixo:\n{{escopo}}");
    expect(c[2]).toMatch(/^\*\*2\. Vigência\.\*\* \{\{prazo\}\}\. Depois disso/);
    expect(c[3]).toContain("paga {{documento.total}} no período, assim:");
    expect(c[4]).toMatch(/^\*\*4\. Pedidos e prazos\.\*\*/);
    expect(c[8]).toBe("**8. Rescisão.** Qualquer parte pode encerrar com aviso de [30] dias. O mês em andamento é pago.");
    expect(c[9]).toBe("**9. Foro.** Fica eleito o foro de [sua cidade] para resolver qualquer questão deste contrato.");
  });

  it("builds the proposal of eight paragraphs from the package's texts", () => {
    const p = paragraphs(pkg("design-site").proposal);
    expect(p).toHaveLength(8);
    expect(p[3]).toBe(
      "**O que não está incluso**\nTextos (a não ser que marcados), fotos, hospedagem e domínio (pagos pelo cliente), loja virtual e integrações. Pedidos fora desta lista viram um orçamento à parte, combinado antes de começar.",
    );
    expect(p[0]).toBe("Olá, {{contato.nome}}.");
    expect(p[4]).toBe("**Ajustes**\n2 rodadas no layout e ajustes pequenos por 30 dias depois de publicado.");
    expect(p[6]).toBe("**Investimento**\n{{documento.total}}, assim: {{documento.parcelas}}");
    expect(p[7]).toBe("Esta proposta vale por {{documento.validade}}. Para aceitar, basta responder confirmando.");
  });

  it.each([
    ["outro", "design-identidade"],
    ["design", "design-identidade"],
    ["consultoria", "consultoria-diagnostico"],
    ["dev", "dev-landing"],
    ["social", "social-lancamento"],
  ])("the blank model of %s comes from %s", (area, key) => {
    const b = blank_model(area);
    const from = pkg(key);
    expect(b).not.toHaveProperty("key");
    expect(b).toMatchObject({ area, name: "Novo modelo", about: "", extras: [], kind: from.kind, weeks: from.weeks, pay: from.pay });
    expect(b.stages).toEqual([{ name: "Etapa 1", tasks: [{ title: "Primeira tarefa", min: 60 }] }]);
    expect([b.proposal, b.contract]).toEqual([from.proposal, from.contract]);
  });

  it("copies a package deeply and without its key", () => {
    const p = pkg("design-site");
    const copy = package_copy(p);
    expect(copy).not.toHaveProperty("key");
    copy.stages[0].tasks[0].min = 999;
    copy.pay[0].pct = 1;
    expect(p.stages[0].tasks[0].min).toBe(60);
    expect(p.pay[0].pct).toBe(40);
  });
});
