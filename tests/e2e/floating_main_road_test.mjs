// The main road on the real application, inside scripts/with-test-session: a fixture editor
// holds a selection, the global hotkey (typed through the X server) brings up the floating
// window beside the cursor with that text, "Fix Grammar" is chosen through the command palette
// by keyboard, a local OpenAI-compatible server answers, Paste puts the answer into the editor
// and the history holds the entry. Then an AI error is shown verbatim, Escape hides the window
// and the next hotkey press shows the new selection; last, an answer streams in slowly, is
// stopped, and what arrived is pasted.
//
//   node --test floating_main_road_test.mjs
//   environment: WORDLOOM_BINARY, WORDLOOM_FIXTURE_EDITOR, WEBKIT_WEBDRIVER (default: on PATH)
//
// The WebDriver session starts the application itself ("--automation"); the test switches to
// the floating window's page to read what it shows.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { sleep, startAppSession, waitFor as waitForUpTo, waitForFloatingPage } from "./desktop.mjs";

const BINARY = process.env.WORDLOOM_BINARY;
const FIXTURE_EDITOR = process.env.WORDLOOM_FIXTURE_EDITOR;
const WEBDRIVER = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const APP_ID = "app.wordloom.Wordloom";

const SELECTED = "Their going to the libary tomorow.";
const FIXED = "They're going to the library tomorrow.";
const ERROR_MESSAGE = "Rate limit reached for requests.\nPlease try again in 20s.";
const CURSOR = { x: 700, y: 300 };

const run = promisify(execFile);

// Each wait of this test gives up after 8 s, sooner than the shared default.
const LIMIT_MS = 8000;
const waitFor = (what, probe) => waitForUpTo(what, probe, LIMIT_MS);

// Not the shared xdotool: that one blocks the event loop, and the fake AI server runs in it.
const xdotool = (...args) => run("xdotool", args);

/** The words of the slowly streamed answer, one piece each. */
const STREAMED_WORDS = Array.from({ length: 20 }, (_, i) => `word${i + 1} `);

/**
 * Streams STREAMED_WORDS as chat completion chunks, 300 ms apart; notes in `stream` how many went
 * out and after how many the client closed the connection.
 */
function streamSlowly(response, stream) {
  response.writeHead(200, { "Content-Type": "text/event-stream" });
  stream.sent = 0;
  stream.closedAfter = null;
  const timer = setInterval(() => {
    if (stream.sent === STREAMED_WORDS.length) {
      clearInterval(timer);
      response.end("data: [DONE]\n\n");
      return;
    }
    const delta = { choices: [{ index: 0, delta: { content: STREAMED_WORDS[stream.sent] } }] };
    response.write(`data: ${JSON.stringify(delta)}\n\n`);
    stream.sent += 1;
  }, 300);
  response.on("close", () => {
    clearInterval(timer);
    if (!response.writableFinished) stream.closedAfter = stream.sent;
  });
}

/**
 * An OpenAI-compatible chat completions endpoint: answers FIXED, or an error body for a prompt
 * that asks for a rewrite. Keeps the user messages it received.
 */
async function startFakeOpenAI() {
  const received = [];
  const stream = { sent: 0, closedAfter: null };
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const parsed = JSON.parse(body || "{}");
      const user = parsed.messages?.find((m) => m.role === "user")?.content ?? "";
      received.push({ path: request.url, authorization: request.headers.authorization, user });
      if (parsed.stream && user.startsWith("Expand the following")) {
        streamSlowly(response, stream);
        return;
      }
      const rewrite = user.startsWith("Rewrite the following");
      response.writeHead(rewrite ? 429 : 200, { "Content-Type": "application/json" });
      response.end(
        JSON.stringify(
          rewrite
            ? { error: { message: ERROR_MESSAGE, type: "rate_limit" } }
            : { choices: [{ index: 0, message: { role: "assistant", content: FIXED } }] },
        ),
      );
    });
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return { server, received, stream, url: `http://127.0.0.1:${server.address().port}/v1` };
}

/** A private HOME whose settings store holds a key for the local server. */
function makeHome() {
  const root = mkdtempSync(join(tmpdir(), "wordloom-e2e-"));
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_STATE_HOME: join(root, "state"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_DATA_HOME: join(root, "data"),
  };
  const folder = join(env.XDG_CONFIG_HOME, APP_ID);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const settingsFile = join(folder, "wordloom-settings.json");
  writeFileSync(
    settingsFile,
    JSON.stringify({ openaiKey: "sk-local-test", defaultProvider: "openai", theme: "light" }),
    { mode: 0o600 },
  );
  return { root, env, settingsFile };
}

function startFixtureEditor(dir, text) {
  const out = join(dir, "fixture.txt");
  const child = spawn(
    FIXTURE_EDITOR,
    [
      "--title",
      "Wordloom e2e fixture",
      "--text",
      text,
      "--select",
      `0:${text.length}`,
      "--out",
      out,
    ],
    { stdio: "ignore" },
  );
  return { child, out, ready: `${out}.ready` };
}

