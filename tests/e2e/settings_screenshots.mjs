// Screenshots of the settings window on the real application, for looking at its look: each tab
// in light and dark mode with each colour preset, the editors' forms open, the result boxes and
// a narrow window. Not a test; run it inside scripts/with-test-session:
//
//   WORDLOOM_BINARY=build/wordloom node tests/e2e/settings_screenshots.mjs <output folder>

import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appProcessesOfHome } from "./app_processes.mjs";
import { freePort, Key, Session } from "./webdriver.mjs";

const binary = process.env.WORDLOOM_BINARY;
const driverPath = process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver";
const out = process.argv[2];
if (!binary || !out) {
  console.error("usage: WORDLOOM_BINARY=<wordloom> node settings_screenshots.mjs <output folder>");
  process.exit(64);
}
mkdirSync(out, { recursive: true });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const home = mkdtempSync(join(tmpdir(), "wordloom-settings-shots-"));
const config = join(home, "config", "app.wordloom.Wordloom");
mkdirSync(config, { recursive: true });
writeFileSync(
  join(config, "wordloom-settings.json"),
  JSON.stringify({
    hotkey: "CommandOrControl+Shift+E",
    disabledBuiltIns: ["make-longer"],
    customPrompts: [
      {
        id: "prompt-1-a",
        label: "Pirate Speak",
        prompt:
          "Talk like a pirate and keep every sentence short, however long the original is: {{text}}",
        icon: "🚀",
        enabled: true,
      },
      {
        id: "prompt-2-b",
        label: "Make it Formal",
        prompt: "Formal: {{text}}",
        icon: "",
        enabled: false,
      },
      {
        id: "prompt-3-c",
        label: "Emoji",
        prompt: "Add emoji: {{text}}",
        icon: "🌈",
        enabled: true,
      },
    ],
    customSearchEngines: [
      {
        id: "custom-1",
        name: "DuckDuckGo",
        url: "https://duckduckgo.com/?q={{query}}",
        enabled: true,
      },
      {
        id: "custom-2",
        name: "A search engine with a rather long name",
        url: "example.com/search/with/a/very/long/path/that/keeps/going?q={{query}}&lang=en",
        enabled: false,
      },
    ],
  }),
);

const updates = createServer((_request, response) => {
  response.setHeader("Content-Type", "application/json");
  response.end(
    JSON.stringify({
      version: "1.4.0",
      changelog: "Faster paste\nNew colour presets",
      downloads: { win_x64: "https://127.0.0.1:9/" },
    }),
  );
});
await new Promise((resolve) => updates.listen(0, "127.0.0.1", resolve));

// A local model server for the Providers tab: a model list and chat answers for the right key.
const models = createServer((request, response) => {
  response.setHeader("Content-Type", "application/json");
  if (request.headers.authorization !== "Bearer sk-local-shots") {
    response.statusCode = 401;
    response.end(JSON.stringify({ error: { message: "Invalid API key" } }));
  } else if (request.url === "/v1/models") {
    response.end(JSON.stringify({ data: [{ id: "llama3.1:8b" }, { id: "qwen2.5:14b" }] }));
  } else {
    response.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: "OK" } }] }));
  }
});
await new Promise((resolve) => models.listen(0, "127.0.0.1", resolve));
const modelsUrl = `http://127.0.0.1:${models.address().port}`;

const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, "config"),
  XDG_STATE_HOME: join(home, "state"),
  XDG_CACHE_HOME: join(home, "cache"),
  WORDLOOM_UPDATE_URL: `http://127.0.0.1:${updates.address().port}/`,
};
for (const name of ["OPENAI_API_KEY", "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL"]) delete env[name];
const port = await freePort();
const driver = spawn(driverPath, [`--port=${port}`], { env, stdio: "ignore" });
await sleep(1500);
const session = await Session.start(`http://127.0.0.1:${port}`, {
  browserName: "wordloom",
  "webkitgtk:browserOptions": { binary, args: ["--automation"] },
});

async function click(css, text, contains = false) {
  await (await session.findByText(css, text, { contains })).click();
  await sleep(250);
}

