import type { Transport, Unlisten } from "./transport";

/** The script message handler the native shell registers as "wordloom". */
export interface WordloomMessageHandler {
  postMessage(message: BridgeMessage): Promise<unknown>;
}

export type BridgeMessage =
  | { type: "invoke"; command: string; args: Record<string, unknown>; id?: number }
  | { type: "cancel"; id: number }
  | { type: "listen"; event: string }
  | { type: "unlisten"; event: string; id: number };

/** The parts of `window` the transports read and write. */
export interface BridgeHost {
  webkit?: { messageHandlers?: { wordloom?: WordloomMessageHandler } };
  chrome?: { webview?: WebView2Port };
  __wordloomEvent?: (event: string, payload: unknown) => void;
  __wordloomProgress?: (id: number, piece: unknown) => void;
}

/** The message port WebView2 gives a page (`window.chrome.webview`). */
export interface WebView2Port {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

export const BRIDGE_UNAVAILABLE = "Wordloom bridge unavailable";

type EventHandler = (payload: unknown) => void;
type ProgressHandler = (piece: unknown) => void;

/**
 * Builds the transport over WebKit's "wordloom" message handler and installs
 * the global event dispatcher that the native side calls with every event it
 * emits.
 *
 * Protocol: every message answers with the JSON text of its result (a listener
 * id for "listen"); a failed command rejects with an Error carrying the
 * rejection text. Events arrive as `__wordloomEvent(name, payload)` with the
 * payload already a JS value; the page keeps its handlers itself. An invoke
 * that carries an `id` (chosen by the page) gets its progress pieces as
 * `__wordloomProgress(id, piece)` before its answer, and `{type: "cancel", id}`
 * cancels it.
 */
export function createWebkitTransport(host: BridgeHost): Transport {
  return createMessageTransport(host, () => host.webkit?.messageHandlers?.wordloom);
}

/**
 * The same transport over a channel that answers each message: WebKit's
 * handler, or the reply-id channel built over WebView2's port.
 */
export function createMessageTransport(
  host: BridgeHost,
  channel: () => WordloomMessageHandler | undefined,
): Transport {
  const handlersByEvent = new Map<string, Map<number, EventHandler>>();

  host.__wordloomEvent = (event, payload) => {
    const handlers = handlersByEvent.get(event);
    if (!handlers) return;
    // A copy, so a handler that unsubscribes does not disturb the loop.
    for (const handler of [...handlers.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`[Bridge] handler for "${event}" failed:`, error);
      }
    }
  };

  // The calls that take progress, by id; a call leaves on its answer or its abort,
  // so a piece that comes later finds no handler and is dropped.
  const progressHandlers = new Map<number, ProgressHandler>();
  let nextCallId = 1;

  host.__wordloomProgress = (id, piece) => {
    const handler = progressHandlers.get(id);
    if (!handler) return;
    try {
      handler(piece);
    } catch (error) {
      console.error(`[Bridge] progress handler of call ${id} failed:`, error);
    }
  };

  const post = async (message: BridgeMessage): Promise<unknown> => {
    const handler = channel();
    if (!handler) throw new Error(BRIDGE_UNAVAILABLE);
    const reply = await handler.postMessage(message);
    return typeof reply === "string" ? (JSON.parse(reply) as unknown) : (reply ?? null);
  };

  return {
    invoke: (command, args) => post({ type: "invoke", command, args }),

    async invokeWithProgress(command, args, onProgress, signal): Promise<unknown> {
      signal?.throwIfAborted();
      const id = nextCallId++;
      progressHandlers.set(id, onProgress);
      const cancel = () => {
        // Only a call still waiting for its answer is worth cancelling, and only once.
        if (!progressHandlers.delete(id)) return;
        post({ type: "cancel", id }).catch((error: unknown) => {
          console.warn(`[Bridge] cancelling call ${id} failed:`, error);
        });
      };
      signal?.addEventListener("abort", cancel);
      try {
        return await post({ type: "invoke", command, args, id });
      } finally {
        progressHandlers.delete(id);
        signal?.removeEventListener("abort", cancel);
      }
    },

    async listen(event, handler): Promise<Unlisten> {
      const id = Number(await post({ type: "listen", event }));
      let handlers = handlersByEvent.get(event);
      if (!handlers) {
        handlers = new Map();
        handlersByEvent.set(event, handlers);
      }
      handlers.set(id, handler);
      let listening = true;
      return () => {
        if (!listening) return;
        listening = false;
        handlers.delete(id);
        post({ type: "unlisten", event, id }).catch((error: unknown) => {
          console.warn(`[Bridge] unlisten "${event}" failed:`, error);
        });
      };
    },
  };
}
