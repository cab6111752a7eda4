// The hotkey texts of the settings window: the presets, how a stored hotkey is
// shown and compared, and how one key press on the recorder becomes a hotkey text.
// Wordloom runs on Linux and Windows, so keys are named as there ("Ctrl",
// "Alt", "Super" or "Win"); the stored text keeps whatever spelling it has.

export interface HotkeyPreset {
  label: string;
  value: string;
}

type Modifier = "Ctrl" | "Shift" | "Alt" | "Super";

/** Every modifier spelling the core reads (in lower case), and the key it means. */
const MODIFIERS: ReadonlyMap<string, Modifier> = new Map([
  ["cmdorctrl", "Ctrl"],
  ["commandorcontrol", "Ctrl"],
  ["ctrl", "Ctrl"],
  ["control", "Ctrl"],
  ["shift", "Shift"],
  ["alt", "Alt"],
  ["option", "Alt"],
  ["super", "Super"],
  ["cmd", "Super"],
  ["command", "Super"],
  ["meta", "Super"],
  ["win", "Super"],
]);

const MODIFIER_ORDER: readonly Modifier[] = ["Ctrl", "Shift", "Alt", "Super"];

interface ParsedHotkey {
  modifiers: Modifier[];
  key: string;
}

/** The parts of a hotkey text, or null when a part is no modifier or the key is missing. */
function parseHotkey(text: string): ParsedHotkey | null {
  const trimmed = text.trim();
  // The "+" key itself: a lone "+" or a trailing "++".
  const plusKey = trimmed === "+" || trimmed.endsWith("++");
  const cut = plusKey ? trimmed.length - 1 : trimmed.lastIndexOf("+");
  const key = plusKey ? "+" : trimmed.slice(cut + 1).trim();
  const head = cut > 0 ? trimmed.slice(0, cut - (plusKey ? 1 : 0)) : "";
  if (key === "" || MODIFIERS.has(key.toLowerCase())) return null;
  const modifiers: Modifier[] = [];
  for (const part of head === "" ? [] : head.split("+")) {
    const modifier = MODIFIERS.get(part.trim().toLowerCase());
    if (!modifier) return null;
    modifiers.push(modifier);
  }
  return { modifiers, key: key.length === 1 ? key.toUpperCase() : key };
}

/** What the logo key is called where the page runs: "Win" on Windows, else "Super". */
export function superKeyName(userAgent: string = navigator.userAgent): string {
  return userAgent.includes("Windows") ? "Win" : "Super";
}

/**
 * The hotkey as the page shows it: "CommandOrControl+Shift+Space" reads
 * "Ctrl + Shift + Space", in the stored order. A text the core would not read
 * is shown as stored, with spaces around its "+" signs.
 */
export function displayHotkey(hotkey: string, superName: string = superKeyName()): string {
  const parsed = parseHotkey(hotkey);
  if (!parsed) return hotkey.replaceAll("+", " + ");
  const names = parsed.modifiers.map((modifier) => (modifier === "Super" ? superName : modifier));
  return [...names, parsed.key].join(" + ");
}

/** One spelling for the keys a hotkey presses, whatever the spelling, order and case stored. */
function pressedKeys(hotkey: string): string | null {
  const parsed = parseHotkey(hotkey);
  if (!parsed) return null;
  const modifiers = MODIFIER_ORDER.filter((modifier) => parsed.modifiers.includes(modifier));
  return [...modifiers, parsed.key.toUpperCase()].join("+");
}

export const HOTKEY_PRESETS: readonly HotkeyPreset[] = Object.freeze(
  [
    "CommandOrControl+Shift+T",
    "CommandOrControl+Shift+A",
    "CommandOrControl+Shift+Space",
    "CommandOrControl+Alt+Space",
    "CommandOrControl+Shift+E",
  ].map((value) => ({ label: displayHotkey(value), value })),
);

