import { describe, expect, it, vi } from "vitest";
import {
  BRIDGE_UNAVAILABLE,
  type BridgeHost,
  type BridgeMessage,
  createWebkitTransport,
} from "./webkitTransport";

/** A host whose message handler answers like the native shell. */
function shellHost(reply: (message: BridgeMessage) => Promise<unknown>) {
  const messages: BridgeMessage[] = [];
  const host: BridgeHost = {
    webkit: {
      messageHandlers: {
        wordloom: {
          postMessage: (message) => {
            messages.push(message);
            return reply(message);
          },
        },
      },
    },
  };
  return { host, messages };
}

const emit = (host: BridgeHost, event: string, payload: unknown) => {
  host.__wordloomEvent?.(event, payload);
};

describe("webkit transport", () => {
  it("posts an invoke message and parses the JSON text of the answer", async () => {
    const { host, messages } = shellHost(() => Promise.resolve('{"result":"ok","error":null}'));
    const answer = await createWebkitTransport(host).invoke("run_ai_action", { request: { a: 1 } });
    expect(messages).toEqual([
      { type: "invoke", command: "run_ai_action", args: { request: { a: 1 } } },
    ]);
    expect(answer).toEqual({ result: "ok", error: null });
  });

  it("passes the shell's rejection on unchanged", async () => {
    const failure = new Error("invalid args `text` for command `paste_text`: missing");
    const { host } = shellHost(() => Promise.reject(failure));
    await expect(createWebkitTransport(host).invoke("paste_text", {})).rejects.toBe(failure);
  });

  it.each<[string, BridgeHost]>([
    ["no webkit object", {}],
    ["no message handlers", { webkit: {} }],
    ["no wordloom handler", { webkit: { messageHandlers: {} } }],
  ])("rejects clearly with %s", async (_name, host) => {
    const transport = createWebkitTransport(host);
    await expect(transport.invoke("get_settings", {})).rejects.toThrow(BRIDGE_UNAVAILABLE);
    await expect(transport.listen("show-floating", vi.fn())).rejects.toThrow(BRIDGE_UNAVAILABLE);
  });

  it("dispatches events to the handlers of that event only", async () => {
    let nextId = 1;
    const { host } = shellHost((m) =>
      Promise.resolve(m.type === "listen" ? String(nextId++) : "null"),
    );
    const transport = createWebkitTransport(host);
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    await transport.listen("show-floating", first);
    await transport.listen("show-floating", second);
    await transport.listen("navigate-to-tab", other);

    emit(host, "show-floating", "text");
    emit(host, "unknown-event", "x");

    expect(first).toHaveBeenCalledWith("text");
    expect(second).toHaveBeenCalledWith("text");
    expect(other).not.toHaveBeenCalled();
  });

  it("unlistens by removing the handler and telling the shell its id", async () => {
    const { host, messages } = shellHost((m) =>
      Promise.resolve(m.type === "listen" ? "7" : "null"),
    );
    const handler = vi.fn();
    const unlisten = await createWebkitTransport(host).listen("navigate-to-tab", handler);
    unlisten();
    unlisten();
    emit(host, "navigate-to-tab", "prompts");
    expect(handler).not.toHaveBeenCalled();
    expect(messages).toEqual([
      { type: "listen", event: "navigate-to-tab" },
      { type: "unlisten", event: "navigate-to-tab", id: 7 },
    ]);
  });

  it("keeps delivering to the other handlers when one throws", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let nextId = 1;
    const { host } = shellHost(() => Promise.resolve(String(nextId++)));
    const transport = createWebkitTransport(host);
    const after = vi.fn();
    await transport.listen("show-floating", () => {
      throw new Error("broken view");
    });
    await transport.listen("show-floating", after);
    emit(host, "show-floating", "text");
    expect(after).toHaveBeenCalledWith("text");
  });
});
