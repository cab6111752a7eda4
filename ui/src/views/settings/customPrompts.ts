import type { CustomPrompt } from "../../lib/types";

/** The icons a custom prompt can have, in the order the picker shows them. */
export const PROMPT_ICONS: readonly string[] = Object.freeze([
  "\u2728",
  "\u270F\uFE0F",
  "\u{1F4DD}",
  "\u{1F50D}",
  "\u{1F4A1}",
  "\u{1F3AF}",
  "\u{1F680}",
  "\u2764\uFE0F",
  "\u2B50",
  "\u{1F525}",
  "\u{1F31F}",
  "\u{1F4DA}",
  "\u{1F5E3}\uFE0F",
  "\u{1F3A8}",
  "\u{1F9E0}",
  "\u{1F48E}",
  "\u26A1",
  "\u{1F308}",
  "\u{1F6E0}\uFE0F",
  "\u{1F310}",
]);

export const NEW_PROMPT_ICON = "\u2728";

/**
 * A new custom prompt id: "prompt-", the time in ms, "-" and up to six
 * base-36 characters of a random fraction.
 */
export function newPromptId(now: number = Date.now(), random: number = Math.random()): string {
  return `prompt-${now}-${random.toString(36).replace(/^0\./, "").slice(0, 6)}`;
}

/**
 * Stores the form into the list: the entry with that id gets the trimmed
 * label and template and the icon, keeping its other fields; without such an
 * entry a new enabled one is appended. Null when label or template is blank.
 */
export function storePrompt(
  prompts: readonly CustomPrompt[],
  form: { id: string; label: string; template: string; icon: string },
): CustomPrompt[] | null {
  const label = form.label.trim();
  const prompt = form.template.trim();
  if (!label || !prompt) return null;
  if (prompts.some((entry) => entry.id === form.id)) {
    return prompts.map((entry) =>
      entry.id === form.id ? { ...entry, label, prompt, icon: form.icon } : entry,
    );
  }
  return [...prompts, { id: form.id, label, prompt, icon: form.icon, enabled: true }];
}

/**
 * The list with the entry at `index` swapped with its neighbour above (-1) or
 * below (+1); null when there is no such neighbour.
 */
export function moveEntry<T>(list: readonly T[], index: number, step: -1 | 1): T[] | null {
  const other = index + step;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return null;
  const moved = [...list];
  [moved[index], moved[other]] = [moved[other] as T, moved[index] as T];
  return moved;
}
