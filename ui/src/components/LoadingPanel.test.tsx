import { render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { advance, unmountNow } from "../test/timers";
import { LOADING_MESSAGES, LoadingPanel, nextProgress } from "./LoadingPanel";

const FRAME_MS = 16;

describe("LoadingPanel", () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: [
        "setTimeout",
        "clearTimeout",
        "setInterval",
        "clearInterval",
        "requestAnimationFrame",
        "cancelAnimationFrame",
        "Date",
      ],
    });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  const message = () => screen.getByRole("status");

  it("has the 25 messages", () => {
    expect(LOADING_MESSAGES).toHaveLength(25);
    expect(LOADING_MESSAGES[0]).toBe("Teaching AI to read...");
    expect(LOADING_MESSAGES[24]).toBe("Processing genius mode...");
  });

  it.each([
    [0, 0],
    [0.999, 24],
  ])("starts at a random message (random %d → message %d)", (random, index) => {
    vi.spyOn(Math, "random").mockReturnValue(random);
    render(<LoadingPanel />);
    expect(message()).toHaveTextContent(LOADING_MESSAGES[index] ?? "");
  });

  it("fades the message out every 2800 ms and shows the next one 220 ms later", () => {
    vi.spyOn(Math, "random").mockReturnValue(0);
    render(<LoadingPanel />);
    advance(2799);
    expect(message()).toHaveStyle({ opacity: "1" });
    advance(1);
    expect(message()).toHaveStyle({ opacity: "0" });
    expect(message()).toHaveTextContent(LOADING_MESSAGES[0] ?? "");
    advance(220);
    expect(message()).toHaveStyle({ opacity: "1" });
    expect(message()).toHaveTextContent(LOADING_MESSAGES[1] ?? "");
  });

  it("wraps from the 25th message to the first", () => {
    vi.spyOn(Math, "random").mockReturnValue(0.99);
    render(<LoadingPanel />);
    expect(message()).toHaveTextContent(LOADING_MESSAGES[24] ?? "");
    advance(2800 + 220);
    expect(message()).toHaveTextContent(LOADING_MESSAGES[0] ?? "");
  });

  it("grows the progress bar frame by frame and stops at 92", () => {
    render(<LoadingPanel />);
    const bar = screen.getByRole("progressbar");
    expect(bar).toHaveAttribute("aria-valuenow", "0");
    advance(FRAME_MS);
    expect(bar).toHaveAttribute("aria-valuenow", "2");
    advance(60 * FRAME_MS);
    expect(Number(bar.getAttribute("aria-valuenow"))).toBeLessThan(92);
    advance(10_000);
    expect(bar).toHaveAttribute("aria-valuenow", "92");
    expect(bar.firstElementChild).toHaveStyle({ width: "92%" });
    expect(vi.getTimerCount()).toBe(2); // only the message rotation and the clock are left
  });

  it("shows the seconds waited from the fifth on, each second anew", () => {
    render(<LoadingPanel />);
    advance(4999);
    expect(screen.queryByRole("timer")).not.toBeInTheDocument();
    advance(1);
    expect(screen.getByRole("timer")).toHaveTextContent(/^5 s$/);
    advance(999);
    expect(screen.getByRole("timer")).toHaveTextContent(/^5 s$/);
    advance(1);
    expect(screen.getByRole("timer")).toHaveTextContent(/^6 s$/);
    advance(6000);
    expect(screen.getByRole("timer")).toHaveTextContent(/^12 s$/);
  });

  it("counts by the clock, so late ticks do not slow it down", () => {
    render(<LoadingPanel />);
    // The clock moves on while no timer runs, as when the page was busy.
    vi.setSystemTime(Date.now() + 20_000);
    advance(1000);
    expect(screen.getByRole("timer")).toHaveTextContent(/^21 s$/);
  });

  it.each([
    ["offers Stop while the action can be stopped", true],
    ["offers no Stop otherwise", false],
  ])("%s", (_name, stoppable) => {
    const onStop = vi.fn();
    render(<LoadingPanel onStop={stoppable ? onStop : undefined} />);
    const stop = screen.queryByRole("button", { name: "Stop" });
    expect(stop !== null).toBe(stoppable);
    stop?.click();
    expect(onStop).toHaveBeenCalledTimes(stoppable ? 1 : 0);
  });

  it("stops every timer and frame when it goes away", () => {
    const { unmount } = render(<LoadingPanel />);
    advance(2800 + 100); // a fade is under way
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    unmountNow(unmount);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("nextProgress", () => {
  it.each([
    [0, 2.2],
    [69.9, 72.1],
    [70, 70.6],
    [84.9, 85.5],
    [85, 85.12],
    [91.95, 92],
    [92, 92],
  ])("%d → %d", (value, next) => {
    expect(nextProgress(value)).toBeCloseTo(next, 10);
  });
});
