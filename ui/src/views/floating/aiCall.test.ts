import { describe, expect, it, vi } from "vitest";
import type { AIRunOptions } from "../../bridge";
import type { AIResponse } from "../../lib/types";
import { deferred } from "./popupHarness";
import { type AICallEnd, AICallSlot } from "./aiCall";

/** A call whose pieces and answer the test sends. */
function heldCall(slot: AICallSlot) {
  const answer = deferred<AIResponse>();
  let options: Required<AIRunOptions> | undefined;
  const onText = vi.fn<(received: string) => void>();
  const ended = slot.start((given) => {
    options = given;
    return answer.promise;
  }, onText);
  const sent = options as Required<AIRunOptions>;
  return { ended, onText, answer, piece: sent.onText, signal: sent.signal };
}

const FINAL: AIResponse = { result: "Hello world", error: null };

describe("AICallSlot", () => {
  it("hands on the whole text so far and ends with the answer", async () => {
    const slot = new AICallSlot();
    const call = heldCall(slot);
    call.piece("\nHello");
    call.piece(" world ");
    call.answer.resolve(FINAL);
    await expect(call.ended).resolves.toEqual({ kind: "answered", answer: FINAL });
    expect(call.onText.mock.calls).toEqual([["\nHello"], ["\nHello world "]]);
    expect(call.signal.aborted).toBe(false);
  });

  it.each<[string, (slot: AICallSlot) => boolean, AICallEnd]>([
    [
      "a stop keeps the text so far, trimmed",
      (slot) => slot.stop(),
      { kind: "stopped", text: "Hel" },
    ],
    ["a drop keeps nothing", (slot) => slot.drop(), { kind: "dropped" }],
  ])("%s, cancels, and ignores what comes later", async (_name, cancel, end) => {
    const slot = new AICallSlot();
    const call = heldCall(slot);
    call.piece(" Hel");
    expect(cancel(slot)).toBe(true);
    call.piece("lo");
    call.answer.resolve(FINAL);

    await expect(call.ended).resolves.toEqual(end);
    expect(call.signal.aborted).toBe(true);
    expect(call.onText).toHaveBeenCalledTimes(1);
    expect(slot.stop()).toBe(false);
    expect(slot.drop()).toBe(false);
  });

  it("has nothing to stop once the answer is in", async () => {
    const slot = new AICallSlot();
    const call = heldCall(slot);
    call.answer.resolve(FINAL);
    await call.ended;
    expect(slot.stop()).toBe(false);
    expect(call.signal.aborted).toBe(false);
  });

  it("drops the running call when the next one starts", async () => {
    const slot = new AICallSlot();
    const first = heldCall(slot);
    const second = heldCall(slot);
    first.piece("late");
    await expect(first.ended).resolves.toEqual({ kind: "dropped" });
    expect(first.signal.aborted).toBe(true);
    expect(first.onText).not.toHaveBeenCalled();
    expect(second.signal.aborted).toBe(false);
  });

  it.each<[string, () => Promise<AIResponse>]>([
    ["a rejected call", () => Promise.reject(new Error("bridge gone"))],
    [
      "a sender that throws",
      () => {
        throw new Error("bridge gone");
      },
    ],
  ])("ends %s as failed", async (_name, send) => {
    const ended = new AICallSlot().start(send, vi.fn());
    await expect(ended).resolves.toEqual({ kind: "failed", error: new Error("bridge gone") });
  });
});
