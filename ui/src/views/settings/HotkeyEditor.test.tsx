import { fireEvent, render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import { installFakeBridge } from "../../test/fakeBridge";
import { advance } from "../../test/timers";
import { CONFLICT_MESSAGE, missingModifierMessage } from "./hotkey";
import { HotkeyEditor } from "./HotkeyEditor";

/** The editor over a hotkey held like the settings page holds it. */
function Host({ initial, onChange }: { initial: string; onChange: (hotkey: string) => void }) {
  const [hotkey, setHotkey] = useState(initial);
  return (
    <HotkeyEditor
      hotkey={hotkey}
      onChange={(next) => {
        onChange(next);
        setHotkey(next);
      }}
    />
  );
}

function renderEditor(initial: string) {
  const onChange = vi.fn();
  const { unmount } = render(<Host initial={initial} onChange={onChange} />);
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime.bind(vi) });
  return { onChange, user, unmount };
}

const MISSING_MODIFIER_MESSAGE = missingModifierMessage("Super");

const recorder = () => screen.getByRole("button", { name: "Hotkey recorder" });
const presetList = () => screen.getByRole("combobox", { name: "Hotkey preset" });
/** A hotkey that is none of the presets, so the editor opens its recorder. */
const CUSTOM = "CommandOrControl+Alt+K";
const RECORDING = "⌨️ Press your desired key combination...";

