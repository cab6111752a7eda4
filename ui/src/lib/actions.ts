import builtInActions from "./builtInActions.json";
import type { CustomPrompt, SettingsRecord } from "./types";

/** Something the user can apply to the captured text. */
export interface ActionRecord {
  id: string;
  label: string;
  /** One emoji; shown as {@link FALLBACK_ICON} when empty or missing. */
  icon?: string;
  /** A template containing "{{text}}", or one of the two action markers. */
  prompt: string;
  /** True on every built-in action; absent on custom prompts. */
  isBuiltIn?: boolean;
  /** Custom prompts only. */
  enabled?: boolean;
}

export const FALLBACK_ICON = "✨";

/** The icon to draw for an action. */
export function actionIcon(action: Pick<ActionRecord, "icon">): string {
  return action.icon ? action.icon : FALLBACK_ICON;
}

/**
 * The built-in actions, in catalogue order. The table lives in
 * builtInActions.json, which the core embeds too (its command line runs the
 * same actions); "search" and "extract-links" carry the markers of
 * ./markers instead of a prompt template.
 */
export const BUILT_IN_ACTIONS: readonly ActionRecord[] = Object.freeze(
  builtInActions.map((action): ActionRecord => ({ ...action, isBuiltIn: true })),
);

/** The built-in actions the user has not switched off, in catalogue order. */
export function offeredBuiltIns(settings: SettingsRecord | null | undefined): ActionRecord[] {
  const disabled = new Set(settings?.disabledBuiltIns ?? []);
  return BUILT_IN_ACTIONS.filter((action) => !disabled.has(action.id));
}

/** The enabled custom prompts, in the user's order. */
export function offeredCustomPrompts(settings: SettingsRecord | null | undefined): CustomPrompt[] {
  // The records come from the settings file unchecked: only a real `true` counts.
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-boolean-literal-compare
  return (settings?.customPrompts ?? []).filter((prompt) => prompt.enabled === true);
}

export interface GridControls {
  /** Text typed in the grid's filter box. */
  filter: string;
  /** The favourites-only switch. */
  favoritesOnly: boolean;
  /** Ids of favourite actions, built-in and custom mixed. */
  favoriteActions: readonly string[];
}

/** Whether the favourites-only switch can be used (some favourite exists). */
export function favoritesSwitchEnabled(favoriteActions: readonly string[]): boolean {
  return favoriteActions.length > 0;
}

/**
 * One section of the action grid: filtered by label (plain substring, any
 * letter case), reduced to favourites while that switch is in effect, and
 * favourites first, each group keeping its own order.
 */
export function gridList<T extends Pick<ActionRecord, "id" | "label">>(
  entries: readonly T[],
  { filter, favoritesOnly, favoriteActions }: GridControls,
): T[] {
  const needle = filter.toLowerCase();
  const favorites = new Set(favoriteActions);
  const onlyFavorites = favoritesOnly && favoritesSwitchEnabled(favoriteActions);
  const kept = entries.filter(
    (entry) =>
      entry.label.toLowerCase().includes(needle) && (!onlyFavorites || favorites.has(entry.id)),
  );
  return [
    ...kept.filter((entry) => favorites.has(entry.id)),
    ...kept.filter((entry) => !favorites.has(entry.id)),
  ];
}

export type PaletteKind = "builtin" | "custom";

export interface PaletteEntry {
  kind: PaletteKind;
  action: ActionRecord;
}

/** The command palette's entries: offered built-ins, then offered custom prompts. */
export function paletteList(settings: SettingsRecord | null | undefined): PaletteEntry[] {
  return [
    ...offeredBuiltIns(settings).map((action) => ({ kind: "builtin" as const, action })),
    ...offeredCustomPrompts(settings).map((action) => ({ kind: "custom" as const, action })),
  ];
}

export const ONE_TIME_PROMPT_LABEL = "One-Time Prompt";
export const FALLBACK_ACTION_LABEL = "AI Action";
export const EMBED_LINKS_LABEL = "Embed Links";

/** The history label of a search with the named engine. */
export function searchHistoryLabel(engineName: string): string {
  return `Search: ${engineName}`;
}

/**
 * The label under which a finished AI action is recorded: the one-time prompt,
 * else the first catalogue entry, else the first custom prompt (enabled or
 * not) whose prompt equals the chosen one.
 */
export function historyLabel(
  prompt: string,
  usedOneTimePrompt: boolean,
  settings: SettingsRecord | null | undefined,
): string {
  if (usedOneTimePrompt) return ONE_TIME_PROMPT_LABEL;
  const builtIn = BUILT_IN_ACTIONS.find((action) => action.prompt === prompt);
  if (builtIn) return builtIn.label;
  const custom = (settings?.customPrompts ?? []).find((entry) => entry.prompt === prompt);
  return custom ? custom.label : FALLBACK_ACTION_LABEL;
}
