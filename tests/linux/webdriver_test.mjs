// Drives Wordloom through WebKitWebDriver, as any WebDriver client would: loads the page, calls
// commands through window.electronAPI (answers and rejections), checks what the page is served
// with, that it cannot leave its origin, the timing of open_settings' "navigate-to-tab", and that
// a saved hotkey takes effect.
//
//   node webdriver_test.mjs <wordloom binary> <WebKitWebDriver>
//
// Runs inside scripts/with-test-session; speaks the WebDriver HTTP protocol directly.

import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { appProcessesOfHome } from "../e2e/app_processes.mjs";
import { freePort } from "../e2e/webdriver.mjs";

const [binary, driverPath] = process.argv.slice(2);
if (!binary || !driverPath) {
  console.error("usage: node webdriver_test.mjs <wordloom binary> <WebKitWebDriver>");
  process.exit(64);
}

const PAGE = "wordloom://app/index.html#settings";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Driver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
  }
  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const error = new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
      error.webdriver = answer.value;
      throw error;
    }
    return answer.value;
  }
  async startSession() {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName: "wordloom",
          "webkitgtk:browserOptions": { binary, args: ["--automation"] },
        },
      },
    });
    this.session = `/session/${value.sessionId}`;
    return value;
  }
  go(url) {
    return this.request("POST", `${this.session}/url`, { url });
  }
  url() {
    return this.request("GET", `${this.session}/url`);
  }
  // Runs `body` (an async function's body) in the page and returns its value.
  run(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ ok: true, value }), (e) => done({ ok: false, message: String(e && e.message) }));`;
    return this.request("POST", `${this.session}/execute/async`, { script, args }).then((r) => {
      if (!r.ok) throw new Error(`page script failed: ${r.message}`);
      return r.value;
    });
  }
  endSession() {
    return this.session ? this.request("DELETE", this.session) : Promise.resolve();
  }
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}\n     ${error.stack || error}`);
  }
}

const home = mkdtempSync(join(tmpdir(), "wordloom-webdriver-"));

// The application processes of this run: the binary, with this run's private HOME.
const appsOfThisRun = () => appProcessesOfHome(binary, home);
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, "config"),
  XDG_STATE_HOME: join(home, "state"),
  XDG_CACHE_HOME: join(home, "cache"),
  XDG_DATA_HOME: join(home, "data"),
};
const port = await freePort();
const driverProcess = spawn(driverPath, [`--port=${port}`], { env, stdio: ["ignore", "inherit", "inherit"] });
const driver = new Driver(port);