describe(
  "the floating window on the real application",
  { skip: !BINARY || !FIXTURE_EDITOR },
  () => {
    let ai;
    let home;
    let driver;
    let session;
    let editor;
    let floating;

    const settle = () => sleep(150);

    /** Runs a script in the floating window's page. */
    async function inFloating(script, ...args) {
      await session.switchTo(floating);
      return session.execute(script, ...args);
    }

    /** Clicks, through WebDriver, the first element of `css` in the floating page whose text has `text`. */
    async function clickByText(css, text) {
      await session.switchTo(floating);
      for (const element of await session.findAll(css)) {
        if ((await element.text()).includes(text)) return element.click();
      }
      assert.fail(`no ${css} with the text ${text}`);
    }

    const pageState = () =>
      inFloating(`
      const root = document.getElementById("root");
      const view = document.querySelector("[data-view]");
      const result = document.querySelector("textarea[aria-label=Result]");
      const alert = document.querySelector("[role=alert]");
      return {
        ready: root.classList.contains("floating-ready"),
        hidden: root.classList.contains("floating-instant-hide"),
        visibility: document.visibilityState,
        focused: document.hasFocus(),
        view: view && view.getAttribute("data-view"),
        preview: (document.querySelector("p[title]") || {}).title || null,
        result: result ? result.value : null,
        alert: alert ? alert.textContent : null,
      };`);

    /**
     * Presses the default hotkey with the cursor at CURSOR. By default Space goes up before the
     * modifiers; `modifiersFirst` lets go of Control and Shift first, as people often do.
     */
    async function pressHotkey({ modifiersFirst = false } = {}) {
      await xdotool("mousemove", String(CURSOR.x), String(CURSOR.y));
      await xdotool("keydown", "ctrl+shift+space");
      if (modifiersFirst) {
        await xdotool("keyup", "ctrl+shift");
        await xdotool("keyup", "space");
      } else {
        await xdotool("keyup", "space");
        await xdotool("keyup", "ctrl+shift");
      }
    }

    async function focusEditor() {
      const { stdout } = await xdotool(
        "search",
        "--sync",
        "--onlyvisible",
        "--name",
        "Wordloom e2e fixture",
      );
      const id = stdout.trim().split("\n")[0];
      await xdotool("windowactivate", "--sync", id);
      return id;
    }

    before(async () => {
      ai = await startFakeOpenAI();
      home = makeHome();
      ({ driver, session } = await startAppSession({
        driverPath: WEBDRIVER,
        binary: BINARY,
        env: { ...process.env, ...home.env, OPENAI_BASE_URL: ai.url },
        limitMs: LIMIT_MS,
      }));
      floating = await waitForFloatingPage(session, LIMIT_MS);
      editor = startFixtureEditor(home.root, SELECTED);
      await waitFor("the fixture editor", () => existsSync(editor.ready));
    });

    after(async () => {
      await session?.quit();
      driver?.kill();
      editor?.child.kill();
      ai?.server.close();
      if (home) rmSync(home.root, { recursive: true, force: true });
    });

    it("shows the selection beside the cursor when the hotkey is pressed", async () => {
      await focusEditor();
      await pressHotkey();
      const state = await waitFor("the floating window with the selection", async () => {
        const s = await pageState();
        return s.ready && s.view === "actions" && s.visibility === "visible" && s.focused
          ? s
          : null;
      });
      assert.equal(state.preview, SELECTED);
      const rect = await session.windowRect();
      assert.deepEqual({ x: rect.x, y: rect.y }, { x: CURSOR.x + 10, y: CURSOR.y + 10 });
    });

    it("runs Fix Grammar chosen in the palette by keyboard and shows the answer", async () => {
      await xdotool("type", "--delay", "60", "/fg");
      await settle();
      await xdotool("key", "Return");
      const state = await waitFor("the result", async () => {
        const s = await pageState();
        return s.view === "result" ? s : null;
      });
      assert.equal(state.result, FIXED);
      assert.equal(ai.received.length, 1);
      assert.equal(ai.received[0].path, "/v1/chat/completions");
      assert.equal(ai.received[0].authorization, "Bearer sk-local-test");
      assert.ok(ai.received[0].user.startsWith("Fix grammar, spelling"), ai.received[0].user);
      assert.ok(ai.received[0].user.endsWith(`\n\n${SELECTED}`), ai.received[0].user);
    });

    it("pastes the answer into the editor and keeps it in the history", async () => {
      await clickByText("button", "Paste");
      await waitFor(
        "the pasted answer in the editor",
        () => readFileSync(editor.out, "utf8") === FIXED,
      );
      const history = await waitFor("the history entry", () => {
        const stored = JSON.parse(readFileSync(home.settingsFile, "utf8")).history;
        return Array.isArray(stored) && stored.length > 0 ? stored : null;
      });
      assert.deepEqual(
        {
          inputText: history[0].inputText,
          outputText: history[0].outputText,
          actionLabel: history[0].actionLabel,
        },
        { inputText: SELECTED, outputText: FIXED, actionLabel: "Fix Grammar" },
      );
      const state = await pageState();
      assert.equal(state.visibility, "hidden", "the paste hides the floating window");
    });

    it("shows an AI error verbatim", async () => {
      await focusEditor();
      await xdotool("key", "ctrl+a");
      await pressHotkey();
      await waitFor("the floating window with the pasted text", async () => {
        const s = await pageState();
        return s.ready && s.view === "actions" && s.preview === FIXED;
      });
      await clickByText("button", "Rewrite");
      const state = await waitFor("the error panel", async () => {
        const s = await pageState();
        return s.view === "error" ? s : null;
      });
      // The provider's own text, under what the user can do about it.
      assert.equal(
        state.alert,
        `The endpoint at ${ai.url} is limiting requests (HTTP 429). Wait a moment, then try again.` +
          ERROR_MESSAGE,
      );
    });

    it("hides on Escape", async () => {
      await xdotool("key", "Escape");
      const state = await waitFor("the hidden window", async () => {
        const s = await pageState();
        return s.visibility === "hidden" ? s : null;
      });
      assert.equal(state.hidden, true);
    });

    it("shows the new selection on the next hotkey press", async () => {
      await focusEditor();
      // Select the first four characters only.
      await xdotool("key", "ctrl+Home", "shift+Right", "shift+Right", "shift+Right", "shift+Right");
      await pressHotkey();
      const state = await waitFor("the floating window with the new selection", async () => {
        const s = await pageState();
        return s.ready && s.visibility === "visible" && s.focused && s.view === "actions"
          ? s
          : null;
      });
      assert.equal(state.preview, "They");
    });

    it("hides on the next press while it is up, and shows nothing again", async () => {
      // The window from the previous step is up and has the focus, as a user would have it.
      const captures = () =>
        readFileSync(join(home.env.XDG_STATE_HOME, APP_ID, "logs", "wordloom.log"), "utf8").split(
          "HOTKEY FIRED",
        ).length;
      const before = captures();
      await pressHotkey();
      await waitFor("the hidden window", async () => (await pageState()).visibility === "hidden");
      await sleep(1000);
      const state = await pageState();
      assert.equal(state.visibility, "hidden", "the press must not capture and show again");
      assert.equal(captures(), before, "the hiding press starts no capture");
      await focusEditor();
      await pressHotkey();
      await waitFor("the window on the press after", async () => {
        const s = await pageState();
        return s.ready && s.visibility === "visible";
      });
    });

    it("shows the window again after presses whose modifiers were let go first", async () => {
      for (let press = 1; press <= 2; press += 1) {
        await session.switchTo(floating);
        await (await session.find("button[aria-label=Close]")).click();
        await waitFor(
          `the hidden window before press ${press}`,
          async () => (await pageState()).visibility === "hidden",
        );
        await focusEditor();
        await pressHotkey({ modifiersFirst: true });
        await waitFor(`the window after press ${press}`, async () => {
          const s = await pageState();
          return s.ready && s.visibility === "visible";
        });
      }
    });

    it("streams an answer in, stops it, and pastes what arrived", async () => {
      const historyBefore = JSON.parse(readFileSync(home.settingsFile, "utf8")).history.length;
      await clickByText("button", "Make Longer");
      const growing = await waitFor("the first words of the answer", async () => {
        const s = await pageState();
        return s.view === "result" && s.result ? s : null;
      });
      assert.ok(ai.stream.sent < STREAMED_WORDS.length, "text shows before the last piece is sent");
      assert.ok(growing.result.startsWith("word1"), growing.result);
      await waitFor("a few more words", async () => ai.stream.sent >= 4);

      await clickByText("button", "Stop");
      const closedAfter = await waitFor("the closed connection", () => ai.stream.closedAfter);
      assert.ok(closedAfter < STREAMED_WORDS.length);
      const stopped = await pageState();
      // A piece already on its way when Stop was pressed may not have been shown.
      const shownWords = stopped.result.split(" ").length;
      const partial = STREAMED_WORDS.slice(0, shownWords).join("").trim();
      assert.equal(stopped.result, partial);
      assert.ok(shownWords <= closedAfter, `${shownWords} words shown, ${closedAfter} sent`);
      const editable = await inFloating(
        `return !document.querySelector("textarea[aria-label=Result]").readOnly;`,
      );
      assert.equal(editable, true, "the stopped text can be edited");

      await clickByText("button", "Paste");
      await waitFor("the partial answer in the editor", () =>
        readFileSync(editor.out, "utf8").startsWith(partial),
      );
      const history = JSON.parse(readFileSync(home.settingsFile, "utf8")).history;
      assert.equal(history.length, historyBefore + 1, "one history entry");
      assert.deepEqual(
        { outputText: history[0].outputText, actionLabel: history[0].actionLabel },
        { outputText: partial, actionLabel: "Make Longer" },
      );
    });
  },
);
