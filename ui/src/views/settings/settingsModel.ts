import type { SettingsRecord } from "../../lib/types";

/** What the page shows until the native side has answered with the stored settings. */
export const PAGE_DEFAULT_SETTINGS: Readonly<SettingsRecord> = Object.freeze({
  openaiKey: "",
  anthropicKey: "",
  defaultProvider: "openai",
  openaiModel: "gpt-4o",
  anthropicModel: "claude-3-5-sonnet-20241022",
  hotkey: "CmdOrCtrl+Shift+Space",
  customPrompts: [],
  outputMode: "clipboard",
  formattingMode: "auto",
  disabledBuiltIns: [],
  customSearchEngines: [],
  theme: "light",
  restoreClipboardAfterPaste: false,
});

export type TabId = "general" | "providers" | "prompts" | "search-engines";

export const TABS: readonly { id: TabId; label: string }[] = Object.freeze([
  { id: "general", label: "General" },
  { id: "providers", label: "Providers" },
  { id: "prompts", label: "Prompts" },
  { id: "search-engines", label: "Search Engines" },
]);

/**
 * Where "navigate-to-tab" may lead besides a tab: the Prompts tab with the form
 * of a new prompt open ("+ Prompt" of the floating window).
 */
export const ADD_PROMPT_DESTINATION = "add-prompt";

export function isTabId(value: unknown): value is TabId {
  return TABS.some((tab) => tab.id === value);
}

/** The vendor's support page, opened by the footer's help link. */
export const SUPPORT_URL = "https://wordloom.app/support";

/** The record with one key replaced; the key keeps its place, a new key goes last. */
export function withKey<K extends keyof SettingsRecord>(
  record: SettingsRecord,
  key: K,
  value: SettingsRecord[K],
): SettingsRecord {
  return { ...record, [key]: value };
}

/** Whether two records differ as JSON text, member order included. */
export function recordsDiffer(a: SettingsRecord, b: SettingsRecord): boolean {
  return JSON.stringify(a) !== JSON.stringify(b);
}

/**
 * The members of `record` whose values, as JSON text, are not those of `base`.
 * A save sends these against the record last read or written: the others are
 * left to the store, which may hold newer values than the page shows (a
 * favourite starred or a floating window resized since the page read them, or
 * a change another process made a moment ago).
 */
export function changedMembers(record: SettingsRecord, base: SettingsRecord): SettingsRecord {
  const members = record as Record<string, unknown>;
  const baseMembers = base as Record<string, unknown>;
  const differing: Record<string, unknown> = {};
  for (const key of Object.keys(members)) {
    if (JSON.stringify(members[key]) !== JSON.stringify(baseMembers[key]))
      differing[key] = members[key];
  }
  return differing;
}

/**
 * The working copy after another process saved `fresh`: every member the user
 * has not edited (still as in `saved`) takes the fresh value; edits stay.
 */
export function mergeOutsideChange(
  working: SettingsRecord,
  saved: SettingsRecord,
  fresh: SettingsRecord,
): SettingsRecord {
  return { ...fresh, ...changedMembers(working, saved) };
}

const SAVED_AT_ONCE_LISTS = [
  "customPrompts",
  "customSearchEngines",
  "disabledBuiltIns",
  "favoriteActions",
] as const;
const SAVED_AT_ONCE_VALUES = ["themePreset", "customThemeColor", "customHeaderColor"] as const;

/**
 * The part of the record that is saved as soon as it changes (the lists and
 * the colours), as one text, so that a change of any of them is one change.
 */
export function savedAtOnceKey(record: SettingsRecord): string {
  return JSON.stringify([
    ...SAVED_AT_ONCE_LISTS.map((key) => record[key]),
    ...SAVED_AT_ONCE_VALUES.map((key) => record[key]),
  ]);
}

/** `disabledBuiltIns` after checking (removes every occurrence) or unchecking (appends) an id. */
export function toggleDisabledBuiltIn(
  disabled: readonly string[] | undefined,
  id: string,
  checked: boolean,
): string[] {
  const list = disabled ?? [];
  return checked ? list.filter((entry) => entry !== id) : [...list, id];
}
