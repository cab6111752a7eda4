// The floating window has at most one AI call out. Its answer streams in; the
// user may stop it and keep what it wrote so far, and the window drops it when
// it hides or starts another action. Whatever ends a call first decides how it
// ended, so a call is never taken as both stopped and answered.
import type { AIRunOptions } from "../../bridge";
import type { AIResponse } from "../../lib/types";

/** How an AI call ended. */
export type AICallEnd =
  | { kind: "answered"; answer: AIResponse }
  | { kind: "failed"; error: unknown }
  /** Stopped by the user; `text` is what arrived until then, trimmed. */
  | { kind: "stopped"; text: string }
  /** Cancelled because the window moved on: nothing of it is to be shown. */
  | { kind: "dropped" };

/** Sends one request with the call's options and resolves with the core's answer. */
export type AISender = (options: Required<AIRunOptions>) => Promise<AIResponse>;

interface RunningCall {
  readonly ended: Promise<AICallEnd>;
  /** Ends the call as stopped and cancels it; false when it had already ended. */
  stop(): boolean;
  /** Ends the call as dropped and cancels it; false when it had already ended. */
  drop(): boolean;
}

function startCall(send: AISender, onText: (received: string) => void): RunningCall {
  const controller = new AbortController();
  let received = "";
  let over = false;
  let settle: (end: AICallEnd) => void = () => undefined;
  const ended = new Promise<AICallEnd>((resolve) => {
    settle = resolve;
  });
  const finish = (end: AICallEnd) => {
    if (over) return false;
    over = true;
    settle(end);
    return true;
  };

  const options = {
    signal: controller.signal,
    onText: (piece: string) => {
      // Pieces that come after the end belong to nobody.
      if (over) return;
      received += piece;
      onText(received);
    },
  };
  try {
    send(options).then(
      (answer) => finish({ kind: "answered", answer }),
      (error: unknown) => finish({ kind: "failed", error }),
    );
  } catch (error) {
    finish({ kind: "failed", error });
  }

  const cancel = (end: AICallEnd) => {
    if (!finish(end)) return false;
    controller.abort();
    return true;
  };
  return {
    ended,
    stop: () => cancel({ kind: "stopped", text: received.trim() }),
    drop: () => cancel({ kind: "dropped" }),
  };
}

/** Holds the floating window's one AI call. */
export class AICallSlot {
  private call: RunningCall | null = null;

  /**
   * Starts a call, dropping the one that still runs. `onText` gets the whole
   * text received so far after each piece; the promise tells how the call ended.
   */
  start(send: AISender, onText: (received: string) => void): Promise<AICallEnd> {
    this.drop();
    this.call = startCall(send, onText);
    return this.call.ended;
  }

  /** Stops the running call, keeping its text; false when none runs. */
  stop(): boolean {
    return this.call?.stop() ?? false;
  }

  /** Drops the running call; false when none runs. */
  drop(): boolean {
    return this.call?.drop() ?? false;
  }
}
