import { act, render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { HotkeyStatusInfo } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { HotkeyStatus } from "./HotkeyStatus";

const COMMAND = "/home/me/.local/bin/wordloom trigger";

function status(overrides: Partial<HotkeyStatusInfo>): HotkeyStatusInfo {
  return {
    mechanism: "portal",
    state: "bound",
    trigger: "",
    message: "",
    waylandSession: true,
    triggerCommand: COMMAND,
    ...overrides,
  };
}

/** Renders the status over a bridge that answers `initial`; `change` delivers an event. */
async function renderStatus(initial: HotkeyStatusInfo) {
  let change: (next: HotkeyStatusInfo) => void = () => undefined;
  const api = installFakeBridge({
    getHotkeyStatus: vi.fn(() => Promise.resolve(initial)),
    onHotkeyStatusChanged: vi.fn((handler: (next: HotkeyStatusInfo) => void) => {
      change = handler;
      return () => undefined;
    }),
  });
  const utils = render(<HotkeyStatus />);
  await act(async () => {
    await Promise.resolve();
  });
  return {
    ...utils,
    api,
    change: (next: HotkeyStatusInfo) => {
      void act(() => change(next));
    },
  };
}

describe("HotkeyStatus", () => {
  // [case, status, the sentence shown (null: nothing shown), command offered]
  const CASES: [string, HotkeyStatusInfo, string | null, boolean][] = [
    [
      "portal bound",
      status({ trigger: "Ctrl+Shift+Space" }),
      "Set by the desktop: Ctrl+Shift+Space",
      false,
    ],
    [
      "portal bound without keys",
      status({}),
      "Set by the desktop, which shows no keys for it yet.",
      false,
    ],
    [
      "portal waiting",
      status({ state: "waiting" }),
      "Confirm the shortcut in the desktop's dialog.",
      false,
    ],
    ["portal refused", status({ state: "refused" }), "The desktop refused the shortcut.", true],
    [
      "portal failed",
      status({ state: "failed", message: "the desktop closed the GlobalShortcuts session" }),
      "The desktop could not set the shortcut (the desktop closed the GlobalShortcuts session).",
      true,
    ],
    [
      "X11 grab in a Wayland session",
      status({ mechanism: "x11-grab", trigger: "Ctrl+Shift+Space" }),
      "In this Wayland session the hotkey works only while a Wordloom window or another X11 window has the focus.",
      true,
    ],
    [
      "X11 grab that failed",
      status({
        mechanism: "x11-grab",
        state: "failed",
        waylandSession: false,
        message: "X11 key grab failed: Ctrl+Alt+K is already taken by another program",
      }),
      "The hotkey is not active: X11 key grab failed: Ctrl+Alt+K is already taken by another program",
      false,
    ],
    ["X11 grab that works", status({ mechanism: "x11-grab", waylandSession: false }), null, false],
    [
      "Windows",
      status({ mechanism: "system", waylandSession: false, triggerCommand: "" }),
      null,
      false,
    ],
    ["no hotkey", status({ state: "none" }), null, false],
  ];

  it.each(CASES)("%s", async (_name, given, sentence, offersCommand) => {
    await renderStatus(given);
    if (sentence === null) {
      expect(screen.queryByRole("status")).toBeNull();
      return;
    }
    expect(screen.getByRole("status").textContent).toContain(sentence);
    const command = screen.queryByLabelText("Trigger command");
    expect(command?.textContent ?? null).toBe(offersCommand ? COMMAND : null);
  });

  it("offers no command where the platform has none", async () => {
    await renderStatus(status({ state: "refused", triggerCommand: "" }));
    expect(screen.getByRole("status").textContent).toContain("refused");
    expect(screen.queryByLabelText("Trigger command")).toBeNull();
  });

  it("copies the command", async () => {
    const { api } = await renderStatus(status({ mechanism: "x11-grab" }));
    await userEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(api.copyToClipboard).toHaveBeenCalledWith(COMMAND);
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
  });

  it("follows the desktop's answer as it arrives", async () => {
    const { change } = await renderStatus(status({ state: "waiting" }));
    expect(screen.getByRole("status").textContent).toContain("Confirm the shortcut");
    change(status({ trigger: "Super+W" }));
    expect(screen.getByRole("status").textContent).toBe("Set by the desktop: Super+W");
    change(status({ state: "refused" }));
    expect(screen.getByRole("status").textContent).toContain("The desktop refused the shortcut.");
  });

  it("keeps an event that arrives before the first read's answer", async () => {
    let answer: (value: HotkeyStatusInfo) => void = () => undefined;
    let change: (next: HotkeyStatusInfo) => void = () => undefined;
    installFakeBridge({
      getHotkeyStatus: vi.fn(() => new Promise<HotkeyStatusInfo>((resolve) => (answer = resolve))),
      onHotkeyStatusChanged: vi.fn((handler: (next: HotkeyStatusInfo) => void) => {
        change = handler;
        return () => undefined;
      }),
    });
    render(<HotkeyStatus />);
    void act(() => change(status({ trigger: "Ctrl+Alt+K" })));
    await act(async () => {
      answer(status({ state: "waiting" }));
      await Promise.resolve();
    });
    expect(screen.getByRole("status").textContent).toBe("Set by the desktop: Ctrl+Alt+K");
  });
});
