import { act, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../test/fakeBridge";
import { unmountNow } from "../../test/timers";
import { FloatingPopup } from "./FloatingPopup";

describe("FloatingPopup (interim)", () => {
  it("shows the captured text with the action grid and stops listening when removed", async () => {
    let show: (text: string) => void = () => undefined;
    const dispose = vi.fn();
    installFakeBridge({
      getSettings: vi.fn(() => Promise.resolve({ disabledBuiltIns: ["explain"] })),
      onShowFloating: vi.fn((handler: (text: string) => void) => {
        show = handler;
        return dispose;
      }),
    });
    const { unmount } = render(<FloatingPopup />);
    await act(async () => {
      show("  Some selected words \n");
      await Promise.resolve();
    });
    expect(screen.getByText("“Some selected words”")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Fix Grammar/ })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Explain/ })).not.toBeInTheDocument();
    unmountNow(unmount);
    expect(dispose).toHaveBeenCalledTimes(1);
  });
});