// The window as the X server shows it (WebDriver's own screenshots can stall on this view).
const settingsWindow = () =>
  execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Wordloom Settings$"])
    .toString()
    .trim()
    .split("\n")[0];

function resize(width, height) {
  execFileSync("xdotool", [
    "windowsize",
    "--sync",
    settingsWindow(),
    String(width),
    String(height),
  ]);
}

async function shot(name) {
  await sleep(500);
  execFileSync("import", ["-window", settingsWindow(), join(out, `${name}.png`)]);
  console.log(name);
}

try {
  await sleep(1500);
  await session.switchToPage("#settings");
  resize(700, 1000);
  await sleep(500);
  for (const mode of ["☀️ Light", "🌙 Dark"]) {
    const m = mode.includes("Dark") ? "dark" : "light";
    await click("[role=tab]", "General");
    await click("button", mode);
    for (const preset of ["Violet", "Ocean", "Sunset"]) {
      await click("[role=tab]", "General");
      await click("button", preset, true);
      await shot(`general-${m}-${preset.toLowerCase()}`);
      await click("[role=tab]", "Prompts");
      await shot(`prompts-${m}-${preset.toLowerCase()}`);
      await click("[role=tab]", "Search Engines");
      await shot(`engines-${m}-${preset.toLowerCase()}`);
    }
    // The Providers tab: nothing set, then a working local endpoint and a refused key.
    await click("[role=tab]", "Providers");
    await shot(`providers-${m}-unset`);
    if (m === "light") {
      await (await session.find("#openai-key")).type("sk-local-shots");
      await (await session.find("#openai-endpoint")).type(`${modelsUrl}/v1`);
      await (await session.find("#openai-model")).click();
      await sleep(500);
      await (await session.find("#anthropic-key")).type("sk-ant-refused");
      await (await session.find("#anthropic-endpoint")).type(modelsUrl);
      await (await session.find("#anthropic-model")).click();
    }
    for (const test of await session.findAll("button")) {
      if ((await test.text()) === "Test") await test.click();
    }
    await sleep(1000);
    await session.execute("document.querySelector('main').scrollTo(0, 0)");
    await shot(`providers-${m}-tested-top`);
    await session.execute("document.querySelector('main').scrollTo(0, 10000)");
    await shot(`providers-${m}-tested-bottom`);
    const endpoint = await session.find("#anthropic-endpoint");
    await endpoint.type("/ bad");
    await shot(`providers-${m}-invalid`);
    // Typed away, so the page hears it (a WebDriver clear sends no input event).
    for (let i = 0; i < 5; i++) await endpoint.type(Key.BACKSPACE);
    // Forms, boxes and messages, with the last preset.
    await click("[role=tab]", "Prompts");
    await click("button", "+ Add Prompt");
    await (await session.find("[aria-label='Choose icon']")).click();
    await shot(`prompts-${m}-form`);
    await click("[role=tab]", "Search Engines");
    await click("button", "+ Add Engine");
    await (await session.findByText("button", "Edit")).click();
    await shot(`engines-${m}-forms`);
    await click("[role=tab]", "General");
    await click("button", "Or record a custom hotkey...");
    const recorder = await session.find("[aria-label='Hotkey recorder']");
    await recorder.click();
    await session.keys("a");
    await (await session.find("input[type=checkbox]")).click();
    await click("button", "🔄 Check for Updates");
    await sleep(1500);
    await session.execute("document.querySelector('main').scrollTo(0, 0)");
    await shot(`general-${m}-messages`);
    await session.execute("document.querySelector('main').scrollTo(0, 10000)");
    await shot(`general-${m}-update`);
    await session.keys(Key.CONTROL, "q");
  }
  resize(560, 620);
  await shot("narrow-dark");
  await click("button", "☀️ Light");
  await shot("narrow-light");
} finally {
  await session.quit();
  driver.kill();
  // The application stays in the tray after the session: stop the one started for this run.
  for (const pid of appProcessesOfHome(binary, home)) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // ended meanwhile
    }
  }
  updates.closeAllConnections();
  updates.close();
  models.closeAllConnections();
  models.close();
  await sleep(500);
  rmSync(home, { recursive: true, force: true });
}
