import { describe, expect, it } from "vitest";
import {
  type KeyPress,
  displayHotkey,
  editingKeyMessage,
  missingModifierMessage,
  presetFor,
  readKeyPress,
  superKeyName,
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
    ["CommandOrControl+Shift+Space", "Ctrl + Shift + Space"],
    ["CommandOrControl+Alt+G", "Ctrl + Alt + G"],
    // The store's default spelling, and the stored order kept.
    ["CmdOrCtrl+Shift+Space", "Ctrl + Shift + Space"],
    ["Shift+Alt+!", "Shift + Alt + !"],
    ["control+option+k", "Ctrl + Alt + K"],
    ["Ctrl++", "Ctrl + +"],
    ["Alt+F5", "Alt + F5"],
    // Not a hotkey the core reads: shown as stored.
    ["Ctrl+Shift", "Ctrl + Shift"],
    ["Hyper+K", "Hyper + K"],
    ["", ""],
  ])("%s → %s", (hotkey, shown) => {
    expect(displayHotkey(hotkey)).toBe(shown);
  });

  it.each(["Super+K", "Meta+K", "Cmd+K", "Command+K", "Win+K"])(
    "names the logo key of %s as the desktop does",
    (hotkey) => {
      expect(displayHotkey(hotkey, "Super")).toBe("Super + K");
      expect(displayHotkey(hotkey, "Win")).toBe("Win + K");
    },
  );

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/126.0", "Win"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "Super"],
  ])("calls the logo key by the platform of %s", (userAgent, name) => {
    expect(superKeyName(userAgent)).toBe(name);
  });
});

describe("the presets", () => {
  it.each([
    ["its own value", "CommandOrControl+Shift+Space", "CommandOrControl+Shift+Space"],
    ["the store's default spelling", "CmdOrCtrl+Shift+Space", "CommandOrControl+Shift+Space"],
    ["Ctrl", "Ctrl+Alt+Space", "CommandOrControl+Alt+Space"],
    ["another modifier order", "Shift+CommandOrControl+T", "CommandOrControl+Shift+T"],
    ["another case", "control+SHIFT+space", "CommandOrControl+Shift+Space"],
    ["spaces around the parts", "Ctrl + Shift + E", "CommandOrControl+Shift+E"],
  ])("match a hotkey in %s", (_name, hotkey, value) => {
    expect(presetFor(hotkey)?.value).toBe(value);
  });

  it.each([
    ["a modifier less", "Shift+Space"],
    ["a modifier more", "Ctrl+Shift+Alt+Space"],
    ["the logo key for Ctrl", "Super+Shift+Space"],
    ["another key", "Ctrl+Shift+K"],
    ["an unreadable text", "Ctrl+Shift+"],
    ["nothing", ""],
  ])("match no hotkey with %s", (_name, hotkey) => {
    expect(presetFor(hotkey)).toBeUndefined();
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
    ["Super+K (meta, the logo key)", press("k", { metaKey: true }), "Super+K", false],
    [
      "Control+Super+K",
      press("k", { ctrlKey: true, metaKey: true }),
      "CommandOrControl+Super+K",
      false,
    ],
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

  it("cancels on Escape alone, and records Escape with a modifier", () => {
    expect(readKeyPress(press("Escape"))).toEqual({ kind: "cancel" });
    expect(readKeyPress(press("Escape", { ctrlKey: true }))).toEqual({
      kind: "hotkey",
      hotkey: "CommandOrControl+Escape",
      conflicts: false,
    });
  });

  it.each([
    ["Control+C", press("c", { ctrlKey: true }), "Ctrl + C"],
    ["Control+Shift+V", press("V", { ctrlKey: true, shiftKey: true }), "Ctrl + Shift + V"],
    ["Control+Z", press("z", { ctrlKey: true }), "Ctrl + Z"],
    ["Shift+Insert", press("Insert", { shiftKey: true }), "Shift + Insert"],
  ])("refuses the editing key %s", (_name, keyPress, shown) => {
    expect(readKeyPress(keyPress, "Super")).toEqual({
      kind: "editing-key",
      message: `⚠️ ${shown} is an editing key (copy, cut, paste, select all, undo, redo) that every application needs, so it cannot be the hotkey`,
    });
  });
});

describe("editingKeyMessage", () => {
  // The same keys as the core's rule.
  it.each([
    "CommandOrControl+C",
    "Ctrl+X",
    "control+v",
    "CmdOrCtrl+A",
    "Ctrl+Z",
    "Ctrl+Y",
    "Shift+Insert",
    "Ctrl+Insert",
    "Ctrl+Shift+Insert",
    "Ctrl+Shift+C",
    "Shift+Ctrl+V",
    "Ctrl+Shift+Z",
  ])("refuses %s", (hotkey) => {
    expect(editingKeyMessage(hotkey)).toMatch(/ is an editing key \(copy, cut, paste, /);
  });

  it.each([
    "Ctrl+Alt+C",
    "Ctrl+Alt+V",
    "Alt+C",
    "Shift+C",
    "Ctrl+Super+C",
    "Cmd+C",
    "Super+Shift+V",
    "Ctrl+B",
    "Ctrl+Shift+Space",
    "Alt+Insert",
    "Insert",
    "Ctrl+Delete",
    "C",
    "Hyper+C",
    "",
  ])("leaves %s alone", (hotkey) => {
    expect(editingKeyMessage(hotkey)).toBeNull();
  });

  it("names the logo key as the desktop does", () => {
    expect(displayHotkey("Super+C", "Win")).toBe("Win + C");
    expect(missingModifierMessage("Win")).toBe(
      "⚠️ Hotkey must include at least one modifier (Ctrl, Shift, Alt, or Win)",
    );
  });
});
