// The settings window end to end, on the real application under the test session: opened from
// the tray menu, a custom prompt that reaches the floating window's grid, a recorded hotkey that
// replaces the old one, export and import through the native file dialogs, and the update check
// against a local update server.
//
//   node --test settings_test.mjs
//   environment: WORDLOOM_BINARY, WEBKIT_WEBDRIVER (default: on PATH),
//                WORDLOOM_E2E_ARTIFACTS (optional: a folder for screenshots of failed steps)
//
// Runs inside scripts/with-test-session (X server, window manager, session bus); drives the page
// through WebKitWebDriver, the tray over D-Bus and the desktop with xdotool. The steps build on
// each other and run in order.

import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import {
  sleep,
  step as stepOf,
  stopAppOfHome,
  visibleWindow,
  waitFor,
  xdotool,
} from "./desktop.mjs";
import { freePort, Key, Session, WebDriverError } from "./webdriver.mjs";

const binary = process.env.WORDLOOM_BINARY;
const driverPath = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
assert.ok(binary, "WORDLOOM_BINARY names the application to test");

const APP_ID = "app.wordloom.Wordloom";
const TRAY_MENU = "/org/ayatana/NotificationItem/app_wordloom_Wordloom/Menu";
const FLOATING_TITLE = "^Wordloom$";
const SETTINGS_TITLE = "^Wordloom Settings$";

// ---- the desktop ----

/** Types a path into the focused GTK file dialog and confirms it. */
async function answerFileDialog(titlePattern, path, { locationKey }) {
  const dialog = await waitFor(`the dialog ${titlePattern}`, () => visibleWindow(titlePattern));
  xdotool("windowactivate", "--sync", dialog);
  await sleep(300);
  // Keys go through XTest to the focused dialog: GTK drops synthetic key events.
  xdotool("key", locationKey ?? "ctrl+a");
  await sleep(200);
  xdotool("type", "--delay", "5", path);
  await sleep(200);
  xdotool("key", "Return");
  await waitFor(`the dialog ${titlePattern} to close`, () => !visibleWindow(titlePattern));
}

function gdbusCall(object, method, ...args) {
  return execFileSync(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      APP_ID,
      "--object-path",
      object,
      "--method",
      method,
      "--",
      ...args,
    ],
    { stdio: "pipe" },
  ).toString();
}

/** Clicks a tray menu entry through the menu the tray icon publishes on the session bus. */
function clickTrayItem(label) {
  const layout = gdbusCall(TRAY_MENU, "com.canonical.dbusmenu.GetLayout", "0", "-1", "['label']");
  const match = new RegExp(`\\((\\d+), \\{'label': <'${label}'>\\}`).exec(layout);
  assert.ok(match, `no tray entry "${label}" in ${layout}`);
  gdbusCall(TRAY_MENU, "com.canonical.dbusmenu.Event", match[1], "clicked", "<int32 0>", "0");
}

// ---- a local stand-in for the update endpoint ----

function startUpdateServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push({ url: request.url, agent: request.headers["user-agent"] });
    response.setHeader("Content-Type", "application/json");
    response.end(
      JSON.stringify({
        version: "v9.9.9",
        changelog: "Faster paste\nNew colour presets",
        downloads: { win_x64: "https://127.0.0.1:9/download" },
      }),
    );
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, requests, port: server.address().port })),
  );
}

// ---- the page ----

/** Waits for a user prompt (alert) and answers it; its text. */
async function takeAlert(session) {
  const text = await waitFor(
    "an alert",
    async () => {
      try {
        return await session.alertText();
      } catch (error) {
        if (error instanceof WebDriverError && error.code === "no such alert") return null;
        throw error;
      }
    },
    20000,
  );
  await session.acceptAlert();
  return text;
}

async function clickButton(session, text, css = "button") {
  const button = await waitFor(`the button ${text}`, () => session.findByText(css, text));
  await button.click();
  return button;
}

async function tabSelected(session, label) {
  return (
    (await (await session.findByText("[role=tab]", label)).attribute("aria-selected")) === "true"
  );
}

async function openTab(session, label) {
  await clickButton(session, label, "[role=tab]");
  await waitFor(`the ${label} tab`, () => tabSelected(session, label));
}

