import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The router's package points every import at its development build, which shows developer
// hints on the not-found display; the page ships its production build.
const router_production = {
  "react-router/dom": fileURLToPath(new URL("node_modules/react-router/dist/production/dom-export.mjs", import.meta.url)),
  "react-router": fileURLToPath(new URL("node_modules/react-router/dist/production/index.mjs", import.meta.url)),
};

// The Latin cuts of the three faces the first screen sets its text in. Asked for beside the script,
// they are ready by the first layout, which then neither falls back to system fonts nor lays the
// page out again when they arrive.
const FIRST_SCREEN_FONTS = [/^assets\/geist-latin-wght-normal-/, /^assets\/geist-mono-latin-wght-normal-/, /^assets\/libre-baskerville-latin-wght-normal-/];

function fonts_preload(): Plugin {
  return {
    name: "quorvelle-fonts-preload",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        const files = Object.keys(ctx.bundle ?? {}).filter((f) => FIRST_SCREEN_FONTS.some((re) => re.test(f)));
        if (files.length !== FIRST_SCREEN_FONTS.length) throw new Error(`fonts of the first screen: found ${files.join(", ") || "none"}`);
        return files.map((f) => ({
          tag: "link",
          attrs: { rel: "preload", href: "/" + f, as: "font", type: "font/woff2", crossorigin: "" },
          injectTo: "head" as const,
        }));
      },
    },
  };
}

export default defineConfig(({ command }) => ({
  plugins: [tailwindcss(), fonts_preload()],
  resolve: command === "build" ? { alias: router_production } : {},
  // The page is built into dist/ at the repository root, which the executable embeds. Every asset
  // stays a file of its own: the page's policy allows no data: fonts, and the shell serves each
  // file under its hashed name.
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4000,
    target: "es2022",
    rollupOptions: {
      // React libraries mark their modules "use client", which means nothing in a page bundle.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
  // The benchmarks in ../bench import the page's sources from here.
  server: { fs: { allow: [".."] } },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // The page's benchmarks live with the others in bench/.
    benchmark: { include: ["../bench/page/*.bench.ts"] },
    restoreMocks: true,
    setupFiles: ["src/testing/vitest_setup.ts"],
    // Component tests render whole screens in jsdom; on a loaded machine that alone can pass 5 s.
    testTimeout: 30_000,
  },
}));
