import { act } from "@testing-library/preact";
import { vi } from "vitest";

/** Advances the fake clock, letting the components render what it triggers. */
export function advance(ms: number): void {
  void act(() => {
    vi.advanceTimersByTime(ms);
  });
}

/** Unmounts and runs the deferred effect cleanups at once. */
export function unmountNow(unmount: () => void): void {
  void act(unmount);
}
