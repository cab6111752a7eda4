import type { Transport } from "./transport";
import {
  type BridgeHost,
  type BridgeMessage,
  createMessageTransport,
  type WebView2Port,
  type WordloomMessageHandler,
} from "./webkitTransport";

/** An answer the native host posts back: the reply to the message with `replyId`. */
interface Reply {
  replyId: number;
  ok: boolean;
  text: string;
}

function isReply(data: unknown): data is Reply {
  if (typeof data !== "object" || data === null) return false;
  const reply = data as Record<string, unknown>;
  return (
    typeof reply.replyId === "number" &&
    typeof reply.ok === "boolean" &&
    typeof reply.text === "string"
  );
}

/**
 * WebView2 has no reply channel: each message goes out as `{replyId, message}`
 * and the host posts `{replyId, ok, text}` back, which settles the matching
 * promise (a rejection carries the host's text as the Error's message, as
 * WebKit's handler does).
 */
export function createWebView2Channel(port: WebView2Port): WordloomMessageHandler {
  const pending = new Map<
    number,
    { resolve: (text: string) => void; reject: (error: Error) => void }
  >();
  let nextReplyId = 1;
  port.addEventListener("message", (event) => {
    if (!isReply(event.data)) return;
    const waiting = pending.get(event.data.replyId);
    if (!waiting) return;
    pending.delete(event.data.replyId);
    if (event.data.ok) waiting.resolve(event.data.text);
    else waiting.reject(new Error(event.data.text));
  });
  return {
    postMessage(message: BridgeMessage): Promise<unknown> {
      const replyId = nextReplyId++;
      return new Promise<string>((resolve, reject) => {
        pending.set(replyId, { resolve, reject });
        port.postMessage({ replyId, message });
      });
    },
  };
}

/** The transport over WebView2's `window.chrome.webview`. */
export function createWebView2Transport(host: BridgeHost): Transport {
  const port = host.chrome?.webview;
  const channel = port ? createWebView2Channel(port) : undefined;
  return createMessageTransport(host, () => channel);
}
