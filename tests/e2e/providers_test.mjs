// A new user's first minutes on the real application, under scripts/with-test-session and
// scripts/with-keyring: with a fresh profile the floating window opens on connecting a provider
// instead of offering actions that must fail, the Providers tab takes a key, a local OpenAI-compatible endpoint and a model picked
// from that endpoint's list, "Test" succeeds, and the next action is answered by that endpoint.
// The key ends up in the keyring, never in the settings file.
//
//   node --test providers_test.mjs
//   environment: WORDLOOM_BINARY, WORDLOOM_FIXTURE_EDITOR, WEBKIT_WEBDRIVER (default: on PATH),
//                WORDLOOM_E2E_ARTIFACTS (optional: a folder for screenshots of failed steps)

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { step as stepOf, stopAppOfHome, visibleWindow, waitFor, xdotool } from "./desktop.mjs";
import { freePort, Session } from "./webdriver.mjs";

const binary = process.env.WORDLOOM_BINARY;
const fixtureEditor = process.env.WORDLOOM_FIXTURE_EDITOR;
const driverPath = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
assert.ok(binary && fixtureEditor, "WORDLOOM_BINARY and WORDLOOM_FIXTURE_EDITOR name the programs");

const APP_ID = "app.wordloom.Wordloom";
const FLOATING_TITLE = "^Wordloom$";
const EDITOR_TITLE = "Wordloom providers fixture";
const SELECTED = "Their going to the libary tomorow.";
const FIXED = "They're going to the library tomorrow.";
const KEY = "sk-local-e2e-0123456789";
const MODEL = "local-model-2";

/** A local OpenAI-compatible server: a model list and chat completions, every request kept. */
async function startLocalModelServer() {
  const requests = [];
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      requests.push({
        method: request.method,
        url: request.url,
        authorization: request.headers.authorization,
        body: body ? JSON.parse(body) : null,
      });
      response.setHeader("Content-Type", "application/json");
      if (request.method === "GET" && request.url === "/v1/models") {
        response.end(JSON.stringify({ data: [{ id: "local-model-1" }, { id: MODEL }] }));
        return;
      }
      const user = JSON.parse(body || "{}").messages?.find((m) => m.role === "user")?.content ?? "";
      const answer = user.includes(SELECTED) ? FIXED : "OK";
      response.end(
        JSON.stringify({
          choices: [{ message: { role: "assistant", content: answer } }],
        }),
      );
    });
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return {
    server,
    requests,
    url: `http://127.0.0.1:${server.address().port}/v1`,
  };
}

const home = mkdtempSync(join(tmpdir(), "wordloom-providers-e2e-"));
const settingsFile = join(home, "config", APP_ID, "wordloom-settings.json");
let local = null;
let driverProcess = null;
let session = null;
let editor = null;
const step = (name, body) => stepOf(name, body, () => session);

/** Selects the editor's text and presses the hotkey: the floating window shows it. */
async function showTheEditorsText() {
  const id = await waitFor("the fixture editor", () => visibleWindow(EDITOR_TITLE));
  xdotool("windowactivate", "--sync", id);
  await waitFor("the floating window to hide", () => !visibleWindow(FLOATING_TITLE));
  xdotool("key", "ctrl+shift+space");
  await waitFor("the floating window", () => visibleWindow(FLOATING_TITLE));
  await session.switchToPage("#floating");
  await waitFor("the floating window's content", () =>
    session.execute(`return document.getElementById("root").classList.contains("floating-ready")`),
  );
}

/** Shows the editor's text and chooses Fix Grammar in the floating window. */
async function fixGrammarOnTheEditor() {
  await showTheEditorsText();
  await waitFor("the selection in the floating window", () =>
    session.execute(
      `return (document.querySelector("p[title]") || {}).title === arguments[0]`,
      SELECTED,
    ),
  );
  const tile = await waitFor("the Fix Grammar tile", () =>
    session.findByText("button", "Fix Grammar", { contains: true }),
  );
  await tile.click();
}

