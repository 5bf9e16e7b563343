import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

// The router's package points every import at its development build, which shows developer
// hints on the not-found display; the page ships its production build.
const router_production = {
  "react-router/dom": fileURLToPath(new URL("node_modules/react-router/dist/production/dom-export.mjs", import.meta.url)),
  "react-router": fileURLToPath(new URL("node_modules/react-router/dist/production/index.mjs", import.meta.url)),
};

export default defineConfig(({ command }) => ({
  plugins: [tailwindcss()],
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
    // Component tests render whole screens in jsdom; on a loaded machine that alone can pass 5 s.
    testTimeout: 30_000,
  },
}));
