// The heavy screens in the desktop window, where the page's scripts run in WebKit's own engine
// (JavaScriptCore) with the tiers the program sets: each screen timed from its route to its content
// drawn, and the window's proportional set size (PSS) after it and after every screen of the
// sidebar, for each setting of the engine: interpreter only, the baseline JIT tier only, every
// tier. The workspace is seeded once through the real dispatcher (`quorvelle repl`): 5,000
// opportunities of 2,000 companies, a project of 5,000 tasks with a plan (2,500 planned starts,
// about 5,000 dependencies), 20,000 leads and a notes folder of 5,000 linked notes; each run opens
// the window on a copy of it, on a virtual display of its own. Run by hand (bench/window_speed).
// The machine may be shared: each figure is the median of the runs. The last lines give, for the
// setting the program uses, each screen's time and the window's PSS (goals: under 500 ms on a quiet
// machine, under 1 s beside `stress-ng --cpu 4`; under 300 MB).
//
//   bench/window_speed [--runs N] [--only interpreter|baseline|full] [--screen TEXT] [--keep DIR]
//     N runs of each setting (2 by default); --screen times only the screens whose name holds TEXT;
//     --keep seeds the workspace into DIR (left there) or takes the one an earlier run left there.
//   QUORVELLE_BIN      the executable (default build/release/quorvelle, else build/debug/quorvelle)
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { cleanups, driver, keyring, renderer, report, rest_ms, sleep, tools_check, window_open } from "./window_shared.mjs";

const { bin, workspace_new, workspace_past_first_run } = await import("../e2e/page.mjs");

// Each setting names every tier, so that the program's own choice (set only when absent) stays out.
const SETTINGS = {
  interpreter: { JSC_useJIT: "0" },
  baseline: { JSC_useJIT: "1", JSC_useDFGJIT: "0", JSC_useFTLJIT: "0" },
  full: { JSC_useJIT: "1", JSC_useDFGJIT: "1", JSC_useFTLJIT: "1" },
};
// The setting the program uses (shell/window.cpp), whose figures close the output.
const CHOSEN = "interpreter";
const GOAL_MS = 500;
const GOAL_MB = 300;

const args = process.argv.slice(2);
const option = (name, otherwise) => (args.includes(name) ? args[args.indexOf(name) + 1] : otherwise);
const runs = Number(option("--runs", "2"));
const only = option("--only", "");
const keep = args.includes("--keep") ? path.resolve(option("--keep", "")) : null;
const screen_text = option("--screen", "");
if (!Number.isInteger(runs) || runs < 1 || !["", ...Object.keys(SETTINGS)].includes(only)) {
  console.error("uso: bench/window_speed [--runs N] [--only interpreter|baseline|full] [--screen TEXTO] [--keep PASTA]");
  process.exit(2);
}
tools_check("window_speed");

// ---- the workspace ----

/** `quorvelle repl` on the workspace: `call(cmd, args)` answers in the order of the calls. */
function repl_open(ws) {
  const child = spawn(keyring, ["--home", ws.keys, bin, "--test-mode", "repl"], {
    stdio: ["pipe", "pipe", "inherit"],
    env: { ...process.env, XDG_DATA_HOME: ws.data, QUORVELLE_LOG: "warn" },
  });
  const waiting = [];
  let rest = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (d) => {
    rest += d;
    let nl;
    while ((nl = rest.indexOf("\n")) >= 0) {
      const line = rest.slice(0, nl);
      rest = rest.slice(nl + 1);
      const answer = JSON.parse(line);
      const w = waiting.shift();
      if ("ok" in answer) w.resolve(answer.ok);
      else w.reject(new Error(`${w.cmd}: ${answer.err}`));
    }
  });
  const ended = new Promise((r) => child.on("close", r));
  return {
    call(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        waiting.push({ cmd, resolve, reject });
        child.stdin.write(JSON.stringify({ cmd, args }) + "\n");
      });
    },
    async close() {
      child.stdin.end();
      await ended;
    },
  };
}

const OPEN_STAGES = ["identificado", "qualificado", "contato", "conversa", "reuniao", "diagnostico", "proposta", "negociacao"];
const day = (i) => `2026-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + (i % 28)).padStart(2, "0")}`;