try {
  let ready = false;
  for (let i = 0; i < 100 && !ready; i++) {
    try {
      await driver.request("GET", "/status");
      ready = true;
    } catch {
      await sleep(100);
    }
  }
  assert.ok(ready, "WebKitWebDriver did not start");

  await check("a session starts the app and loads the page", async () => {
    const session = await driver.startSession();
    assert.equal(session.capabilities.browserName, "wordloom");
    await driver.go(PAGE);
    assert.equal(await driver.url(), PAGE);
    const ready = await driver.run(`
      for (let i = 0; i < 100 && !window.electronAPI; i++) await new Promise((r) => setTimeout(r, 50));
      return typeof window.electronAPI === "object" && document.documentElement.lang;`);
    assert.equal(ready, "en");
  });

  await check("an awaitable command answers through electronAPI", async () => {
    const settings = await driver.run(`return await window.electronAPI.getSettings();`);
    assert.equal(settings.hotkey, "CmdOrCtrl+Shift+Space");
    assert.equal(settings.stickyTooltip, false);
    assert.deepEqual(await driver.run(`return await window.electronAPI.checkAccessibilityPermission();`), {
      granted: true,
    });
  });

  await check("a rejected command rejects with the exact text", async () => {
    const message = await driver.run(`
      try { await window.electronAPI.toggleFavorite(5); return "answered"; }
      catch (error) { return error.message; }`);
    assert.equal(
      message,
      "invalid args `id` for command `toggle_favorite`: invalid type: integer `5`, expected a string",
    );
    const missing = await driver.run(`
      try { await window.webkit.messageHandlers.wordloom.postMessage({ type: "invoke", command: "copy_to_clipboard", args: {} }); return "answered"; }
      catch (error) { return error.message; }`);
    assert.equal(
      missing,
      "invalid args `text` for command `copy_to_clipboard`: command copy_to_clipboard missing required key text",
    );
  });

  await check("the page is served with its MIME types and a strict policy", async () => {
    const served = await driver.run(`
      const out = {};
      for (const file of ["index.html", "assets/index.js", "assets/index.css"]) {
        const response = await fetch("./" + file);
        out[file] = { status: response.status, type: response.headers.get("content-type"),
                      csp: response.headers.get("content-security-policy") };
      }
      const missing = await fetch("./no-such-file.js").then((r) => r.status, () => "refused");
      return { out, missing, sheets: document.styleSheets.length };`);
    assert.match(served.out["index.html"].type, /^text\/html/);
    assert.match(served.out["assets/index.js"].type, /^text\/javascript/);
    assert.match(served.out["assets/index.css"].type, /^text\/css/);
    for (const file of Object.keys(served.out)) {
      assert.equal(served.out[file].status, 200, file);
      assert.match(served.out[file].csp, /default-src 'none'; script-src 'self'/, file);
    }
    assert.notEqual(served.missing, 200);
    assert.ok(served.sheets >= 1, "the stylesheet is applied");
  });

  await check("inline and remote script are refused by the policy", async () => {
    const outcome = await driver.run(`
      window.__inlineRan = false;
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true";
      document.head.appendChild(inline);
      let evalRan = false;
      try { eval("1"); evalRan = true; } catch {}
      const remote = await fetch("http://127.0.0.1:9/").then(() => "fetched", () => "refused");
      return { inline: window.__inlineRan, evalRan, remote };`);
    assert.deepEqual(outcome, { inline: false, evalRan: false, remote: "refused" });
  });

  await check("the page cannot navigate away from its origin", async () => {
    await driver.run(`location.href = "http://127.0.0.1:9/elsewhere"; await new Promise((r) => setTimeout(r, 500));`);
    assert.equal(await driver.url(), PAGE);
  });

  await check("open_settings answers at once and navigate-to-tab reaches a listening page at once", async () => {
    const timing = await driver.run(`
      const events = [];
      const started = performance.now();
      const dispose = window.electronAPI.onNavigateToTab((tab) => events.push({ tab, at: performance.now() - started }));
      await new Promise((r) => setTimeout(r, 100));  // the subscription is confirmed
      const t0 = performance.now();
      const answer = await window.webkit.messageHandlers.wordloom.postMessage(
        { type: "invoke", command: "open_settings", args: { tab: "prompts" } });
      const answeredAfter = performance.now() - t0;
      await new Promise((r) => setTimeout(r, 900));
      const withTab = events.map((e) => ({ tab: e.tab, after: e.at - (t0 - started) }));
      events.length = 0;
      await window.webkit.messageHandlers.wordloom.postMessage(
        { type: "invoke", command: "open_settings", args: { tab: null } });
      await new Promise((r) => setTimeout(r, 700));
      const withNull = events.length;
      dispose();
      return { answer, answeredAfter, withTab, withNull };`);
    assert.equal(timing.answer, "null");
    assert.ok(timing.answeredAfter < 200, `answered after ${timing.answeredAfter} ms`);
    assert.equal(timing.withTab.length, 1, JSON.stringify(timing.withTab));
    assert.equal(timing.withTab[0].tab, "prompts");
    assert.ok(timing.withTab[0].after < 250, `after ${timing.withTab[0].after} ms`);
    assert.equal(timing.withNull, 0, "no event without a tab");
  });

  await check("a disposed subscription receives nothing", async () => {
    const received = await driver.run(`
      let count = 0;
      const dispose = window.electronAPI.onNavigateToTab(() => count++);
      dispose();  // before the shell confirmed the listener
      window.electronAPI.openSettings("general");
      await new Promise((r) => setTimeout(r, 700));
      return count;`);
    assert.equal(received, 0);
  });

  await check("a saved hotkey is registered at once", async () => {
    const saved = await driver.run(`
      const settings = await window.electronAPI.getSettings();
      return await window.electronAPI.saveSettings({ ...settings, hotkey: "Ctrl+Alt+J" });`);
    assert.deepEqual(saved, { success: true });
    const stored = JSON.parse(readFileSync(join(home, "config", "app.wordloom.Wordloom", "wordloom-settings.json")));
    assert.equal(stored.hotkey, "Ctrl+Alt+J");
    const floatingShown = () => {
      try {
        execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Wordloom$"], { stdio: "pipe" });
        return true;
      } catch {
        return false;
      }
    };
    execFileSync("xdotool", ["key", "ctrl+shift+space"]);
    await sleep(1500);
    assert.ok(!floatingShown(), "the old hotkey is released");
    execFileSync("xdotool", ["key", "ctrl+alt+j"]);
    let shown = false;
    for (let i = 0; i < 100 && !shown; i++) {
      shown = floatingShown();
      if (!shown) await sleep(100);
    }
    assert.ok(shown, "the floating window came up on the new hotkey");
  });
  await check("ending the session ends the application it started", async () => {
    await driver.endSession();
    driver.session = null;
    let left = appsOfThisRun();
    for (let i = 0; i < 100 && left.length; i++) {
      await sleep(100);
      left = appsOfThisRun();
    }
    assert.deepEqual(left, []);
  });
} finally {
  await driver.endSession().catch(() => {});
  for (const pid of appsOfThisRun()) process.kill(pid, "SIGKILL");
  driverProcess.kill("SIGTERM");
  await new Promise((resolve) => driverProcess.once("exit", resolve));
  rmSync(home, { recursive: true, force: true });
}

const failed = results.filter((r) => !r.ok).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
