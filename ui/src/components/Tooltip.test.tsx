import { act, render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { advance, unmountNow } from "../test/timers";
import { placeTooltip, tooltip, TooltipLayer } from "./Tooltip";

describe("placeTooltip", () => {
  const size = { width: 80, height: 20 };
  const window = { width: 360, height: 420 };

  it.each([
    ["centred below", { left: 100, top: 50, width: 20, height: 20 }, window, { left: 70, top: 76 }],
    [
      "above at the bottom",
      { left: 100, top: 390, width: 20, height: 20 },
      window,
      { left: 70, top: 364 },
    ],
    [
      "inside the right edge",
      { left: 340, top: 50, width: 20, height: 20 },
      window,
      { left: 276, top: 76 },
    ],
    [
      "inside the left edge",
      { left: 0, top: 50, width: 20, height: 20 },
      window,
      { left: 4, top: 76 },
    ],
    [
      "below when there is no room either way",
      { left: 100, top: 10, width: 20, height: 20 },
      { width: 360, height: 40 },
      { left: 70, top: 36 },
    ],
  ])("puts the tooltip %s", (_name, anchor, viewport, place) => {
    expect(placeTooltip(anchor, size, viewport)).toEqual(place);
  });
});

/** A Back button that a click replaces by the next view, as in the floating window. */
function Views({ next = "grid" }: { next?: string }) {
  const [view, setView] = useState("result");
  return (
    <>
      {view === "result" ? (
        <button type="button" aria-label="Back" {...tooltip("Back")} onClick={() => setView(next)}>
          <span>←</span>
        </button>
      ) : (
        <button type="button" {...tooltip("Add to favorites")}>
          ☆
        </button>
      )}
      <TooltipLayer isDark={false} />
    </>
  );
}

/** A button that goes away without being pressed, while the layer stays. */
function Removable({ present }: { present: boolean }) {
  return (
    <>
      {present && (
        <button type="button" {...tooltip("Settings")}>
          ⚙
        </button>
      )}
      <TooltipLayer isDark={false} />
    </>
  );
}

describe("TooltipLayer", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  const setup = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime.bind(vi) });
  const back = () => screen.getByRole("button", { name: "Back" });
  const shownTip = () => screen.queryByRole("tooltip");

  it("shows the text once the pointer rests 500 ms, over the element's children too", async () => {
    const user = setup();
    render(<Views />);
    await user.hover(back());
    advance(499);
    expect(shownTip()).toBeNull();
    advance(1);
    expect(shownTip()).toHaveTextContent("Back");
    await user.hover(screen.getByText("←"));
    advance(1000);
    expect(shownTip()).toHaveTextContent("Back");
    await user.unhover(back());
    expect(shownTip()).toBeNull();
  });

  it("leaves nothing behind when a click replaces the element", async () => {
    const user = setup();
    render(<Views />);
    await user.hover(back());
    advance(500);
    await user.click(back());
    advance(2000);
    expect(screen.getByRole("button", { name: "☆" })).toBeInTheDocument();
    expect(shownTip()).toBeNull();
  });

  it("keeps it hidden after a press until the pointer comes back", async () => {
    const user = setup();
    render(<Views next="result" />);
    await user.hover(back());
    advance(500);
    await user.pointer({ keys: "[MouseLeft>]", target: back() });
    advance(2000);
    expect(shownTip()).toBeNull();
    await user.pointer({ keys: "[/MouseLeft]", target: back() });
    await user.unhover(back());
    await user.hover(back());
    advance(500);
    expect(shownTip()).toHaveTextContent("Back");
  });

  it("hides on a key press", async () => {
    const user = setup();
    render(<Views />);
    await user.hover(back());
    advance(500);
    await user.keyboard("/");
    expect(shownTip()).toBeNull();
  });

  it.each([
    ["shown", 500],
    ["still waiting", 200],
  ])("goes with an element taken away without a press while %s", async (_name, rest) => {
    const user = setup();
    const { rerender } = render(<Removable present />);
    await user.hover(screen.getByRole("button"));
    advance(rest);
    // As when a key or an answer draws the next view.
    await act(async () => {
      rerender(<Removable present={false} />);
      await Promise.resolve();
    });
    advance(1000);
    expect(shownTip()).toBeNull();
  });

  it("stops listening and waiting when it goes away", async () => {
    const user = setup();
    const { unmount } = render(<Views />);
    await user.hover(back());
    unmountNow(unmount);
    expect(vi.getTimerCount()).toBe(0);
  });
});