/** The preset that presses the same keys as the hotkey, however either is spelled. */
export function presetFor(hotkey: string): HotkeyPreset | undefined {
  const keys = pressedKeys(hotkey);
  return keys === null ? undefined : HOTKEY_PRESETS.find((p) => pressedKeys(p.value) === keys);
}

/** The recorder's answer to a key without a modifier, naming the logo key as the desktop does. */
export function missingModifierMessage(superName: string = superKeyName()): string {
  return `⚠️ Hotkey must include at least one modifier (Ctrl, Shift, Alt, or ${superName})`;
}
export const CONFLICT_MESSAGE = "⚠️ This hotkey may conflict with system shortcuts";

const EDITING_LETTERS = new Set(["C", "X", "V", "A", "Z", "Y"]);

/**
 * Why a hotkey cannot be Wordloom's, or null: it is an editing key every application
 * needs, which Wordloom also types itself to copy and paste. Ctrl, with or without Shift,
 * plus C, X, V, A, Z or Y (the logo key copies on no desktop Wordloom runs on); Shift+Insert, Ctrl+Insert and Ctrl+Shift+Insert.
 * The core refuses the same keys when the settings are saved or imported.
 */
export function editingKeyMessage(
  hotkey: string,
  superName: string = superKeyName(),
): string | null {
  const parsed = parseHotkey(hotkey);
  if (!parsed) return null;
  const held = new Set(parsed.modifiers);
  const others = [...held].filter((modifier) => modifier !== "Shift");
  const key = parsed.key.toUpperCase();
  const editing = EDITING_LETTERS.has(key)
    ? others.length === 1 && others[0] === "Ctrl"
    : key === "INSERT" && held.size > 0 && others.every((modifier) => modifier === "Ctrl");
  if (!editing) return null;
  return `⚠️ ${displayHotkey(hotkey, superName)} is an editing key (copy, cut, paste, select all, undo, redo) that every application needs, so it cannot be the hotkey`;
}

/** Combinations that the desktop or most applications already use. */
const CONFLICTING = ["CommandOrControl+Q", "CommandOrControl+W", "CommandOrControl+Tab"];

const MODIFIER_KEYS = new Set(["Control", "Meta", "Shift", "Alt", "OS", "Super"]);

/** The parts of a key event the recorder reads. */
export type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

export type RecordedPress =
  /** A modifier pressed on its own: keep recording. */
  | { kind: "modifier-only" }
  /** Escape alone: stop recording, the hotkey unchanged. */
  | { kind: "cancel" }
  /** A key without any modifier: warn and keep recording. */
  | { kind: "missing-modifier" }
  /** An editing key (`editingKeyMessage`): refuse it, say why, and keep recording. */
  | { kind: "editing-key"; message: string }
  | { kind: "hotkey"; hotkey: string; conflicts: boolean };

/** Reads one key press made while the recorder is listening. */
export function readKeyPress(press: KeyPress, superName: string = superKeyName()): RecordedPress {
  const modifiers: string[] = [];
  if (press.ctrlKey) modifiers.push("CommandOrControl");
  if (press.shiftKey) modifiers.push("Shift");
  if (press.altKey) modifiers.push("Alt");
  // The logo key (Super, Win) is a modifier of its own here: Wordloom runs on no Mac.
  if (press.metaKey) modifiers.push("Super");

  if (MODIFIER_KEYS.has(press.key)) return { kind: "modifier-only" };
  if (modifiers.length === 0) {
    return press.key === "Escape" ? { kind: "cancel" } : { kind: "missing-modifier" };
  }

  // With Shift held the keyboard reports the shifted character; it is kept as is.
  const key =
    press.key === " " ? "Space" : press.key.length === 1 ? press.key.toUpperCase() : press.key;
  const hotkey = [...modifiers, key].join("+");
  const editing = editingKeyMessage(hotkey, superName);
  if (editing) return { kind: "editing-key", message: editing };
  return { kind: "hotkey", hotkey, conflicts: CONFLICTING.some((c) => hotkey.includes(c)) };
}
