import { act, render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { DesktopShortcut, HotkeyStatusInfo } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { HotkeyStatus } from "./HotkeyStatus";

const COMMAND = "/home/me/.local/bin/wordloom trigger";
const HOTKEY = "CommandOrControl+Shift+Space";
const REGISTER = "Register as a GNOME keyboard shortcut";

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

/**
 * Renders the status over a bridge that answers `initial` (and `desktopShortcut` for GNOME's own
 * shortcut); `change` delivers an event.
 */
async function renderStatus(initial: HotkeyStatusInfo, desktopShortcut?: DesktopShortcut) {
  let change: (next: HotkeyStatusInfo) => void = () => undefined;
  const api = installFakeBridge({
    getHotkeyStatus: vi.fn(() => Promise.resolve(initial)),
    onHotkeyStatusChanged: vi.fn((handler: (next: HotkeyStatusInfo) => void) => {
      change = handler;
      return () => undefined;
    }),
    ...(desktopShortcut && {
      getDesktopShortcut: vi.fn(() => Promise.resolve(desktopShortcut)),
    }),
  });
  const utils = render(<HotkeyStatus hotkey={HOTKEY} />);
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
    render(<HotkeyStatus hotkey={HOTKEY} />);
    void act(() => change(status({ trigger: "Ctrl+Alt+K" })));
    await act(async () => {
      answer(status({ state: "waiting" }));
      await Promise.resolve();
    });
    expect(screen.getByRole("status").textContent).toBe("Set by the desktop: Ctrl+Alt+K");
  });

  describe("with GNOME's own keyboard shortcut", () => {
    const offered: DesktopShortcut = {
      available: true,
      registered: false,
      binding: "",
      command: COMMAND,
    };
    const binds: DesktopShortcut = {
      ...offered,
      registered: true,
      binding: "<Control><Shift>space",
      current: true,
    };
    const waylandGrab = status({ mechanism: "x11-grab" });

    // [case, hotkey status, GNOME's answer, note's sentence, offer inside the note, command]
    const SHORTCUT_CASES: [string, HotkeyStatusInfo, DesktopShortcut, string, boolean, boolean][] =
      [
        [
          "offered in a Wayland session served by the X11 grab: one note with both remedies",
          waylandGrab,
          offered,
          "To use it in every application, register it as a GNOME keyboard shortcut, or bind this command",
          true,
          true,
        ],
        [
          "registered for this hotkey: the note says it works everywhere, no command to bind",
          waylandGrab,
          binds,
          "GNOME's keyboard shortcut brings up Wordloom in every application.",
          true,
          false,
        ],
        [
          "registered for another key: offered again to update",
          waylandGrab,
          { ...binds, binding: "<Alt>F2", current: false },
          "register it as a GNOME keyboard shortcut, or bind this command",
          true,
          true,
        ],
        [
          "beside a portal's note: the offer stands on its own",
          status({ trigger: "Ctrl+Shift+Space" }),
          offered,
          "Set by the desktop: Ctrl+Shift+Space",
          false,
          false,
        ],
      ];

    it.each(SHORTCUT_CASES)("%s", async (_name, given, gnome, sentence, inside, command) => {
      await renderStatus(given, gnome);
      const note = screen.getByRole("status");
      await vi.waitFor(() => expect(note.textContent).toContain(sentence));
      const gnomeButtons = await screen.findAllByRole("button", { name: /GNOME|Update it/ });
      expect(gnomeButtons.every((button) => note.contains(button))).toBe(inside);
      expect(screen.queryByLabelText("Trigger command") !== null).toBe(command);
      expect(window.electronAPI.getDesktopShortcut).toHaveBeenCalledWith(HOTKEY);
    });

    it("is offered on its own where the hotkey needs no note (an X11 GNOME session)", async () => {
      await renderStatus(status({ mechanism: "x11-grab", waylandSession: false }), offered);
      expect(await screen.findByRole("button", { name: REGISTER })).toBeInTheDocument();
      expect(screen.queryByRole("status")).toBeNull();
    });
  });
});