describe("connecting a provider on the real application", () => {
  before(async () => {
    local = await startLocalModelServer();
    const env = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_STATE_HOME: join(home, "state"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_DATA_HOME: join(home, "data"),
    };
    // A fresh user: no key and no endpoint from the environment either.
    for (const name of ["OPENAI_API_KEY", "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL"])
      delete env[name];
    const port = await freePort();
    driverProcess = spawn(driverPath, [`--port=${port}`], {
      env,
      stdio: "ignore",
    });
    const driverUrl = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", () => fetch(`${driverUrl}/status`).then((r) => r.ok));
    session = await Session.start(driverUrl, {
      browserName: "wordloom",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    await waitFor("the floating window's page", () => session.switchToPage("#floating"));

    const out = join(home, "fixture.txt");
    editor = spawn(
      fixtureEditor,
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
  });

  after(async () => {
    if (session) await session.quit();
    driverProcess?.kill();
    editor?.kill();
    await stopAppOfHome(binary, home);
    local?.server.closeAllConnections();
    local?.server.close();
    rmSync(home, { recursive: true, force: true });
  });

  step("a fresh profile opens on connecting a provider instead of failing", async () => {
    await showTheEditorsText();
    await waitFor("the first-run panel", () =>
      session.findByText("h2, h3, p", "Connect an AI provider"),
    );
    const view = `return document.querySelector("[data-view]").getAttribute("data-view")`;
    assert.equal(await session.execute(view), "connect");
    assert.equal(local.requests.length, 0, "a request that must fail was sent");
  });

  step("the panel opens the Providers tab", async () => {
    const open = await session.findByText("button", "Open Providers settings");
    await open.click();
    await waitFor("the settings page", () => session.switchToPage("#settings"));
    await waitFor("the Providers tab", async () => {
      const tab = await session.findByText("[role=tab]", "Providers");
      return (await tab.attribute("aria-selected")) === "true";
    });
  });

  step("key, local endpoint and a model from its list, tested and saved", async () => {
    await (await session.find("#openai-key")).type(KEY);
    await (await session.find("#openai-endpoint")).type(local.url);
    const model = await session.find("#openai-model");
    await model.click(); // leaving the endpoint field fetches that endpoint's models
    const offered = await waitFor("the endpoint's models", async () => {
      const values = await session.execute(
        `return [...document.querySelectorAll("#openai-model-choices [role=option]")].map((o) => o.textContent)`,
      );
      return values.length > 0 && values;
    });
    assert.deepEqual(offered, ["local-model-1", MODEL]);
    assert.ok(
      local.requests.some((r) => r.url === "/v1/models" && r.authorization === `Bearer ${KEY}`),
    );
    await model.clear();
    await model.type(MODEL);

    const test = await session.findByText("button", "Test");
    await test.click();
    await waitFor(
      "a successful test",
      () =>
        session.findByText("[role=status] p", "Connected in", {
          contains: true,
        }),
      20000,
    );

    await (await session.findByText("button", "Save Settings")).click();
    await waitFor("✓ Saved!", () => session.findByText("button", "✓ Saved!"));
  });

  step("the key is in the keyring, not in the settings file", async () => {
    const text = readFileSync(settingsFile, "utf8");
    assert.ok(!text.includes(KEY), `the settings file holds the key: ${text}`);
    const stored = JSON.parse(text);
    assert.equal(stored.openaiBaseUrl, local.url);
    assert.equal(stored.openaiModel, MODEL);
    const kept = execFileSync("secret-tool", ["lookup", "provider", "openai"], {
      stdio: "pipe",
    });
    assert.equal(kept.toString(), KEY);
  });

  step("the next action is answered by the local endpoint", async () => {
    const before = local.requests.length;
    await fixGrammarOnTheEditor();
    const result = await waitFor(
      "the answer",
      () =>
        session.execute(
          `return (document.querySelector("textarea[aria-label=Result]") || {}).value`,
        ),
      20000,
    );
    assert.equal(result, FIXED);
    const chat = local.requests.slice(before).find((r) => r.url === "/v1/chat/completions");
    assert.ok(chat, "no chat request reached the local endpoint");
    assert.equal(chat.authorization, `Bearer ${KEY}`);
    assert.equal(chat.body.model, MODEL);
  });
});
