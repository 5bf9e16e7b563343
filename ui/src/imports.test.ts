import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The page's modules import in one direction: a screen imports its views and the kit, views import
// the folder's shared modules (types, hooks), never the screen. Type-only imports count too: they
// tie the files together just the same for whoever reads them.

const root = dirname(fileURLToPath(import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.tsx?$/.test(e.name) ? [path] : [];
  });
}

function resolve_import(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")])
    if (existsSync(c) && statSync(c).isFile()) return c;
  return null;
}

const import_spec = /(?:^|\n)\s*(?:import|export)\b[^;]*?\bfrom\s*["'](\.[^"']+)["']|\bimport\(\s*["'](\.[^"']+)["']\s*\)/g;

/** The relative module names a source imports or re-exports from, type-only imports included. */
function import_specifiers(text: string): string[] {
  return [...text.matchAll(import_spec)].map((m) => m[1] ?? m[2]);
}

function import_graph(files: string[]): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const file of files) {
    const deps = new Set<string>();
    for (const specifier of import_specifiers(readFileSync(file, "utf8"))) {
      const target = resolve_import(file, specifier);
      if (target) deps.add(target);
    }
    graph.set(file, [...deps]);
  }
  return graph;
}

/** Each circle of imports once, as the path around it, starting from its first file by name. */
function cycles(graph: Map<string, string[]>): string[][] {
  const found = new Map<string, string[]>();
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const visit = (file: string) => {
    state.set(file, "open");
    path.push(file);
    for (const dep of graph.get(file) ?? []) {
      if (state.get(dep) === "open") {
        const circle = path.slice(path.indexOf(dep));
        const first = circle.indexOf([...circle].sort()[0]);
        const turned = [...circle.slice(first), ...circle.slice(0, first)];
        found.set(turned.join("\n"), turned);
      } else if (!state.has(dep)) visit(dep);
    }
    path.pop();
    state.set(file, "done");
  };
  for (const file of [...graph.keys()].sort()) if (!state.has(file)) visit(file);
  return [...found.values()];
}

describe("imports of the page", () => {
  it("form no circle", () => {
    const files = sources(root);
    expect(files.length).toBeGreaterThan(100);
    const circles = cycles(import_graph(files)).map((c) => [...c, c[0]].map((f) => relative(root, f)).join(" → "));
    expect(circles).toEqual([]);
  });

  it("reads every kind of import and finds a circle", () => {
    const text = [
      'import { a } from "./a";',
      'import type { B } from "../b/b";',
      "import {\n  type C,\n  c,\n} from './c';",
      'export { d } from "./d";',
      'const e = await import("./e");',
      'import { useState } from "react";',
      'import "./style.css";',
    ].join("\n");
    expect(import_specifiers(text)).toEqual(["./a", "../b/b", "./c", "./d", "./e"]);

    const [a, b, c] = ["a.ts", "b.ts", "c.ts"].map((n) => join(root, n));
    expect(cycles(new Map([[b, [c]], [c, [a]], [a, [b]]]))).toEqual([[a, b, c]]);
    expect(cycles(new Map([[a, [b, c]], [b, [c]], [c, []]]))).toEqual([]);
  });
});
