// The hotkey texts of the settings window: the presets, the display form and
// how one key press on the recorder becomes a hotkey text.

export interface HotkeyPreset {
  label: string;
  value: string;
}

export const HOTKEY_PRESETS: readonly HotkeyPreset[] = Object.freeze([
  { label: "Cmd/Ctrl + Shift + T", value: "CommandOrControl+Shift+T" },
  { label: "Cmd/Ctrl + Shift + A", value: "CommandOrControl+Shift+A" },
  { label: "Cmd/Ctrl + Shift + Space", value: "CommandOrControl+Shift+Space" },
  { label: "Cmd/Ctrl + Alt + Space", value: "CommandOrControl+Alt+Space" },
  { label: "Cmd/Ctrl + Shift + E", value: "CommandOrControl+Shift+E" },
]);

export const MISSING_MODIFIER_MESSAGE =
  "⚠️ Hotkey must include at least one modifier (Cmd/Ctrl, Shift, or Alt)";
export const CONFLICT_MESSAGE = "⚠️ This hotkey may conflict with system shortcuts";

/** Combinations that the desktop or most applications already use. */
const CONFLICTING = ["CommandOrControl+Q", "CommandOrControl+W", "CommandOrControl+Tab"];

const MODIFIER_KEYS = new Set(["Control", "Meta", "Shift", "Alt"]);

export function isPresetHotkey(hotkey: string): boolean {
  return HOTKEY_PRESETS.some((preset) => preset.value === hotkey);
}

/**
 * The hotkey as the recorder shows it: the first "CommandOrControl", "Shift"
 * and "Alt" become symbols and the "+" signs get spaces around them.
 */
export function displayHotkey(hotkey: string): string {
  return hotkey
    .replace("CommandOrControl", "⌘/Ctrl")
    .replace("Shift", "⇧")
    .replace("Alt", "⌥")
    .replaceAll("+", " + ");
}

/** The parts of a key event the recorder reads. */
export type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

export type RecordedPress =
  /** A modifier pressed on its own: keep recording. */
  | { kind: "modifier-only" }
  /** A key without any modifier: warn and keep recording. */
  | { kind: "missing-modifier" }
  | { kind: "hotkey"; hotkey: string; conflicts: boolean };

/** Reads one key press made while the recorder is listening. */
export function readKeyPress(press: KeyPress): RecordedPress {
  const modifiers: string[] = [];
  if (press.ctrlKey || press.metaKey) modifiers.push("CommandOrControl");
  if (press.shiftKey) modifiers.push("Shift");
  if (press.altKey) modifiers.push("Alt");

  if (MODIFIER_KEYS.has(press.key)) return { kind: "modifier-only" };
  if (modifiers.length === 0) return { kind: "missing-modifier" };

  // With Shift held the keyboard reports the shifted character; it is kept as is.
  const key =
    press.key === " " ? "Space" : press.key.length === 1 ? press.key.toUpperCase() : press.key;
  const hotkey = [...modifiers, key].join("+");
  return { kind: "hotkey", hotkey, conflicts: CONFLICTING.some((c) => hotkey.includes(c)) };
}
