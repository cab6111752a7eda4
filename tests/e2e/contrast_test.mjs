// Every view of both windows, in the light and the dark display mode and under each colour
// preset, checked for colour contrast with axe-core on the real application inside
// scripts/with-test-session. The modes and presets are chosen in the settings window as a user
// chooses them; the floating window is brought up with the hotkey over a fixture editor and led
// through its views against a local OpenAI-compatible server.
//
//   node --test contrast_test.mjs
//   environment: WORDLOOM_BINARY, WORDLOOM_FIXTURE_EDITOR, WEBKIT_WEBDRIVER (default: on PATH),
//                AXE_CORE (axe-core's axe.min.js), WORDLOOM_E2E_ARTIFACTS (optional)
//
// Every failure is collected, and the last step lists them all with their colours and ratios.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { contrastFailures } from "./contrast.mjs";
import {
  sleep,
  startAppSession,
  stopAppOfHome,
  waitFor,
  waitForFloatingPage,
} from "./desktop.mjs";
import { Key } from "./webdriver.mjs";

const BINARY = process.env.WORDLOOM_BINARY;
const FIXTURE_EDITOR = process.env.WORDLOOM_FIXTURE_EDITOR;
const WEBDRIVER = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const APP_ID = "app.wordloom.Wordloom";
const EDITOR_TITLE = "Wordloom contrast fixture";

const SELECTED = "Their going to the libary tomorow.";
const FIXED = "They're going to the library tomorrow.";
const MODES = ["☀️ Light", "🌙 Dark"];
const PRESETS = ["Violet", "Ocean", "Sunset"];
const SETTINGS_TABS = ["General", "Prompts", "Search Engines", "Providers"];

// Not the shared xdotool: that one blocks the event loop, and the fake AI server runs in it.
const xdotool = promisify(execFile).bind(null, "xdotool");
const xdo = (...args) => xdotool(args);

/** Answers every chat request with FIXED; a rewrite with an error, and an expansion slowly. */
async function startFakeOpenAI() {
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const user =
        JSON.parse(body || "{}").messages?.find((m) => m.role === "user")
          ?.content ?? "";
      const answer = () => {
        const failed = user.startsWith("Rewrite");
        response.writeHead(failed ? 429 : 200, {
          "Content-Type": "application/json",
        });
        response.end(
          JSON.stringify(
            failed
              ? {
                  error: {
                    message: "Rate limit reached for requests.",
                    type: "rate_limit",
                  },
                }
              : {
                  choices: [
                    {
                      index: 0,
                      message: { role: "assistant", content: FIXED },
                    },
                  ],
                },
          ),
        );
      };
      if (user.startsWith("Expand")) setTimeout(answer, 4000);
      else answer();
    });
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return { server, url: `http://127.0.0.1:${server.address().port}/v1` };
}

/** A private HOME with a key for the local server, a custom prompt, engines and a history. */
function makeHome() {
  const root = mkdtempSync(join(tmpdir(), "wordloom-contrast-"));
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_STATE_HOME: join(root, "state"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_DATA_HOME: join(root, "data"),
  };
  const folder = join(env.XDG_CONFIG_HOME, APP_ID);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const settings = {
    openaiKey: "sk-local-contrast",
    defaultProvider: "openai",
    theme: "light",
    favoriteActions: ["fix-grammar"],
    customPrompts: [
      {
        id: "prompt-1",
        label: "Pirate Speak",
        prompt: "Pirate: {{text}}",
        icon: "🏴",
        enabled: true,
      },
    ],
    customSearchEngines: [
      {
        id: "engine-1",
        name: "Local Search",
        url: "http://127.0.0.1:9/?q={{query}}",
        enabled: true,
      },
    ],
    history: [
      {
        id: "h1",
        timestamp: 1760000000000,
        inputText: SELECTED,
        outputText: FIXED,
        actionLabel: "Fix Grammar",
        isFavorite: true,
      },
    ],
  };
  writeFileSync(
    join(folder, "wordloom-settings.json"),
    JSON.stringify(settings),
    { mode: 0o600 },
  );
  return { root, env };
}