async function seed_crm(call) {
  const companies = await Promise.all(
    Array.from({ length: 2000 }, (_, i) =>
      call("crm_company_save", {
        company: { id: null, scope: "personal", name: `Empresa ${i}`, segment: `Segmento ${i % 30}`, city: `Cidade ${i % 50}`, site: "", instagram: "", phone: "", notes: "", source: "Prospecção", icpScore: null, legalBasis: "", notePath: null },
      }),
    ),
  );
  await Promise.all(
    Array.from({ length: 5000 }, (_, i) =>
      call("crm_opp_save", {
        today: day(i),
        opp: {
          id: null,
          companyId: companies[i % 2000],
          contactId: null,
          title: `Oportunidade ${i}`,
          value: (i % 50) * 10_000 + 3333,
          monthly: i % 9 === 0,
          stage: OPEN_STAGES[i % OPEN_STAGES.length],
          chance: (i * 7) % 101,
          stageAt: day(i),
          followUpAt: i % 4 === 0 ? null : i % 4 === 1 ? `${day(i + 3)}T09:30` : day(i + 11),
          followUp: i % 4 === 0 ? "" : "Ligar de novo",
          lostReason: "",
          closedAt: null,
          financeTx: null,
          notePath: null,
          ord: 0,
        },
      }),
    ),
  );
}

async function seed_project(call) {
  const columns = ["A fazer", "Fazendo", "Revisão", "Aguardando", "Feito"].map((name, i) => ({ id: null, name, color: "#8A93B4", wip: null, done: i === 4 }));
  const project = await call("project_save", {
    id: null,
    scope: "personal",
    name: "Obra grande",
    description: "",
    setup: { methods: ["kanban", "lista", "cronograma"], preset: "branco", focusRule: "mit3", reviewDay: null, columns },
  });
  const board = await call("board_get", { projectId: project });
  const ids = await Promise.all(
    Array.from({ length: 5000 }, (_, i) =>
      call("task_save", {
        task: {
          id: null,
          projectId: project,
          columnId: board.columns[i % board.columns.length].id,
          title: `Tarefa ${i}`,
          notes: "",
          priority: i % 5,
          due: i % 3 === 0 ? null : day(i * 7),
          estimateMin: i % 3 === 0 ? null : (i * 13) % 120,
          labels: i % 11 === 0 ? ["urgente"] : [],
          checklist: [],
          notePath: null,
          ord: 0,
          doneAt: null,
          createdAt: null,
          quadrant: null,
          focusDay: null,
          focusSlot: null,
          spentMin: 0,
          schedStart: null,
          schedMin: null,
          milestone: i % 97 === 0,
          gtdList: null,
          context: null,
          energy: null,
          waitingFor: null,
          waitingSince: null,
          points: null,
          sprintId: null,
          krId: null,
          scopeId: null,
          prio: null,
        },
      }),
    ),
  );
  await Promise.all(ids.filter((_, i) => i % 2 === 0).map((task, i) => call("gantt_start", { task, day: day(i * 5) })));
  // Each task waits on earlier ones only, so no dependency closes a loop.
  let refused = 0;
  await Promise.all(
    ids.flatMap((task, i) =>
      i === 0 ? [] : [call("gantt_dep_add", { task, on: ids[i - 1 - ((i * 31) % Math.min(i, 40))] }).catch(() => refused++)],
    ),
  );
  if (refused > 50) throw new Error(`${refused} dependencies refused`);
  return project;
}

async function seed_leads(call) {
  // A profile past its set-up, so that the screen opens on the list and the leads come in scored.
  const profile = await call("prospect_profile", { scope: "personal" });
  const signals = profile.signals.map((x) => ({ ...x, on: true }));
  await call("prospect_profile_save", {
    profile: { ...profile, offer: "Site com agenda on-line", segments: ["Padaria", "Clínica"], cities: ["Cidade 1"], signals, sources: ["csv", "manual"], approach: { message: "Oi, {empresa}!" }, step: 6 },
  });
  const categories = ["Padaria", "Oficina", "Clínica", "Academia", "Pet shop", "Escola", "Barbearia", "Ótica"];
  for (let part = 0; part < 4; part++) {
    const rows = Array.from({ length: 5000 }, (_, k) => {
      const i = part * 5000 + k;
      return {
        name: `${categories[i % 8]} ${i}`,
        category: categories[i % 8],
        city: `Cidade ${i % 40}`,
        district: `Bairro ${i % 90}`,
        address: `Rua ${i % 300}, ${i}`,
        phone: i % 3 === 0 ? "" : `81 9${String(10000000 + i)}`,
        email: i % 4 === 0 ? `contato${i}@exemplo.com.br` : "",
        site: i % 2 === 0 ? `https://loja${i}.com.br` : "",
        instagram: i % 5 === 0 ? `@loja${i}` : "",
        rating: i % 6 === 0 ? null : 3 + (i % 20) / 10,
        reviews: i % 6 === 0 ? null : i % 400,
        employees: i % 7 === 0 ? null : 1 + (i % 50),
        sourceRef: "",
      };
    });
    await call("prospect_import", { scope: "personal", campaignId: null, source: "csv", rows });
  }
}