// ---- the run ----

const home = mkdtempSync(join(tmpdir(), "wordloom-settings-e2e-"));
const settingsFile = join(home, "config", APP_ID, "wordloom-settings.json");
const stored = () => JSON.parse(readFileSync(settingsFile, "utf8"));
const exported = join(home, "exported-settings.json");

let updates = null;
let env = null;
let app = null;
let driverProcess = null;
let session = null;
let settingsHandle = null;

const step = (name, body) => stepOf(name, body, () => session);

async function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  await new Promise((resolve) => child.once("exit", resolve));
}

describe("the settings window on the real application", () => {
  before(async () => {
    updates = await startUpdateServer();
    env = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_STATE_HOME: join(home, "state"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_DATA_HOME: join(home, "data"),
      WORDLOOM_UPDATE_URL: `http://127.0.0.1:${updates.port}/wp-json/wordloom/v1/app-info`,
      // A usable provider, so that the floating window offers its actions; no step asks it.
      OPENAI_API_KEY: "sk-e2e-never-sent",
      OPENAI_BASE_URL: "http://127.0.0.1:9/v1",
    };
  });

  after(async () => {
    if (session) await session.quit();
    await stopProcess(driverProcess);
    await stopProcess(app);
    await stopAppOfHome(binary, home);
    updates?.server.closeAllConnections();
    updates?.server.close();
    rmSync(home, { recursive: true, force: true });
  });

  step("the tray menu opens the settings window", async () => {
    app = spawn(binary, [], { env, stdio: "ignore" });
    await waitFor("the tray menu on the session bus", () => {
      gdbusCall(TRAY_MENU, "com.canonical.dbusmenu.GetLayout", "0", "0", "[]");
      return true;
    });
    assert.equal(visibleWindow(SETTINGS_TITLE), null);
    clickTrayItem("Open Settings");
    await waitFor("the settings window", () => visibleWindow(SETTINGS_TITLE));
    await stopProcess(app);
  });

  step("a WebDriver session shows the settings page", async () => {
    const port = await freePort();
    driverProcess = spawn(driverPath, [`--port=${port}`], {
      env,
      stdio: ["ignore", "inherit", "inherit"],
    });
    const driverUrl = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", () => fetch(`${driverUrl}/status`).then((r) => r.ok));
    session = await Session.start(driverUrl, {
      browserName: "wordloom",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    settingsHandle = await waitFor("the settings window's page", () =>
      session.switchToPage("#settings"),
    );
    await waitFor("the settings page", () => session.findByText("h1", "Wordloom Settings"));
  });

  step("a new custom prompt is saved at once and offered in the floating window", async () => {
    await openTab(session, "Prompts");
    await clickButton(session, "+ Add Prompt");
    const label = await waitFor("the label box", () =>
      session.find("input[placeholder^='e.g., Explain']"),
    );
    // The form gives its label box the focus a moment after it opens.
    await waitFor("the focus in the label box", () =>
      session.execute("return document.activeElement === arguments[0]", label.reference()),
    );
    await label.type("E2E Pirate");
    await (await session.find("textarea")).type("Talk like a pirate: {{text}}");
    await clickButton(session, "Add");
    await waitFor("the prompt in the store", () =>
      stored().customPrompts?.some((p) => p.label === "E2E Pirate" && p.enabled === true),
    );

    // Some text selected in the focused window for the hotkey to capture: the page's title.
    await session.execute(`const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    xdotool("key", "ctrl+shift+space");
    await waitFor("the floating window", () => visibleWindow(FLOATING_TITLE));
    try {
      await session.switchToPage("#floating");
      await waitFor("the custom prompt's tile", () =>
        session.findByText("button", "E2E Pirate", { contains: true }),
      );
      // Closed from its own page: switching the session back activates the settings window, and
      // the floating window may or may not have lost the focus by the time a hotkey would arrive.
      await session.keys(Key.ESCAPE);
      await waitFor("the floating window to hide", () => !visibleWindow(FLOATING_TITLE));
    } finally {
      await session.switchTo(settingsHandle);
    }
  });

  step("+ Prompt in the floating window opens the settings on the Prompts tab", async () => {
    await openTab(session, "General");
    await session.execute(`const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    xdotool("key", "ctrl+shift+space");
    await waitFor("the floating window", () => visibleWindow(FLOATING_TITLE));
    const floatingHandle = await session.switchToPage("#floating");
    await clickButton(session, "+ Prompt");
    await session.switchTo(settingsHandle);
    await waitFor("the Prompts tab in the open window", () => tabSelected(session, "Prompts"));

    // A settings page that is still loading gets the tab once it listens.
    await session.execute("window.electronAPI.closeWindow()");
    await waitFor("the settings window to close", () => !visibleWindow(SETTINGS_TITLE));
    await session.switchTo(floatingHandle);
    await session.execute("window.electronAPI.openSettings('prompts')");
    settingsHandle = await waitFor("the new settings page", () =>
      session.switchToPage("#settings"),
    );
    await waitFor("the Prompts tab in the new window", () => tabSelected(session, "Prompts"));
  });

  step("a recorded hotkey replaces the old one once saved", async () => {
    await openTab(session, "General");
    // The stored default is one of the presets: the recorder is one click away.
    await clickButton(session, "Or record a custom hotkey...");
    const recorder = await session.find("[aria-label='Hotkey recorder']");
    await recorder.click();
    await session.keys(Key.CONTROL, Key.ALT, "k");
    await waitFor("the recorded hotkey", async () => (await recorder.text()).includes("Alt + K"));
    await clickButton(session, "Save Settings");
    await waitFor("✓ Saved!", () => session.findByText("button", "✓ Saved!"));
    assert.equal(stored().hotkey, "CommandOrControl+Alt+K");

    xdotool("key", "ctrl+shift+space");
    await sleep(1500);
    assert.equal(visibleWindow(FLOATING_TITLE), null, "the old hotkey still opens the window");
    xdotool("key", "ctrl+alt+k");
    await waitFor("the floating window on the new hotkey", () => visibleWindow(FLOATING_TITLE));
    xdotool("key", "ctrl+alt+k");
    await waitFor("the floating window to hide", () => !visibleWindow(FLOATING_TITLE));
  });

  step(
    "settings and history written from the command line while Wordloom runs are kept",
    async () => {
      const invoke = (command, args) =>
        new Promise((resolve, reject) =>
          execFile(binary, ["invoke", command, JSON.stringify(args)], { env }, (error, stdout) =>
            error ? reject(error) : resolve(stdout),
          ),
        );
      const embedLinksChecked = () =>
        session.execute(`const box = [...document.querySelectorAll("input[type=checkbox]")].find((b) =>
        b.labels?.[0]?.textContent.includes("Enable automatic link embedding"));
        return box ? box.checked : null;`);
      await openTab(session, "General");
      assert.equal(await embedLinksChecked(), true);

      // A setting saved elsewhere shows in the open window, and its next save keeps it.
      await invoke("save_settings", { settings: { autoEmbedLinks: false } });
      await waitFor(
        "the open window to show the new setting",
        async () => !(await embedLinksChecked()),
      );
      await clickButton(session, "🌙 Dark");
      await waitFor("the theme in the store", () => stored().theme === "dark");
      assert.equal(stored().autoEmbedLinks, false);

      // Sixty additions, sixteen at a time, while the window saves the theme back and forth.
      await invoke("clear_history", {});
      const pending = Array.from({ length: 60 }, (_, i) => i);
      const runners = Array.from({ length: 16 }, async () => {
        for (let i = pending.shift(); i !== undefined; i = pending.shift()) {
          await invoke("add_history_item", {
            item: { inputText: `in ${i}`, outputText: `out ${i}`, actionLabel: "Rewrite" },
          });
        }
      });
      for (const theme of ["☀️ Light", "🌙 Dark", "☀️ Light"]) await clickButton(session, theme);
      await Promise.all(runners);
      await waitFor("the last theme in the store", () => stored().theme === "light");
      const history = stored().history;
      assert.equal(history.length, 60);
      assert.equal(new Set(history.map((entry) => entry.inputText)).size, 60);
      for (let i = 1; i < history.length; i++) {
        assert.ok(history[i].timestamp <= history[i - 1].timestamp, "newest first");
      }
    },
  );

  // The settings page is not told of a favourite starred in the floating window: its next save
  // must leave the store's favourites as they are.
  step(
    "a favourite starred in the floating window survives the settings window's save",
    async () => {
      await openTab(session, "General");
      const favourites = () => stored().favoriteActions ?? [];
      assert.ok(!favourites().includes("explain"));
      await session.switchToPage("#floating");
      try {
        await session.execute("window.electronAPI.toggleActionFavorite('explain')");
        await waitFor("the favourite in the store", () => favourites().includes("explain"));
      } finally {
        await session.switchTo(settingsHandle);
      }
      await clickButton(session, "🌙 Dark");
      await waitFor("the theme in the store", () => stored().theme === "dark");
      assert.ok(favourites().includes("explain"), JSON.stringify(favourites()));
    },
  );

  step("export writes the stored settings through the native save dialog", async () => {
    await clickButton(session, "📤 Export");
    await answerFileDialog("^Export Wordloom Settings$", exported, {});
    assert.equal(await takeAlert(session), `Settings exported successfully to:\n${exported}`);
    const file = JSON.parse(readFileSync(exported, "utf8"));
    assert.equal(file.hotkey, "CommandOrControl+Alt+K");
    assert.deepEqual(
      file.customPrompts.map((p) => p.label),
      ["E2E Pirate"],
    );
  });

  step(
    "import reads a settings file through the native open dialog and reloads the page",
    async () => {
      const file = JSON.parse(readFileSync(exported, "utf8"));
      const imported = join(home, "to-import.json");
      const copy = { ...file.customPrompts[0], id: "prompt-2-x", label: "Imported Prompt" };
      writeFileSync(
        imported,
        JSON.stringify({ ...file, theme: "dark", customPrompts: [...file.customPrompts, copy] }),
      );
      await clickButton(session, "📥 Import");
      await answerFileDialog("^Import Wordloom Settings$", imported, { locationKey: "ctrl+l" });
      assert.equal(await takeAlert(session), `Settings imported successfully from:\n${imported}`);
      await waitFor("the dark page", async () =>
        (await session.execute("return document.querySelector('#root > div').className")).includes(
          "settings-dark",
        ),
      );
      await openTab(session, "Prompts");
      await waitFor("the imported prompt", () => session.find("li[aria-label='Imported Prompt']"));
      assert.equal(stored().theme, "dark");
    },
  );

  step("the start-at-login switch writes and removes the session's autostart entry", async () => {
    const entry = join(home, "config", "autostart", `${APP_ID}.desktop`);
    const loginBox = (click = false) =>
      session.execute(
        `const box = [...document.querySelectorAll("input[type=checkbox]")].find((b) =>
      b.labels?.[0]?.textContent.includes("Start Wordloom when I log in"));
      if (!box) return null;
      if (arguments[0]) box.click();
      return box.checked;`,
        click,
      );
    await openTab(session, "General");
    await waitFor("the switch", async () => (await loginBox()) !== null);
    assert.equal(await loginBox(), false);
    await loginBox(true);
    await waitFor("the entry", () => existsSync(entry));
    assert.match(readFileSync(entry, "utf8"), /^Exec="[^"]*wordloom-desktop"$/m);
    await waitFor("the switch to show it", async () => (await loginBox()) === true);
    await loginBox(true);
    await waitFor("the entry to go", () => !existsSync(entry));
  });

  step("the update check shows an available update from the update server", async () => {
    await openTab(session, "General");
    await clickButton(session, "🔄 Check for Updates");
    const box = await waitFor("the result box", () => session.find("[role=status]"), 20000);
    const text = await box.text();
    assert.match(text, /🆕 Update available: v9\.9\.9 \(current: v1\.3\.5\)/);
    assert.match(text, /Faster paste/);
    assert.ok((await box.attribute("class")).includes("bg-amber-50"), "the box is amber");
    assert.ok(await session.findByText("[role=status] button", "Download Update"));
    assert.equal(updates.requests.length, 1);
    assert.equal(updates.requests[0].url, "/wp-json/wordloom/v1/app-info");
  });
});
