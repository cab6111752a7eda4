// Pasting into a window out of reach of simulated keys on the real application in a Wayland
// session, inside scripts/with-test-session: the stand-in portal (tests/fixtures/portal_stand_in.cpp)
// owns the desktop's portal on the test session bus, a fixture editor holds a selection while no X11
// window has the focus (so the source counts as a Wayland window), the hotkey (activated through the
// stand-in's GlobalShortcuts) brings up the floating window, and its page, driven through WebKitWebDriver, first pastes (left on the
// clipboard), then lets Wordloom paste and pastes again: the desktop is asked to type Ctrl+V.
//
//   node --test remote_paste_test.mjs
//   environment: WORDLOOM_BINARY, WORDLOOM_FIXTURE_EDITOR, WORDLOOM_PORTAL_STAND_IN,
//                WEBKIT_WEBDRIVER (default: on PATH)

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { startAppSession, waitFor, waitForFloatingPage } from "./desktop.mjs";

const BINARY = process.env.WORDLOOM_BINARY;
const FIXTURE_EDITOR = process.env.WORDLOOM_FIXTURE_EDITOR;
const STAND_IN = process.env.WORDLOOM_PORTAL_STAND_IN;
const WEBDRIVER = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const APP_ID = "app.wordloom.Wordloom";
const EDITOR_TITLE = "Wordloom remote paste fixture";

const run = promisify(execFile);
const readText = (file) => (existsSync(file) ? readFileSync(file, "utf8") : "");

describe(
  "pasting into a Wayland window through the desktop",
  { skip: !BINARY || !FIXTURE_EDITOR || !STAND_IN },
  () => {
    let root;
    let env;
    let portal;
    let portalLog;
    let driver;
    let session;
    let editor;

    const appLog = () => readText(join(root, "state", APP_ID, "logs", "wordloom.log"));
    const portalLines = () => readText(portalLog).split("\n").filter(Boolean);
    const keysTyped = () =>
      portalLines()
        .filter((line) => line.startsWith("NotifyKeyboardKeysym "))
        .map((line) => line.slice("NotifyKeyboardKeysym ".length));

    /** Calls the page's bridge and returns its answer. */
    async function bridge(name, ...args) {
      const answer = await session.executeAsync(
        `const done = arguments[arguments.length - 1];
        window.electronAPI[arguments[0]](...arguments[1])
          .then((value) => done({ ok: true, value }), (e) => done({ ok: false, message: String(e && e.message) }));`,
        name,
        args,
      );
      if (!answer.ok) throw new Error(`${name} failed: ${answer.message}`);
      return answer.value;
    }

    before(async () => {
      root = mkdtempSync(join(tmpdir(), "wordloom-remote-paste-"));
      env = {
        ...process.env,
        HOME: root,
        XDG_CONFIG_HOME: join(root, "config"),
        XDG_STATE_HOME: join(root, "state"),
        XDG_CACHE_HOME: join(root, "cache"),
        XDG_DATA_HOME: join(root, "data"),
      };
      portalLog = join(root, "portal.log");
      portal = spawn(STAND_IN, ["--log", portalLog], { stdio: "ignore" });
      await waitFor("the stand-in portal", () => portalLines().includes("ready"));

      ({ driver, session } = await startAppSession({
        driverPath: WEBDRIVER,
        binary: BINARY,
        env: { ...env, XDG_SESSION_TYPE: "wayland" },
      }));
      // The page the bridge calls below run in.
      await waitForFloatingPage(session);

      const out = join(root, "editor.txt");
      editor = spawn(
        FIXTURE_EDITOR,
        ["--title", EDITOR_TITLE, "--text", "hello world", "--select", "6:11", "--out", out],
        { stdio: "ignore" },
      );
      await waitFor("the fixture editor", () => existsSync(`${out}.ready`));
      // Minimised, the editor keeps its selection while no X11 window has the focus: to Wordloom
      // the focused window is then a Wayland one. (The WebDriver session shows the settings window.)
      await run("xdotool", [
        "search",
        "--sync",
        "--all",
        "--onlyvisible",
        "--name",
        `^(${EDITOR_TITLE}|Wordloom Settings)$`,
      ]).then(({ stdout }) =>
        Promise.all(
          stdout
            .trim()
            .split("\n")
            .map((id) => run("xdotool", ["windowminimize", "--sync", id])),
        ),
      );
      await waitFor("no X11 window with the focus", () =>
        run("xdotool", ["getactivewindow"]).then(
          () => false,
          () => true,
        ),
      );
      // The hotkey, bound through the stand-in's GlobalShortcuts, pressed as the desktop reports it.
      await waitFor("the hotkey bound through the portal", () =>
        appLog().includes("hotkey: bound through the GlobalShortcuts portal"),
      );
      await run("gdbus", [
        "call",
        "--session",
        "--dest",
        "org.freedesktop.portal.Desktop",
        "--object-path",
        "/org/freedesktop/portal/desktop",
        "--method",
        "app.wordloom.test.PortalControl.Activate",
        "process-selection",
      ]);
      await waitFor("the capture from the primary selection", () =>
        appLog().includes("trigger_process_selected_text: capture done, text_len=5"),
      );
    });

    after(async () => {
      await session?.quit();
      driver?.kill();
      editor?.kill();
      portal?.kill();
      if (root) rmSync(root, { recursive: true, force: true });
    });

    it("leaves the first paste on the clipboard and offers to let Wordloom paste", async () => {
      assert.deepEqual(await bridge("pasteText", "first"), {
        success: true,
        typed: false,
      });
      assert.deepEqual(await bridge("getRemotePaste"), {
        available: true,
        allowed: false,
      });
      assert.deepEqual(keysTyped(), []);
      assert.ok(
        !portalLines().some((line) => line.startsWith("SelectDevices")),
        "no keyboard asked for before it is allowed",
      );
    });

    it("types Ctrl+V through the desktop once allowed", async () => {
      // The test session runs no secret store: the permission lasts until Wordloom quits.
      assert.deepEqual(await bridge("allowRemotePaste"), {
        available: true,
        allowed: true,
        remembered: false,
      });
      assert.ok(
        portalLines().some((line) => / types=1 persist_mode=2 restore_token=-$/.test(line)),
        portalLines().join("\n"),
      );
      assert.deepEqual(await bridge("pasteText", "second"), {
        success: true,
      });
      assert.deepEqual(keysTyped(), ["0xffe3 1", "0x76 1", "0x76 0", "0xffe3 0"]);
      const log = appLog();
      assert.ok(
        log.includes("do_paste: typing Ctrl+V through the desktop's RemoteDesktop portal"),
        log,
      );
      assert.ok(
        log.includes(
          "remote paste: allowed until Wordloom quits (the permission could not be kept)",
        ),
        log,
      );
      assert.ok(!log.includes("token-1"), "the permission never reaches the log");
    });
  },
);