describe("HotkeyEditor", () => {
  let api: ElectronAPI;
  /** The signal of each pause the editor asked the core for, in order. */
  const pauses = () =>
    vi.mocked(api.pauseHotkey).mock.calls.map(([signal]) => (signal.aborted ? "ended" : "held"));

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    api = installFakeBridge();
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("opens with the preset list when the hotkey is a preset, and chooses from it", async () => {
    const { onChange, user } = renderEditor("CommandOrControl+Shift+T");
    const list = screen.getByRole("combobox", { name: "Hotkey preset" });
    expect(list).toHaveValue("CommandOrControl+Shift+T");
    expect(screen.getAllByRole("option").map((option) => option.textContent)).toEqual([
      "Ctrl + Shift + T",
      "Ctrl + Shift + A",
      "Ctrl + Shift + Space",
      "Ctrl + Alt + Space",
      "Ctrl + Shift + E",
    ]);
    await user.selectOptions(list, "Ctrl + Alt + Space");
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+Alt+Space");
  });

  it.each([
    ["the store's default spelling", "CmdOrCtrl+Shift+Space", "CommandOrControl+Shift+Space"],
    ["another modifier order and case", "shift+ctrl+t", "CommandOrControl+Shift+T"],
  ])("shows a hotkey in %s as its preset, leaving it as stored", (_name, hotkey, value) => {
    const { onChange } = renderEditor(hotkey);
    expect(presetList()).toHaveValue(value);
    expect(screen.queryByRole("option", { name: /\(custom\)/ })).not.toBeInTheDocument();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("opens the recorder for a hotkey that is no preset and shows it in display form", () => {
    renderEditor(CUSTOM);
    expect(recorder()).toHaveTextContent("Ctrl + Alt + K");
    expect(screen.queryByRole("combobox")).not.toBeInTheDocument();
  });

  it("switches between the two modes without changing the hotkey", async () => {
    const { onChange, user } = renderEditor("CommandOrControl+Shift+E");
    await user.click(screen.getByRole("button", { name: "Or record a custom hotkey..." }));
    expect(recorder()).toHaveTextContent("Ctrl + Shift + E");
    await user.click(recorder());
    expect(recorder()).toHaveTextContent(RECORDING);
    await user.click(screen.getByRole("button", { name: "Use preset instead" }));
    expect(presetList()).toHaveValue("CommandOrControl+Shift+E");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("shows a custom hotkey in the preset list as a choice that cannot be picked", async () => {
    const { user } = renderEditor("Shift+Alt+K");
    await user.click(screen.getByRole("button", { name: "Use preset instead" }));
    const custom = screen.getByRole("option", { name: "Shift + Alt + K (custom)" });
    expect(custom).toBeDisabled();
    expect((custom as HTMLOptionElement).selected).toBe(true);
  });

  it.each([
    [
      "Control+Shift+Space",
      "{Control>}{Shift>}[Space]{/Shift}{/Control}",
      "CommandOrControl+Shift+Space",
      null,
    ],
    ["Shift+A", "{Shift>}A{/Shift}", "Shift+A", null],
    ["Control+Q", "{Control>}q{/Control}", "CommandOrControl+Q", CONFLICT_MESSAGE],
    ["Control+Shift+Q", "{Control>}{Shift>}Q{/Shift}{/Control}", "CommandOrControl+Shift+Q", null],
    ["Alt+F5", "{Alt>}{F5}{/Alt}", "Alt+F5", null],
  ])("records %s", async (_name, keys, hotkey, message) => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    expect(recorder()).toHaveFocus();
    await user.keyboard(keys);
    // The modifiers pressed on their own on the way were ignored.
    expect(onChange.mock.calls).toEqual([[hotkey]]);
    expect(recorder()).not.toHaveTextContent(RECORDING);
    if (message) {
      expect(screen.getByRole("alert")).toHaveTextContent(message);
      advance(2999);
      expect(screen.getByRole("alert")).toBeInTheDocument();
      advance(1);
    }
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("asks for a modifier when a key comes alone, shakes for 500 ms and keeps recording", async () => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    await user.keyboard("a");
    expect(onChange).not.toHaveBeenCalled();
    expect(recorder()).toHaveTextContent(RECORDING);
    expect(screen.getByRole("alert")).toHaveTextContent(MISSING_MODIFIER_MESSAGE);
    expect(recorder()).toHaveClass("wdlm-shake", "border-red-400");
    advance(500);
    expect(recorder()).not.toHaveClass("wdlm-shake");
    advance(2500);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    // Still listening: a combination with a modifier is taken.
    await user.keyboard("{Control>}k{/Control}");
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+K");
  });

  it("gives a repeated warning its full 3000 ms again", async () => {
    const { user } = renderEditor(CUSTOM);
    await user.click(recorder());
    await user.keyboard("a");
    advance(2000);
    await user.keyboard("b");
    advance(2000);
    expect(screen.getByRole("alert")).toHaveTextContent(MISSING_MODIFIER_MESSAGE);
    advance(1000);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("clears the message when recording starts again, and ignores keys while not recording", async () => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    await user.keyboard("{Control>}w{/Control}");
    expect(screen.getByRole("alert")).toHaveTextContent(CONFLICT_MESSAGE);
    await user.keyboard("{Control>}e{/Control}");
    expect(onChange).toHaveBeenCalledTimes(1);
    await user.click(recorder());
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it.each([
    ["Control+C", "{Control>}c{/Control}", "Ctrl + C"],
    ["Control+V", "{Control>}v{/Control}", "Ctrl + V"],
    ["Control+Shift+C", "{Control>}{Shift>}C{/Shift}{/Control}", "Ctrl + Shift + C"],
    ["Shift+Insert", "{Shift>}{Insert}{/Shift}", "Shift + Insert"],
  ])("refuses the editing key %s, says why and keeps recording", async (_name, keys, shown) => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    await user.keyboard(keys);
    expect(onChange).not.toHaveBeenCalled();
    expect(recorder()).toHaveTextContent(RECORDING);
    expect(screen.getByRole("alert")).toHaveTextContent(
      `${shown} is an editing key (copy, cut, paste, select all, undo, redo) that every application needs, so it cannot be the hotkey`,
    );
    expect(recorder()).toHaveClass("wdlm-shake", "border-red-400");
    await user.keyboard("{Control>}{Alt>}k{/Alt}{/Control}");
    expect(onChange.mock.calls).toEqual([["CommandOrControl+Alt+K"]]);
  });

  it("names Super among the modifiers, and records it", async () => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    await user.keyboard("k");
    expect(screen.getByRole("alert")).toHaveTextContent(
      "⚠️ Hotkey must include at least one modifier (Ctrl, Shift, Alt, or Super)",
    );
    await user.keyboard("{Meta>}k{/Meta}");
    expect(onChange).toHaveBeenCalledWith("Super+K");
  });

  it("cancels the recording on Escape, keeping the hotkey", async () => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    await user.keyboard("a");
    await user.keyboard("{Escape}");
    expect(recorder()).toHaveTextContent("Ctrl + Alt + K");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(onChange).not.toHaveBeenCalled();
    expect(pauses()).toEqual(["ended"]);
    // Keys after that are no longer recorded.
    await user.keyboard("{Control>}e{/Control}");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("pauses the hotkey while it records, and only then", async () => {
    const { user } = renderEditor(CUSTOM);
    expect(pauses()).toEqual([]);
    await user.click(recorder());
    expect(pauses()).toEqual(["held"]);
    await user.keyboard("a"); // refused: still recording, the same pause
    expect(pauses()).toEqual(["held"]);
    await user.keyboard("{Control>}e{/Control}");
    expect(pauses()).toEqual(["ended"]);
  });

  it.each([
    [
      "a switch to the presets",
      async () => {
        await Promise.resolve(fireEvent.click(screen.getByText("Use preset instead")));
      },
    ],
    // Wrapped in act, as the page going away ends its effects.
    [
      "the editor going away",
      async (unmount: () => void) => {
        await act(unmount);
      },
    ],
  ])("ends the pause with %s", async (_name, leave) => {
    const { user, unmount } = renderEditor(CUSTOM);
    await user.click(recorder());
    await leave(unmount);
    expect(pauses()).toEqual(["ended"]);
  });

  it("lets the hotkey work while the user is in another window, the recorder still listening", async () => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    fireEvent.blur(window);
    expect(pauses()).toEqual(["ended"]);
    expect(recorder()).toHaveTextContent(RECORDING);
    fireEvent.focus(window);
    expect(pauses()).toEqual(["ended", "held"]);
    await user.keyboard("{Control>}e{/Control}");
    expect(onChange).toHaveBeenCalledWith("CommandOrControl+E");
    expect(pauses()).toEqual(["ended", "ended"]);
  });

  it("keeps recording when the box loses the focus", async () => {
    const { onChange, user } = renderEditor(CUSTOM);
    await user.click(recorder());
    recorder().blur();
    expect(recorder()).toHaveTextContent(RECORDING);
    recorder().focus();
    await user.keyboard("{Alt>}{Shift>}[Space]{/Shift}{/Alt}");
    expect(onChange).toHaveBeenCalledWith("Shift+Alt+Space");
  });
});
