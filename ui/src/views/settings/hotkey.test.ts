import { describe, expect, it } from "vitest";
import {
  HOTKEY_PRESETS,
  type KeyPress,
  displayHotkey,
  isPresetHotkey,
  readKeyPress,
} from "./hotkey";

const press = (key: string, held: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...held,
});

describe("displayHotkey", () => {
  it.each([
    ["CommandOrControl+Shift+Space", "⌘/Ctrl + ⇧ + Space"],
    ["CommandOrControl+Alt+Space", "⌘/Ctrl + ⌥ + Space"],
    // The store's default keeps its modifier spelling: only Shift and "+" change.
    ["CmdOrCtrl+Shift+Space", "CmdOrCtrl + ⇧ + Space"],
    ["Shift+Alt+!", "⇧ + ⌥ + !"],
    ["", ""],
  ])("%s → %s", (hotkey, shown) => {
    expect(displayHotkey(hotkey)).toBe(shown);
  });
});

describe("isPresetHotkey", () => {
  it("knows every preset value and not the store's default spelling", () => {
    expect(HOTKEY_PRESETS.map((preset) => isPresetHotkey(preset.value))).toEqual(
      HOTKEY_PRESETS.map(() => true),
    );
    expect(isPresetHotkey("CmdOrCtrl+Shift+Space")).toBe(false);
  });
});

describe("readKeyPress", () => {
  it.each([
    [
      "Control+Shift+Space",
      press(" ", { ctrlKey: true, shiftKey: true }),
      "CommandOrControl+Shift+Space",
      false,
    ],
    ["Command+K (meta)", press("k", { metaKey: true }), "CommandOrControl+K", false],
    ["Shift+A", press("A", { shiftKey: true }), "Shift+A", false],
    [
      "Alt+Shift+1 reports the shifted character",
      press("!", { shiftKey: true, altKey: true }),
      "Shift+Alt+!",
      false,
    ],
    ["Control+F5 keeps the key name", press("F5", { ctrlKey: true }), "CommandOrControl+F5", false],
    ["Control+Q", press("q", { ctrlKey: true }), "CommandOrControl+Q", true],
    ["Control+W", press("w", { ctrlKey: true }), "CommandOrControl+W", true],
    ["Control+Tab", press("Tab", { ctrlKey: true }), "CommandOrControl+Tab", true],
    [
      "Control+Alt+Tab",
      press("Tab", { ctrlKey: true, altKey: true }),
      "CommandOrControl+Alt+Tab",
      false,
    ],
    [
      "Control+Shift+Q",
      press("Q", { ctrlKey: true, shiftKey: true }),
      "CommandOrControl+Shift+Q",
      false,
    ],
  ])("%s", (_name, keyPress, hotkey, conflicts) => {
    expect(readKeyPress(keyPress)).toEqual({ kind: "hotkey", hotkey, conflicts });
  });

  it.each([
    press("Control", { ctrlKey: true }),
    press("Meta", { metaKey: true }),
    press("Shift", { shiftKey: true }),
    press("Alt", { altKey: true }),
    press("Shift", { ctrlKey: true, shiftKey: true }),
  ])("ignores a lone modifier ($key)", (keyPress) => {
    expect(readKeyPress(keyPress)).toEqual({ kind: "modifier-only" });
  });

  it.each([press("a"), press(" "), press("F5"), press("Enter")])(
    "asks for a modifier when $key comes alone",
    (keyPress) => {
      expect(readKeyPress(keyPress)).toEqual({ kind: "missing-modifier" });
    },
  );
});
