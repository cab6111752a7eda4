// What the end-to-end tests share beside the WebDriver client: waiting, the desktop seen through
// xdotool, screenshots of failed steps, and starting the application in a WebDriver session and
// ending what that session left in the tray.

import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "node:test";
import { appProcessesOfHome } from "./app_processes.mjs";
import { freePort, Session } from "./webdriver.mjs";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a truthy value; that value, or a failure after `limitMs`. */
export async function waitFor(what, probe, limitMs = 10000) {
  const end = Date.now() + limitMs;
  let last;
  while (Date.now() < end) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

export const xdotool = (...args) => execFileSync("xdotool", args, { stdio: "pipe" }).toString();

/** The first visible window whose title matches `titlePattern`, or null. */
export function visibleWindow(titlePattern) {
  try {
    return xdotool("search", "--onlyvisible", "--name", titlePattern).trim().split("\n")[0] || null;
  } catch {
    return null;
  }
}

/**
 * One test step; with WORDLOOM_E2E_ARTIFACTS set, a failed step leaves a screenshot of the page
 * the session `currentSession()` shows.
 */
export function step(name, body, currentSession) {
  const artifacts = process.env.WORDLOOM_E2E_ARTIFACTS;
  it(name, async () => {
    try {
      await body();
    } catch (error) {
      const session = currentSession();
      if (artifacts && session) {
        const file = join(artifacts, `${name.replace(/[^a-z0-9]+/gi, "-")}.png`);
        await session.screenshot().then(
          (png) => writeFileSync(file, png),
          () => undefined,
        );
      }
      throw error;
    }
  });
}

/**
 * Starts WebKitWebDriver (`driverPath`, with `env`) on a free port and, through it, a session that
 * runs the application at `binary` with "--automation"; the driver's process and the session.
 * Each wait gives up after `limitMs`. A driver that never answers is stopped before the failure.
 */
export async function startAppSession({ driverPath, binary, env, limitMs = 10000 }) {
  const port = await freePort();
  const driver = spawn(driverPath, [`--port=${port}`], { env, stdio: "ignore" });
  const driverUrl = `http://127.0.0.1:${port}`;
  try {
    await waitFor("WebKitWebDriver", async () => (await fetch(`${driverUrl}/status`)).ok, limitMs);
    const session = await Session.start(driverUrl, {
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    return { driver, session };
  } catch (error) {
    driver.kill();
    throw error;
  }
}

/** The floating window's page once the application has opened it; its handle, switched to. */
export const waitForFloatingPage = (session, limitMs = 10000) =>
  waitFor("the floating window's page", () => session.switchToPage("#floating"), limitMs);

/**
 * The application started by WebKitWebDriver lives in the tray, so ending the session leaves it
 * running. Found by its executable and the run's private HOME, stopped, and waited for.
 */
export async function stopAppOfHome(binary, home) {
  for (const pid of appProcessesOfHome(binary, home)) {
    try {
      process.kill(pid, "SIGTERM");
      await waitFor("the application to end", () => {
        try {
          process.kill(pid, 0);
          return false;
        } catch {
          return true;
        }
      });
    } catch {
      // The process ended meanwhile.
    }
  }
}
