// Screenshots of the floating window on the real application, for looking at its look: the action
// grid, an edited result with a tooltip, an error, a long wait, a stopped answer and the history
// marking it, and the search panel without engines, in light and dark mode. Not a test; run it
// inside scripts/with-test-session:
//
//   WORDLOOM_BINARY=build/wordloom WORDLOOM_FIXTURE_EDITOR=build/tests/fixtures/wordloom_fixture_editor \
//     node tests/e2e/floating_screenshots.mjs <output folder>

import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sleep, stopAppOfHome, waitFor, xdotool } from "./desktop.mjs";
import { freePort, Session } from "./webdriver.mjs";

const binary = process.env.WORDLOOM_BINARY;
const editorBinary = process.env.WORDLOOM_FIXTURE_EDITOR;
const driverPath = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const out = process.argv[2];
if (!binary || !editorBinary || !out) {
  console.error(
    "usage: WORDLOOM_BINARY=… WORDLOOM_FIXTURE_EDITOR=… node floating_screenshots.mjs <folder>",
  );
  process.exit(64);
}
mkdirSync(out, { recursive: true });

const SELECTED = "Their going to the libary tomorow.\nIt open at nine.\nBring you're card.";
const ANSWER = "They're going to the library tomorrow.\nIt opens at nine.\nBring your card.";
const EXPLANATION =
  "The text says that a group of people will visit the library tomorrow. It opens at nine " +
  "in the morning, and the reader is reminded to bring their library card along.";

// An explanation streamed word by word, 250 ms apart, until the client goes.
function streamSlowly(response) {
  const words = EXPLANATION.split(/(?<= )/);
  response.writeHead(200, { "Content-Type": "text/event-stream" });
  let sent = 0;
  const timer = setInterval(() => {
    if (sent === words.length) {
      clearInterval(timer);
      response.end("data: [DONE]\n\n");
      return;
    }
    const delta = { choices: [{ index: 0, delta: { content: words[sent] } }] };
    response.write(`data: ${JSON.stringify(delta)}\n\n`);
    sent += 1;
  }, 250);
  response.on("close", () => clearInterval(timer));
}

// A local OpenAI-compatible server: a rewrite fails, a longer text takes its time, an
// explanation streams in.
const ai = createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    const user = JSON.parse(body || "{}").messages?.find((m) => m.role === "user")?.content ?? "";
    const answer = () => {
      response.setHeader("Content-Type", "application/json");
      if (user.startsWith("Rewrite")) {
        response.statusCode = 429;
        response.end(JSON.stringify({ error: { message: "Rate limit reached for requests." } }));
      } else {
        response.end(
          JSON.stringify({ choices: [{ message: { role: "assistant", content: ANSWER } }] }),
        );
      }
    };
    if (user.startsWith("Explain")) streamSlowly(response);
    else if (user.startsWith("Expand")) setTimeout(answer, 9000);
    else answer();
  });
});
await new Promise((resolve) => ai.listen(0, "127.0.0.1", resolve));

async function shootTheme(theme) {
  const home = mkdtempSync(join(tmpdir(), "wordloom-floating-shots-"));
  const config = join(home, "config", "app.wordloom.Wordloom");
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, "wordloom-settings.json"),
    JSON.stringify({ openaiKey: "sk-local-shots", defaultProvider: "openai", theme }),
  );
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CACHE_HOME: join(home, "cache"),
    OPENAI_BASE_URL: `http://127.0.0.1:${ai.address().port}/v1`,
  };
  const ready = join(home, "editor.ready");
  const editor = spawn(
    editorBinary,
    [
      "--title",
      "Shots editor",
      "--text",
      SELECTED,
      "--select",
      `0:${SELECTED.length}`,
      "--out",
      join(home, "editor"),
    ],
    { stdio: "ignore" },
  );
  const port = await freePort();
  const driver = spawn(driverPath, [`--port=${port}`], { env, stdio: "ignore" });
  await sleep(1500);
  const session = await Session.start(`http://127.0.0.1:${port}`, {
    browserName: "wordloom",
    "webkitgtk:browserOptions": { binary, args: ["--automation"] },
  });
  const floatingWindow = () =>
    execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Wordloom$"])
      .toString()
      .trim()
      .split("\n")[0];
  const shot = async (name) => {
    await sleep(600);
    execFileSync("import", ["-window", floatingWindow(), join(out, `${name}-${theme}.png`)]);
    console.log(`${name}-${theme}`);
  };
  const click = async (css, text) => {
    await (
      await waitFor(`${css} ${text}`, () => session.findByText(css, text, { contains: true }))
    ).click();
    await sleep(300);
  };
  try {
    await waitFor(
      "the editor",
      () => existsSync(`${join(home, "editor")}.ready`) || existsSync(ready),
    );
    await waitFor("the floating page", () => session.switchToPage("#floating"));
    const id = (await xdotool("search", "--sync", "--onlyvisible", "--name", "Shots editor")).split(
      "\n",
    )[0];
    await xdotool("windowactivate", "--sync", id);
    await xdotool("mousemove", "600", "250");
    await xdotool("key", "ctrl+shift+space");
    await waitFor("the floating window", () => floatingWindow());
    await shot("actions");

    await click("button", "Fix Grammar");
    const result = await waitFor("the result", () => session.find("textarea[aria-label=Result]"));
    await result.click();
    await xdotool("key", "End", "exclam");
    await shot("result-edited");
    const back = await session.find("button[aria-label=Back]");
    const rect = await session.command("GET", `/element/${back.id}/rect`);
    const win = await session.command("GET", "/window/rect");
    await xdotool("mousemove", String(win.x + rect.x + 8), String(win.y + rect.y + 8));
    await sleep(900);
    await shot("tooltip");
    await back.click();

    await click("button", "Rewrite");
    await waitFor("the error", () => session.find("[role=alert]"));
    await shot("error");
    await click("button", "Back");

    await click("button", "Make Longer");
    await sleep(6500);
    await shot("loading");
    await waitFor("the slow result", () => session.find("textarea[aria-label=Result]"), 8000);
    await (await session.find("button[aria-label=Back]")).click();
    await sleep(300);

    await click("button", "Explain");
    await waitFor("the first words", () => session.find("textarea[aria-label=Result]"));
    await sleep(1500);
    await shot("streaming");
    await click("button", "Stop");
    await shot("stopped");
    await (await session.find("button[aria-label=Back]")).click();
    await sleep(300);

    // The history marks the stopped answer.
    await click("button", "History");
    await waitFor("the history", () => session.findByText("span", "Stopped"));
    await shot("history");
    await click("button", "← Back");

    await click("button", "Search");
    await shot("search-empty");
  } finally {
    await session.quit().catch(() => undefined);
    driver.kill();
    editor.kill();
    // The application stays in the tray after the session: this run's copy is ended, no other.
    await stopAppOfHome(binary, home);
    rmSync(home, { recursive: true, force: true });
  }
}

try {
  for (const theme of ["light", "dark"]) await shootTheme(theme);
} finally {
  ai.close();
}
