import preact from "@preact/preset-vite";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The page and its assets come from the application itself, not from another
// origin, so the assets are fetched as plain same-origin requests.
function withoutCrossoriginAttributes(): Plugin {
  return {
    name: "wordloom-without-crossorigin",
    transformIndexHtml: {
      order: "post",
      handler: (html) => html.replace(/\s+crossorigin(?=[\s>])/g, ""),
    },
  };
}

// The page is loaded from inside the application, so every asset path is
// relative and every output name is fixed (the native shell embeds the files
// by name). Nothing may be fetched from the network at run time.
export default defineConfig({
  base: "./",
  plugins: [preact(), tailwindcss(), withoutCrossoriginAttributes()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/index.css"
            : "assets/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // One jsdom per worker thread instead of one per file: setting up the environment cost more
    // than the tests. The setup file cleans the DOM and restores mocks after every test.
    pool: "threads",
    isolate: false,
  },
});
