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

describe("webkit transport: calls with progress", () => {
  /** A shell that holds every progress call's answer until the test gives it. */
  function holdingShell() {
    const answers = new Map<number, (text: string) => void>();
    const { host, messages } = shellHost((m) =>
      m.type === "invoke" && m.id !== undefined
        ? new Promise((resolve) => answers.set(m.id as number, resolve))
        : Promise.resolve("null"),
    );
    const callIds = () =>
      messages.flatMap((m) => (m.type === "invoke" && m.id !== undefined ? [m.id] : []));
    return {
      host,
      messages,
      callIds,
      answer: (id: number, text: string) => answers.get(id)?.(text),
      progress: (id: number, piece: unknown) => host.__wordloomProgress?.(id, piece),
    };
  }

  it("gives each call its own id and routes its pieces to it until it answers", async () => {
    const shell = holdingShell();
    const transport = createWebkitTransport(shell.host);
    const first = vi.fn();
    const second = vi.fn();
    const answered = transport.invokeWithProgress("run_ai_action", { request: 1 }, first);
    void transport.invokeWithProgress("run_ai_action", { request: 2 }, second);
    const [a, b] = shell.callIds() as [number, number];
    expect(a).not.toBe(b);
    expect(shell.messages[0]).toEqual({
      type: "invoke",
      command: "run_ai_action",
      args: { request: 1 },
      id: a,
    });

    shell.progress(a, { text: "Hel" });
    shell.progress(b, { text: "Other" });
    shell.progress(a, { text: "lo" });
    shell.progress(a + b + 100, { text: "nobody's" });
    shell.answer(a, '{"result":"Hello","error":null}');
    await expect(answered).resolves.toEqual({ result: "Hello", error: null });
    shell.progress(a, { text: "late" });

    expect(first.mock.calls).toEqual([[{ text: "Hel" }], [{ text: "lo" }]]);
    expect(second.mock.calls).toEqual([[{ text: "Other" }]]);
  });

  it("on abort cancels once, drops later pieces, and still settles with the answer", async () => {
    const shell = holdingShell();
    const onProgress = vi.fn();
    const controller = new AbortController();
    const call = createWebkitTransport(shell.host).invokeWithProgress(
      "run_ai_action",
      {},
      onProgress,
      controller.signal,
    );
    const [id] = shell.callIds() as [number];
    shell.progress(id, { text: "Part" });
    controller.abort();
    controller.abort();
    shell.progress(id, { text: "ial" });
    shell.answer(id, '{"result":"Part","error":"Stopped","errorKind":"stopped"}');
    await expect(call).resolves.toMatchObject({ errorKind: "stopped" });

    expect(onProgress.mock.calls).toEqual([[{ text: "Part" }]]);
    expect(shell.messages.filter((m) => m.type === "cancel")).toEqual([{ type: "cancel", id }]);
  });

  it("sends no cancel for a call that has answered", async () => {
    const shell = holdingShell();
    const controller = new AbortController();
    const call = createWebkitTransport(shell.host).invokeWithProgress(
      "run_ai_action",
      {},
      vi.fn(),
      controller.signal,
    );
    shell.answer(shell.callIds()[0] as number, "null");
    await call;
    controller.abort();
    expect(shell.messages.map((m) => m.type)).toEqual(["invoke"]);
  });

  it("sends nothing for a signal aborted beforehand", async () => {
    const shell = holdingShell();
    const reason = new Error("gone");
    const call = createWebkitTransport(shell.host).invokeWithProgress(
      "run_ai_action",
      {},
      vi.fn(),
      AbortSignal.abort(reason),
    );
    await expect(call).rejects.toBe(reason);
    expect(shell.messages).toEqual([]);
  });

  it("keeps a throwing piece handler from breaking the shell's script", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shell = holdingShell();
    const onProgress = vi.fn(() => {
      throw new Error("broken view");
    });
    void createWebkitTransport(shell.host).invokeWithProgress("run_ai_action", {}, onProgress);
    const [id] = shell.callIds() as [number];
    shell.progress(id, { text: "a" });
    shell.progress(id, { text: "b" });
    expect(onProgress).toHaveBeenCalledTimes(2);
  });
});
