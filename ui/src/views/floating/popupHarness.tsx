// Test support: the floating view over a fake bridge, with the show event and
// the settings read under the test's control.
import { act, render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { expect, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import type { SettingsRecord } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { FloatingPopup, type FloatingView } from "./FloatingPopup";

// Effects of a render that happened outside `act` (after a promise settled
// between two user actions) run after the next frame, or after Preact's 35 ms
// fallback when frames are faked.
const AFTER_PAINT_MS = 40;

/** Lets pending promise chains, the renders they cause and their effects run. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
    await new Promise((done) => setTimeout(done, AFTER_PAINT_MS));
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve: (value: T) => void = () => undefined;
  let reject: (reason: unknown) => void = () => undefined;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export const TEXT = "Their going tomorow";

/** The options every AI action goes out with: its answer streams in and can be stopped. */
export const STREAMED: unknown = expect.objectContaining({
  onText: expect.any(Function) as unknown,
  signal: expect.any(AbortSignal) as unknown,
});
export const FIX_GRAMMAR = /Fix Grammar/;

/**
 * Renders the view into a `#root` element (the reveal works on it), with
 * `settings` answered by every read unless `overrides` says otherwise.
 */
export async function renderPopup(
  settings: SettingsRecord = {},
  overrides: Partial<ElectronAPI> = {},
) {
  let showHandler: (payload: string) => void = () => undefined;
  const api = installFakeBridge({
    getSettings: vi.fn(() => Promise.resolve(settings)),
    onShowFloating: vi.fn((handler: (payload: string) => void) => {
      showHandler = handler;
      return () => undefined;
    }),
    ...overrides,
  });
  const root = document.createElement("div");
  root.id = "root";
  document.body.appendChild(root);
  const utils = render(<FloatingPopup />, { container: root });
  await settle();

  /** Sends "show-floating" and lets the view settle. */
  const show = async (payload: string) => {
    await act(() => {
      showHandler(payload);
    });
    await settle();
  };
  const view = () => root.querySelector("[data-view]")?.getAttribute("data-view") as FloatingView;
  const user = userEvent.setup();
  /** Shows a text and presses the tile whose name matches. */
  const runTile = async (name: RegExp, text = TEXT) => {
    await show(text);
    await user.click(screen.getByRole("button", { name }));
    await settle();
  };
  return { ...utils, api, root, show, view, user, runTile };
}