describe(
  "colour contrast of every view",
  {
    skip:
      !BINARY || !FIXTURE_EDITOR
        ? "WORDLOOM_BINARY and WORDLOOM_FIXTURE_EDITOR"
        : false,
  },
  () => {
    let ai;
    let home;
    let driver;
    let session;
    let editor;
    let floating;
    let settingsPage;
    const failures = [];

    /** Checks the page the session shows now; its failures are kept under `where`. */
    async function audit(where) {
      await sleep(350); // transitions (fades, colour changes) have ended
      for (const line of await contrastFailures(session))
        failures.push(`${where}: ${line}`);
    }

    async function click(css, text, { contains = false } = {}) {
      const element = await waitFor(`${css} "${text}"`, () =>
        session.findByText(css, text, { contains }),
      );
      await element.click();
      await sleep(200);
    }

    const floatingView = () =>
      session.execute(`
        const root = document.getElementById("root");
        const view = document.querySelector("[data-view]");
        return root.classList.contains("floating-ready") && document.visibilityState === "visible"
          ? view && view.getAttribute("data-view")
          : null;`);

    async function inView(view) {
      await waitFor(
        `the floating view ${view}`,
        async () => (await floatingView()) === view,
      );
    }

    async function showFloating() {
      const { stdout } = await xdo(
        "search",
        "--sync",
        "--onlyvisible",
        "--name",
        EDITOR_TITLE,
      );
      await xdo("windowactivate", "--sync", stdout.trim().split("\n")[0]);
      await xdo("mousemove", "600", "250");
      await xdo("key", "ctrl+shift+space");
      await session.switchTo(floating);
      await inView("actions");
    }

    /** Leaves a panel by its button that reads `label` (all start with "←"). */
    async function back(label = "←") {
      const buttons = await session.findAll("button");
      for (const button of buttons) {
        const text = (await button.text()).trim();
        const name = await button.attribute("aria-label");
        if (text.startsWith(label) || name === "Back") {
          await button.click();
          await inView("actions");
          return;
        }
      }
      assert.fail("no button back to the actions");
    }

    before(async () => {
      ai = await startFakeOpenAI();
      home = makeHome();
      const env = { ...process.env, ...home.env, OPENAI_BASE_URL: ai.url };
      ({ driver, session } = await startAppSession({
        driverPath: WEBDRIVER,
        binary: BINARY,
        env,
      }));
      floating = await waitForFloatingPage(session);
      const out = join(home.root, "editor");
      editor = spawn(
        FIXTURE_EDITOR,
        [
          "--title",
          EDITOR_TITLE,
          "--text",
          SELECTED,
          "--select",
          `0:${SELECTED.length}`,
          "--out",
          out,
        ],
        { stdio: "ignore" },
      );
      await waitFor("the fixture editor", () => existsSync(`${out}.ready`));
      // A second launch opens the settings window of the running copy.
      spawn(BINARY, [], { env, stdio: "ignore" });
      settingsPage = await waitFor("the settings page", () =>
        session.switchToPage("#settings"),
      );
      assert.ok(
        existsSync(process.env.AXE_CORE ?? ""),
        "AXE_CORE names axe-core's axe.min.js",
      );
    });

    after(async () => {
      await session?.quit();
      driver?.kill();
      editor?.kill();
      ai?.server.close();
      if (home) {
        await stopAppOfHome(BINARY, home.root);
        rmSync(home.root, { recursive: true, force: true });
      }
    });

    for (const mode of MODES) {
      for (const preset of PRESETS) {
        const pass = `${mode.includes("Dark") ? "dark" : "light"} ${preset}`;

        it(`the settings window, ${pass}`, async () => {
          await session.switchTo(settingsPage);
          await click("[role=tab]", "General");
          await click("button", mode);
          await click("button", preset, { contains: true });
          for (const tab of SETTINGS_TABS) {
            await click("[role=tab]", tab);
            await audit(`${pass} settings ${tab}`);
          }
          await click("[role=tab]", "Prompts");
          await click("button", "+ Add Prompt");
          await audit(`${pass} settings prompt form`);
          await click("button", "Cancel");
          await click("[role=tab]", "Search Engines");
          await click("button", "+ Add Engine");
          await audit(`${pass} settings engine form`);
          await click("button", "Cancel");
          await click("[role=tab]", "General");
        });

        it(`the floating window, ${pass}`, async () => {
          await showFloating();
          await click("button", "One-time Custom Prompt", { contains: true });
          await audit(`${pass} floating actions`);
          await click("button", "One-time Custom Prompt", { contains: true });
          await (await session.find("[aria-label='Favorites only']")).click();
          await audit(`${pass} floating favourite actions`);
          await (await session.find("[aria-label='Favorites only']")).click();

          await session.keys("/");
          await inView("palette");
          await audit(`${pass} floating palette`);
          // Escape closes the palette, and in some versions the window with it.
          await session.keys(Key.ESCAPE);
          await sleep(300);
          if ((await floatingView()) !== "actions") await showFloating();

          await click("button", "History");
          await inView("history");
          await audit(`${pass} floating history`);
          await (await session.find("[aria-label='Favorites only']")).click();
          await audit(`${pass} floating favourite history`);
          await back();

          await click("button", "Search", { contains: true });
          await inView("search");
          await audit(`${pass} floating search`);
          await back();

          await click("button", "Fix Grammar", { contains: true });
          await inView("result");
          await (await session.find("textarea[aria-label=Result]")).type("!");
          await audit(`${pass} floating result`);
          await click("button", "Copy", { contains: true });
          await audit(`${pass} floating result copied`);
          await back();

          await click("button", "Rewrite", { contains: true });
          await inView("error");
          await audit(`${pass} floating error`);
          await back();

          await click("button", "Make Longer", { contains: true });
          await inView("loading");
          await audit(`${pass} floating loading`);
          await inView("result");
          await back();
          await session.keys(Key.ESCAPE);
          await waitFor(
            "the floating window to hide",
            async () => (await floatingView()) === null,
          );
        });
      }
    }

    it("finds no text that reads poorly", () => {
      assert.deepEqual(
        failures,
        [],
        `contrast failures:\n${failures.join("\n")}`,
      );
    });
  },
);
