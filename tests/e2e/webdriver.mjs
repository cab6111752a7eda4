// A small W3C WebDriver client over HTTP, enough to drive Wordloom's page through
// WebKitWebDriver: sessions, elements, clicks, typing, key actions, alerts, scripts, screenshots.

import { createServer } from "node:net";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** A TCP port on 127.0.0.1 that was free a moment ago, for WebKitWebDriver to listen on. */
export async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.code = value?.error;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async start(driverUrl, capabilities) {
    const value = await request(driverUrl, "POST", "/session", {
      capabilities: { alwaysMatch: capabilities },
    });
    return new Session(driverUrl, value.sessionId);
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  async quit() {
    await this.command("DELETE", "").catch(() => undefined);
  }

  async find(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return new Element(this, value[ELEMENT]);
  }

  async findAll(css) {
    const values = await this.command("POST", "/elements", { using: "css selector", value: css });
    return values.map((value) => new Element(this, value[ELEMENT]));
  }

  /** The first element matching `css` whose text, trimmed, is `text` (or holds it, with `contains`). */
  async findByText(css, text, { contains = false } = {}) {
    for (const element of await this.findAll(css)) {
      const shown = (await element.text()).trim();
      if (contains ? shown.includes(text) : shown === text) return element;
    }
    throw new WebDriverError(404, {
      error: "no such element",
      message: `${css} with text ${text}`,
    });
  }

  execute(script, ...args) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /** Runs `script` until it calls its last argument; the value it was called with. */
  executeAsync(script, ...args) {
    return this.command("POST", "/execute/async", { script, args });
  }

  /** Presses keys in order and releases them in reverse: keys("\uE009", "\uE00A", "k"). */
  async keys(...keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
    await this.command("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }],
    });
    await this.command("DELETE", "/actions");
  }

  async alertText() {
    return this.command("GET", "/alert/text");
  }

  async acceptAlert() {
    await this.command("POST", "/alert/accept", {});
  }

  async screenshot() {
    return Buffer.from(await this.command("GET", "/screenshot"), "base64");
  }

  windowHandles() {
    return this.command("GET", "/window/handles");
  }

  switchTo(handle) {
    return this.command("POST", "/window", { handle });
  }

  /** Switches to the window whose page location ends with `hash`; its handle. */
  async switchToPage(hash) {
    for (const handle of await this.windowHandles()) {
      await this.switchTo(handle);
      if ((await this.execute("return location.hash")) === hash) return handle;
    }
    throw new WebDriverError(404, { error: "no such window", message: `no page ${hash}` });
  }

  windowRect() {
    return this.command("GET", "/window/rect");
  }

  setWindowRect(rect) {
    return this.command("POST", "/window/rect", rect);
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  command(method, path, body) {
    return this.session.command(method, `/element/${this.id}${path}`, body);
  }

  /** The element as a script argument. */
  reference() {
    return { [ELEMENT]: this.id };
  }

  click() {
    return this.command("POST", "/click", {});
  }

  type(text) {
    return this.command("POST", "/value", { text });
  }

  clear() {
    return this.command("POST", "/clear", {});
  }

  text() {
    return this.command("GET", "/text");
  }

  attribute(name) {
    return this.command("GET", `/attribute/${name}`);
  }

  property(name) {
    return this.command("GET", `/property/${name}`);
  }
}

/** Special keys of the WebDriver key table. */
export const Key = Object.freeze({
  CONTROL: "\uE009",
  SHIFT: "\uE008",
  ALT: "\uE00A",
  SPACE: "\uE00D",
  ENTER: "\uE007",
  ESCAPE: "\uE00C",
  BACKSPACE: "\uE003",
});

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(response.status, parsed.value);
  return parsed.value;
}