/** A notes folder of 5,000 notes in 9 folders, about four links each, leaning towards a few hubs. */
function notes_write(folder) {
  let s = 7;
  const rnd = () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
  for (let i = 0; i < 5000; i++) {
    const links = Array.from({ length: 4 }, () => `[[nota ${Math.floor(rnd() * rnd() * 5000)}]]`).join(", ");
    const dir = path.join(folder, `pasta ${i % 9}`);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, `nota ${i}.md`), `# Nota ${i}\n\nLigada a ${links}.\n\nTexto da nota ${i}, com algumas palavras a mais para o índice.\n`);
  }
}

/** The seeded workspace: made anew, or the one kept in `keep` by an earlier run (made there when missing). */
async function seed() {
  const mark = keep && path.join(keep, "seeded.json");
  if (mark && fs.existsSync(mark)) {
    const ws = { data: path.join(keep, "data"), keys: path.join(keep, "keyring"), testMode: true };
    console.log(`workspace: the one seeded in ${keep}`);
    return { ws, project: JSON.parse(fs.readFileSync(mark, "utf8")).project };
  }
  const t0 = Date.now();
  let ws;
  if (keep) {
    if (fs.existsSync(keep) && fs.readdirSync(keep).length > 0) {
      console.error(`window_speed: ${keep} holds no seeded workspace but is not empty (a seeding cut short?); remove it or name another`);
      process.exit(2);
    }
    fs.mkdirSync(path.join(keep, "data"), { recursive: true });
    ws = { data: path.join(keep, "data"), keys: path.join(keep, "keyring"), testMode: true };
  } else {
    ws = workspace_new({ testMode: true });
    cleanups.push(ws.remove);
  }
  workspace_past_first_run(ws);
  const notes = path.join(keep ?? path.dirname(ws.data), "notas");
  notes_write(notes);
  const repl = repl_open(ws);
  const step = async (what, f) => {
    const t = Date.now();
    const out = await f(repl.call);
    console.log(`  seeded ${what} in ${((Date.now() - t) / 1000).toFixed(0)} s`);
    return out;
  };
  await step("the CRM", seed_crm);
  const project = await step("the project", seed_project);
  await step("the leads", seed_leads);
  await step("the notes index", async (call) => {
    await call("setting_set", { key: "vault.path", value: notes });
    const stats = await call("brain_index");
    if (stats.added < 5000) throw new Error(`the index took in ${stats.added} of 5000 notes`);
  });
  await repl.close();
  console.log(`workspace seeded through the dispatcher in ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  if (mark) fs.writeFileSync(mark, JSON.stringify({ project }));
  return { ws, project };
}

/** A copy of the seeded workspace (data folder and keyring), removed at the end. */
function ws_copy(ws) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-speed-"));
  fs.cpSync(ws.data, path.join(dir, "data"), { recursive: true });
  fs.cpSync(ws.keys, path.join(dir, "keyring"), { recursive: true });
  const copy = { data: path.join(dir, "data"), keys: path.join(dir, "keyring"), testMode: true, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
  cleanups.push(copy.remove);
  return copy;
}

// ---- the screens ----

function screens_of(project) {
  return [
    { name: "CRM funnel (5,000 opportunities)", route: "#/crm", content: '[aria-label="Quadro do funil"] [data-opp]' },
    { name: "leads list (20,000 leads)", route: "#/prospeccao", content: "table[data-leads] [data-lead]" },
    { name: "project board (5,000 tasks)", route: `#/projetos?p=${project}`, content: "[data-task]" },
    { name: "project schedule (5,000 tasks, plan)", route: `#/projetos?p=${project}`, steps: [{ tab: "Cronograma" }], content: '[aria-label="Barras do cronograma"] [data-bar]' },
    {
      name: "project report made (5,000 tasks)",
      route: `#/projetos?p=${project}`,
      steps: [{ tab: "Resumo" }, { button: "Gerar resumo da operação" }, { button: "Guardar resumo" }],
      content: "[data-report]",
    },
    { name: "notes graph (5,000 notes)", route: "#/cerebro", steps: [{ tab: "Grafo" }], content: '[aria-label="Grafo das notas"] circle[data-node]' },
  ];
}

