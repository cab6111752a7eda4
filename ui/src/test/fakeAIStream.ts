import { act } from "@testing-library/preact";
import { vi } from "vitest";
import type { AIRunOptions } from "../bridge";
import type { AIRequest, AIResponse } from "../lib/types";

/** One `runAIAction` call, played by the test the way the core would. */
export interface StreamedCall {
  request: AIRequest;
  /** Whether the page has cancelled the call. */
  aborted(): boolean;
  /** Sends the next piece of the answer; it reaches the page even after a cancel. */
  send(piece: string): Promise<void>;
  /** Settles the call with the core's final answer. */
  answer(response: AIResponse): Promise<void>;
}

/**
 * A `runAIAction` whose calls stay open until the test answers them. Unlike
 * the real bridge it keeps delivering pieces of a cancelled call, so the page
 * must drop them itself.
 */
export function fakeAIStream() {
  const calls: StreamedCall[] = [];
  const runAIAction = vi.fn(
    (request: AIRequest, options?: AIRunOptions) =>
      new Promise<AIResponse>((resolve) => {
        calls.push({
          request,
          aborted: () => options?.signal?.aborted ?? false,
          send: (piece) =>
            act(() => {
              options?.onText?.(piece);
            }),
          answer: (response) =>
            act(async () => {
              resolve(response);
              await Promise.resolve();
            }),
        });
      }),
  );
  /** The call made `index` calls ago (0: the latest). */
  const call = (index = 0): StreamedCall => {
    const found = calls[calls.length - 1 - index];
    if (!found) throw new Error(`no call ${index} back: ${calls.length} made`);
    return found;
  };
  return { runAIAction, call };
}
