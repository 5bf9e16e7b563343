import { describe, expect, test } from "vitest";
import {
  type AreaId,
  type StarterAnswers,
  org_add,
  org_remove,
  orgs_to_save,
  preview_root,
  preview_tree,
  slug,
  starter_dirs,
  starter_files,
  starter_orgs,
} from "./starter";

// The files a base for Ana Souza at Estúdio Aurora (personal life and work) holds on 2026-03-09.
const FIXTURE = import.meta.glob("./fixtures/ana/**/*.md", { query: "?raw", import: "default", eager: true }) as Record<string, string>;
const fixture = Object.fromEntries(Object.entries(FIXTURE).map(([k, v]) => [k.replace("./fixtures/ana/", ""), v]));

const DAY = "2026-03-09";
const answers = (over: Partial<StarterAnswers> = {}): StarterAnswers => ({
  name: "Ana Souza",
  role: "",
  areas: ["pessoal", "trabalho"],
  orgs: ["Estúdio Aurora"],
  root: "/home/ana/Documents/Base de conhecimento",
  ...over,
});
const paths = (a: StarterAnswers) => starter_files(a, DAY).map((f) => f.path);
const file = (a: StarterAnswers, path: string) => starter_files(a, DAY).find((f) => f.path === path)?.content;

describe("slug", () => {
  test.each([
    ["Estúdio Aurora", "estudio-aurora"],
    ["estudio aurora", "estudio-aurora"],
    ["Ana Souza", "ana-souza"],
    ["***", "nota"],
    ["", "nota"],
    ["  --Ação & Reação--  ", "acao-reacao"],
    ["São Paulo 2026", "sao-paulo-2026"],
    ["Ça va", "ca-va"],
    ["a__b", "a-b"],
    ["日本", "nota"],
  ])("%j → %s", (text, want) => {
    expect(slug(text)).toBe(want);
  });
});

describe("the organization list", () => {
  test.each<[string[], string, string[]]>([
    [[], "Estúdio Aurora", ["Estúdio Aurora"]],
    [["Estúdio Aurora"], "estudio aurora", ["Estúdio Aurora"]],
    [["Estúdio Aurora"], "  Estudio-Aurora ", ["Estúdio Aurora"]],
    [[], "  Acme  ", ["Acme"]],
    [["Acme"], "   ", ["Acme"]],
    [["Acme"], "Beta", ["Acme", "Beta"]],
  ])("%j + %j → %j", (list, name, want) => {
    expect(org_add(list, name)).toEqual(want);
  });

  test("removal is by exact text", () => {
    expect(org_remove(["Acme", "acme "], "Acme")).toEqual(["acme "]);
    expect(org_remove(["Acme"], "acme")).toEqual(["Acme"]);
  });

  test("the structure keeps the first name of each slug, trimmed, blanks dropped", () => {
    expect(starter_orgs([" Acme ", "", "ACME", "Beta", "  "])).toEqual(["Acme", "Beta"]);
  });

  test("org_save skips names whose slug an existing organization has, archived ones included", () => {
    expect(orgs_to_save(["Estúdio Aurora", "Beta", "beta"], ["estudio aurora"])).toEqual(["Beta"]);
  });
});

describe("the folders sent", () => {
  test.each<[AreaId[], string[]]>([
    [
      ["estudos"],
      ["inbox", "diario", "projetos", "pessoas", "conhecimento", "conhecimento/fontes", "referencias/modelos", "referencias/anexos", "arquivo"],
    ],
    [["trabalho"], ["inbox", "diario", "projetos", "pessoas", "reunioes", "conhecimento", "referencias/modelos", "referencias/anexos", "arquivo"]],
    [
      ["pessoal", "trabalho"],
      ["inbox", "diario", "projetos", "pessoas", "reunioes", "financas", "pessoal", "conhecimento", "referencias/modelos", "referencias/anexos", "arquivo"],
    ],
    [
      ["conteudo", "clientes"],
      [
        "inbox",
        "diario",
        "projetos",
        "pessoas",
        "reunioes",
        "clientes",
        "empresas",
        "financas",
        "conhecimento",
        "conteudo/ideias",
        "conteudo/roteiros",
        "referencias/modelos",
        "referencias/anexos",
        "arquivo",
      ],
    ],
  ])("areas %j", (areas, want) => {
    expect(starter_dirs(areas)).toEqual(want);
  });
});