/** One window on a copy of the workspace with `setting`: each screen's time and the PSS after it, then after every screen. */
async function run(seeded, screens, setting) {
  const ws = ws_copy(seeded.ws);
  const script = path.join(path.dirname(ws.data), "driver.js");
  fs.writeFileSync(script, `window.__bench_screens = ${JSON.stringify(screens)};\n${fs.readFileSync(driver, "utf8")}`);
  // The engine lists the options it took (those away from their defaults) on standard error.
  const win = await window_open(bin, ws, { script, env: { ...SETTINGS[setting], JSC_dumpOptions: "1" } });
  try {
    await win.lines.bench("first screen", 180_000);
    for (const [name, value] of Object.entries(SETTINGS[setting]))
      if (value === "0" && !new RegExp(`\\b${name.slice(4)}=false\\b`).test(win.lines.text()))
        throw new Error(`the script engine did not take ${name}=0:\n${win.lines.text().slice(-2000)}`);
    const engine = renderer(win.web());
    const ms = [];
    const pss = [];
    for (let i = 0; i < screens.length; i++) {
      win.next();
      ms.push(Number((await win.lines.bench(`drawn ${i} `, 300_000)).split(" ")[2]));
      await sleep(rest_ms);
      pss.push(report("", win.pid, { quiet: true }));
    }
    win.next();
    await win.lines.bench("round 1", 300_000);
    await sleep(rest_ms);
    const after = report("", win.pid, { quiet: true });
    return { engine, ms, pss, after };
  } finally {
    await win.close();
    ws.remove();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const seeded = await seed();
const screens = screens_of(seeded.project).filter((s) => s.name.includes(screen_text));
if (screens.length === 0) {
  console.error(`window_speed: no screen's name holds "${screen_text}"`);
  process.exit(2);
}
const settings = only ? [only] : Object.keys(SETTINGS);
const results = {};
for (let r = 0; r < runs; r++) {
  // Settings take turns, so that a busy spell of the machine falls on all of them alike.
  for (const setting of settings) {
    const res = await run(seeded, screens, setting);
    (results[setting] ??= []).push(res);
    console.log(`${setting} run ${r + 1} (${res.engine}): ${res.ms.map((m) => `${m} ms`).join(", ")}; PSS ${res.pss.map((p) => p.toFixed(0)).join(", ")}, after every screen ${res.after.toFixed(0)} MB`);
  }
}

/** The medians of one setting's runs: each screen's time and PSS after it, the PSS after every screen. */
function summary(setting) {
  const rs = results[setting];
  return {
    ms: screens.map((_, i) => median(rs.map((r) => r.ms[i]))),
    pss: screens.map((_, i) => median(rs.map((r) => r.pss[i]))),
    after: median(rs.map((r) => r.after)),
  };
}

console.log("");
console.log(`medians of ${runs} run(s) per setting (the machine may be shared with other work):`);
const width = Math.max(...screens.map((s) => s.name.length));
const sums = Object.fromEntries(settings.map((setting) => [setting, summary(setting)]));
console.log(`  ${"".padEnd(width)}  ${settings.map((setting) => setting.padStart(12)).join("")}`);
for (const [i, screen] of screens.entries())
  console.log(`  ${screen.name.padEnd(width)}  ${settings.map((setting) => `${sums[setting].ms[i].toFixed(0)} ms`.padStart(12)).join("")}`);
console.log(`  ${"window PSS after every screen".padEnd(width)}  ${settings.map((setting) => `${sums[setting].after.toFixed(0)} MB`.padStart(12)).join("")}`);
console.log(`  ${"largest PSS after one screen".padEnd(width)}  ${settings.map((setting) => `${Math.max(...sums[setting].pss).toFixed(0)} MB`.padStart(12)).join("")}`);
for (const setting of settings) {
  const s = sums[setting];
  const under = s.ms.filter((m) => m < GOAL_MS).length;
  console.log(`${setting}: ${under} of ${screens.length} screens under ${GOAL_MS} ms; window ${s.after < GOAL_MB ? "under" : "over"} ${GOAL_MB} MB after every screen`);
}
if (results[CHOSEN]) {
  const s = sums[CHOSEN];
  console.log("");
  console.log(`the program's setting, ${CHOSEN} (goals: each screen under ${GOAL_MS} ms, the window under ${GOAL_MB} MB after every screen):`);
  for (const [i, screen] of screens.entries())
    console.log(`  ${screen.name.padEnd(width)}  ${s.ms[i].toFixed(0).padStart(5)} ms  (window PSS after it: ${s.pss[i].toFixed(0)} MB)`);
  console.log(`window PSS after every screen: ${s.after.toFixed(0)} MB`);
}
// The display and its window manager would keep the script alive; the exit handler ends them.
process.exit(0);
