import { describe, expect, it, vi } from "vitest";
import type { BridgeHost, WebView2Port } from "./webkitTransport";
import { createWebView2Transport } from "./webview2Transport";

/**
 * A WebView2 port whose host answers each message through `answer`, as the native host does;
 * a message `answer` gives null for stays unanswered.
 */
function webview2Host(
  answer: (message: Record<string, unknown>) => { ok: boolean; text: string } | null,
) {
  const listeners: ((event: { data: unknown }) => void)[] = [];
  const posted: unknown[] = [];
  const deliver = (data: unknown) => {
    for (const listener of listeners) listener({ data });
  };
  const port: WebView2Port = {
    postMessage(envelope) {
      posted.push(envelope);
      const { replyId, message } = envelope as {
        replyId: number;
        message: Record<string, unknown>;
      };
      // The host answers later, on its own turn.
      const reply = answer(message);
      if (reply) queueMicrotask(() => deliver({ replyId, ...reply }));
    },
    addEventListener: (_type, listener) => listeners.push(listener),
  };
  const host: BridgeHost = { chrome: { webview: port } };
  return { host, posted, deliver };
}

describe("WebView2 transport", () => {
  it("sends each message with its own reply id and settles the matching answer", async () => {
    const { host, posted } = webview2Host((m) =>
      m.command === "get_settings"
        ? { ok: true, text: '{"theme":"dark"}' }
        : { ok: false, text: "unknown command `nope`" },
    );
    const transport = createWebView2Transport(host);
    const [settings, refused] = await Promise.allSettled([
      transport.invoke("get_settings", {}),
      transport.invoke("nope", { a: 1 }),
    ]);
    expect(settings).toEqual({ status: "fulfilled", value: { theme: "dark" } });
    expect(refused).toMatchObject({
      status: "rejected",
      reason: new Error("unknown command `nope`"),
    });
    expect(posted).toEqual([
      { replyId: 1, message: { type: "invoke", command: "get_settings", args: {} } },
      { replyId: 2, message: { type: "invoke", command: "nope", args: { a: 1 } } },
    ]);
  });

  it("ignores messages that are not answers to its own requests", async () => {
    const { host, deliver } = webview2Host(() => ({ ok: true, text: "3" }));
    const transport = createWebView2Transport(host);
    deliver("not an object");
    deliver({ replyId: 99, ok: true, text: "stray" });
    deliver({ replyId: 1, ok: "yes", text: 5 });
    const handler = vi.fn();
    await transport.listen("show-floating", handler);
    host.__wordloomEvent?.("show-floating", "hello");
    expect(handler).toHaveBeenCalledWith("hello");
  });

  it("carries a progress call's id and its cancel in envelopes of their own", () => {
    const { host, posted } = webview2Host((m) =>
      m.type === "cancel" ? { ok: true, text: "null" } : null,
    );
    const onProgress = vi.fn();
    const controller = new AbortController();
    void createWebView2Transport(host).invokeWithProgress(
      "run_ai_action",
      { request: {} },
      onProgress,
      controller.signal,
    );
    const [sent] = posted as [{ message: { id: number } }];
    const id = sent.message.id;
    host.__wordloomProgress?.(id, { text: "Hi" });
    controller.abort();
    host.__wordloomProgress?.(id, { text: " there" });

    expect(onProgress.mock.calls).toEqual([[{ text: "Hi" }]]);
    expect(posted).toEqual([
      {
        replyId: 1,
        message: { type: "invoke", command: "run_ai_action", args: { request: {} }, id },
      },
      { replyId: 2, message: { type: "cancel", id } },
    ]);
  });

  it("rejects clearly outside WebView2", async () => {
    await expect(createWebView2Transport({}).invoke("get_settings", {})).rejects.toThrow(
      "Wordloom bridge unavailable",
    );
  });
});