describe("the files sent", () => {
  test("Ana Souza at Estúdio Aurora: every file, in order, byte for byte", () => {
    const files = starter_files(answers(), DAY);
    expect(files.map((f) => f.path)).toEqual([
      "LEIA-ME.md",
      "referencias/modelos/diario.md",
      "referencias/modelos/pessoa.md",
      "referencias/modelos/projeto.md",
      "referencias/modelos/reuniao.md",
      "pessoas/ana-souza.md",
      `diario/${DAY}.md`,
      `inbox/${DAY}-o-que-esta-na-cabeca.md`,
      "projetos/estudio-aurora/overview.md",
      "conhecimento/como-funciona-uma-base-de-conhecimento.md",
      "reunioes/LEIA-ME.md",
    ]);
    expect(Object.keys(fixture).sort()).toEqual(files.map((f) => f.path).sort());
    for (const f of files) {
      expect(f.content, f.path).toBe(fixture[f.path]);
      expect(f.content.endsWith("\n") && !f.content.endsWith("\n\n"), f.path).toBe(true);
    }
  });

  test("a second organization of the same slug gives one overview", () => {
    const a = answers({ orgs: ["Estúdio Aurora", "estudio aurora"] });
    expect(paths(a).filter((p) => p.startsWith("projetos/"))).toEqual(["projetos/estudio-aurora/overview.md"]);
  });

  test("no organization: a first project, linked from the day and the example, no Onde atuo line", () => {
    const a = answers({ orgs: [] });
    expect(paths(a).filter((p) => p.startsWith("projetos/"))).toEqual(["projetos/primeiro-projeto/overview.md"]);
    expect(file(a, "projetos/primeiro-projeto/overview.md")?.split("\n")[0]).toBe("# Primeiro projeto");
    expect(file(a, `diario/${DAY}.md`)).toContain("- Primeiro projeto: [[projetos/primeiro-projeto/overview]]\n");
    expect(file(a, "conhecimento/como-funciona-uma-base-de-conhecimento.md")).toContain(
      `[[pessoas/ana-souza]] → [[projetos/primeiro-projeto/overview]] → [[diario/${DAY}]]\n`,
    );
    const readme = file(a, "LEIA-ME.md") ?? "";
    expect(readme).not.toContain("Onde atuo");
    expect(readme).toContain("**Ana Souza**\n\nMinha ficha: [[pessoas/ana-souza|Ana Souza]]\n\n## Estrutura\n");
    expect(file(a, "pessoas/ana-souza.md")).toBe(
      `# Ana Souza\n- **Quem é:** eu\n\n## Histórico\n- ${DAY} | criei minha base de conhecimento com o Quorvelle. Primeiro dia: [[diario/${DAY}]]\n`,
    );
  });

  test("two organizations: links joined with a comma, FIRST is the first one", () => {
    const a = answers({ orgs: ["Acme", "Estúdio Aurora"] });
    const links = "[[projetos/acme/overview|Acme]], [[projetos/estudio-aurora/overview|Estúdio Aurora]]";
    expect(file(a, "LEIA-ME.md")).toContain(`Minha ficha: [[pessoas/ana-souza|Ana Souza]]\n\n**Onde atuo:** ${links}\n\n## Estrutura\n`);
    expect(file(a, "pessoas/ana-souza.md")).toContain(`- **Quem é:** eu\n- **Projetos:** ${links}\n\n`);
    expect(file(a, `diario/${DAY}.md`)).toContain("[[projetos/acme/overview]]");
    expect(paths(a).filter((p) => p.startsWith("projetos/"))).toEqual(["projetos/acme/overview.md", "projetos/estudio-aurora/overview.md"]);
  });

  test.each([
    ["  Designer freelancer  ", "**Ana Souza**. Designer freelancer\n", "- **Quem é:** eu. Designer freelancer\n"],
    ["   ", "**Ana Souza**\n", "- **Quem é:** eu\n"],
  ])("role %j", (role, readme_line, person_line) => {
    const a = answers({ role });
    expect(file(a, "LEIA-ME.md")).toContain(`## Quem sou eu\n${readme_line}`);
    expect(file(a, "pessoas/ana-souza.md")).toContain(person_line);
  });

  test.each<[string, string, string]>([
    ["***", "pessoas/nota.md", "# ***\n"],
    ["  Ana  ", "pessoas/ana.md", "# Ana\n"],
    ["", "pessoas/eu.md", "# Eu\n"],
  ])("name %j gives %s", (name, path, head) => {
    const a = answers({ name });
    expect(paths(a)).toContain(path);
    expect(file(a, path)?.startsWith(head)).toBe(true);
  });

  test.each<[AreaId[], boolean]>([
    [["estudos"], false],
    [["trabalho"], true],
    [["clientes"], true],
    [["pessoal", "conteudo"], false],
  ])("areas %j: reunioes/LEIA-ME.md %s", (areas, has) => {
    expect(paths(answers({ areas })).includes("reunioes/LEIA-ME.md")).toBe(has);
  });

  test("the README tables follow the selected folders", () => {
    const readme = file(answers({ areas: ["estudos"] }), "LEIA-ME.md") ?? "";
    expect(readme).toContain("| `conhecimento/fontes/` | Material bruto: artigos, aulas, transcrições. |\n| `referencias/modelos/` |");
    expect(readme).toContain("| Material de estudo para processar | `conhecimento/fontes/` |\n");
    expect(readme).not.toContain("`reunioes/`");
  });
});

describe("the preview", () => {
  test.each([
    ["/home/ana/Documents/Base de conhecimento", "Base de conhecimento/"],
    ["  /tmp/Notas  ", "Notas/"],
    ["C:\\Users\\ana\\Cérebro", "Cérebro/"],
    ["/tmp/x/", "Base de conhecimento/"],
    ["", "Base de conhecimento/"],
  ])("root %j → %s", (root, want) => {
    expect(preview_root(root)).toBe(want);
  });

  test("each prefix once, indented by its depth, the what text on the folder's own line", () => {
    const tree = preview_tree(["conteudo", "estudos"]);
    expect(tree.map((l) => `${"  ".repeat(l.depth)}${l.label}`)).toEqual([
      "LEIA-ME.md",
      "inbox/",
      "diario/",
      "projetos/",
      "pessoas/",
      "conhecimento/",
      "  fontes/",
      "conteudo/",
      "  ideias/",
      "  roteiros/",
      "referencias/",
      "  modelos/",
      "  anexos/",
      "arquivo/",
    ]);
    const by = (label: string) => tree.find((l) => l.label === label);
    expect(by("conteudo/")?.tip).toBeUndefined();
    expect(by("referencias/")?.tip).toBeUndefined();
    expect(by("ideias/")?.tip).toBe("Ideias de post, vídeo e texto.");
    expect(by("conhecimento/")?.tip).toBe("O que aprendi, em notas limpas e ligadas entre si.");
  });
});
