import { render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import type { DesktopShortcut } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { DesktopShortcutOffer } from "./DesktopShortcutOffer";
import { REMOVE_QUESTION, registerQuestion, useDesktopShortcut } from "./useDesktopShortcut";

const COMMAND = "'/home/me/my apps/wordloom' trigger";
const HOTKEY = "CommandOrControl+Shift+Space";

const none: DesktopShortcut = { available: true, registered: false, binding: "", command: COMMAND };
const current: DesktopShortcut = {
  ...none,
  registered: true,
  binding: "<Control><Shift>space",
  current: true,
};
const otherKey: DesktopShortcut = { ...current, binding: "<Alt>F2", current: false };

/** The offer on its own, as the settings page shows it outside a status note. */
function Offer({ hotkey }: { hotkey: string }) {
  return <DesktopShortcutOffer hotkey={hotkey} shortcut={useDesktopShortcut(hotkey)} />;
}

function renderOffer(answer: DesktopShortcut, overrides: Partial<ElectronAPI> = {}) {
  const api = installFakeBridge({
    getDesktopShortcut: vi.fn(() => Promise.resolve(answer)),
    ...overrides,
  });
  const utils = render(<Offer hotkey={HOTKEY} />);
  return { api, user: userEvent.setup(), ...utils };
}

const button = (name: string | RegExp) => screen.findByRole("button", { name });

describe("DesktopShortcutOffer", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("shows nothing where the desktop has no shortcuts of its own", async () => {
    const { api, container } = renderOffer({ ...none, available: false });
    await vi.waitFor(() => expect(api.getDesktopShortcut).toHaveBeenCalledWith(HOTKEY));
    await Promise.resolve();
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    ["no entry yet", none, "Register as a GNOME keyboard shortcut"],
    ["an entry for another key", otherKey, "Update it to Ctrl + Shift + Space"],
  ])("registers the hotkey only once confirmed (%s)", async (_case, before, label) => {
    const confirm = vi
      .spyOn(window, "confirm")
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    const registerDesktopShortcut = vi.fn(() => Promise.resolve(current));
    const { user } = renderOffer(before, { registerDesktopShortcut });

    await user.click(await button(label));
    expect(confirm).toHaveBeenLastCalledWith(registerQuestion(HOTKEY, COMMAND));
    expect(registerDesktopShortcut).not.toHaveBeenCalled();

    await user.click(await button(label));
    expect(registerDesktopShortcut).toHaveBeenCalledWith(HOTKEY);
    expect(
      await screen.findByText("✓ Registered as a GNOME keyboard shortcut (<Control><Shift>space)."),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: label })).not.toBeInTheDocument();
  });

  it("removes the entry only once confirmed", async () => {
    const confirm = vi
      .spyOn(window, "confirm")
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    const removeDesktopShortcut = vi.fn(() => Promise.resolve(none));
    const { user } = renderOffer(current, { removeDesktopShortcut });
    const remove = await button("Remove the GNOME shortcut");

    await user.click(remove);
    expect(confirm).toHaveBeenLastCalledWith(REMOVE_QUESTION);
    expect(removeDesktopShortcut).not.toHaveBeenCalled();

    await user.click(remove);
    expect(removeDesktopShortcut).toHaveBeenCalledTimes(1);
    expect(await button("Register as a GNOME keyboard shortcut")).toBeInTheDocument();
    expect(
      screen.queryByRole("button", { name: "Remove the GNOME shortcut" }),
    ).not.toBeInTheDocument();
  });

  it.each([
    ["the desktop's refusal", () => Promise.resolve({ ...none, error: "Refused." }), "Refused."],
    ["a failed call", () => Promise.reject(new Error("No answer.")), "No answer."],
  ])("shows %s", async (_case, registerAnswer, shown) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const { user } = renderOffer(none, { registerDesktopShortcut: vi.fn(registerAnswer) });
    await user.click(await button("Register as a GNOME keyboard shortcut"));
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(await button("Register as a GNOME keyboard shortcut")).toBeEnabled();
  });

  it("asks again for each hotkey the editor shows", async () => {
    const { api, rerender } = renderOffer(none);
    await button("Register as a GNOME keyboard shortcut");
    rerender(<Offer hotkey="Ctrl+Alt+K" />);
    await vi.waitFor(() => expect(api.getDesktopShortcut).toHaveBeenLastCalledWith("Ctrl+Alt+K"));
  });
});
