import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { markdown_render } from "../../kit/markdown";
import { starter_files } from "./starter";

afterEach(cleanup);

test("the guide's note reads its owner and the link to the owner's note as two sentences", () => {
  const files = starter_files({ name: "Larissa Moreira", role: "Designer em Belo Horizonte", areas: ["pessoal"], orgs: [], root: "/n" }, "2026-12-30");
  const readme = files.find((f) => f.path === "LEIA-ME.md")?.content ?? "";
  const { container } = render(<>{markdown_render(readme)}</>);
  const blocks = [...container.querySelectorAll("p")].map((p) => p.textContent);
  expect(blocks).toContain("Larissa Moreira. Designer em Belo Horizonte");
  expect(blocks).toContain("Minha ficha: Larissa Moreira");
  expect(container.textContent).not.toContain("larissa-moreira");
});
