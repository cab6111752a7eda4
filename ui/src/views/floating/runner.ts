// The rules the floating window follows when it runs an action or pastes a
// result, kept apart from the view so they read (and test) on their own.
import type { ElectronAPI } from "../../bridge";
import { embedResultLinks } from "../../lib/embedLinks";
import { EXTRACT_LINKS_MARKER } from "../../lib/markers";
import type { SettingsRecord } from "../../lib/types";

export const SETTINGS_NOT_LOADED = "Settings not loaded. Please try again!";
export const EXTRACT_LINKS_FAILED = "Failed to extract links";

export interface PromptChoice {
  /** The prompt sent to the provider. */
  prompt: string;
  /** Whether the one-time custom prompt replaced the action's own prompt. */
  usedOneTimePrompt: boolean;
}

/**
 * While the one-time prompt box holds text, every AI action runs that text
 * instead of its own prompt. It goes out as typed: the core puts the text in
 * place of every "{{text}}", or after a blank line when there is none, so
 * filling a placeholder here would hand the provider the text twice.
 */
export function choosePrompt(actionPrompt: string, oneTimePrompt: string): PromptChoice {
  if (oneTimePrompt.trim() === "") return { prompt: actionPrompt, usedOneTimePrompt: false };
  return { prompt: oneTimePrompt, usedOneTimePrompt: true };
}

/** Link embedding run on a text. */
export interface EmbedLinksAttempt {
  kind: "embed-links";
  text: string;
}

/** An AI action run on a text. */
export interface AIAttempt {
  kind: "ai";
  text: string;
  /** The chosen action's prompt, which names the run in the history. */
  actionPrompt: string;
  /** The prompt sent: the action's own or the one-time prompt of that moment. */
  prompt: string;
  usedOneTimePrompt: boolean;
}

/** One run of an action, kept whole so that a failed run can be made again as it was. */
export type Attempt = EmbedLinksAttempt | AIAttempt;

/** The run that an action (its prompt or the link marker) makes on the text. */
export function planAttempt(marker: string, text: string, oneTimePrompt: string): Attempt {
  if (marker === EXTRACT_LINKS_MARKER) return { kind: "embed-links", text };
  return { kind: "ai", text, actionPrompt: marker, ...choosePrompt(marker, oneTimePrompt) };
}

export interface ShownResult {
  text: string;
  html: string | null;
}

/** An AI answer as shown: links embedded unless `autoEmbedLinks` is false. */
export function shownResult(answer: string, settings: SettingsRecord): ShownResult {
  if (settings.autoEmbedLinks === false) return { text: answer, html: null };
  const embedded = embedResultLinks(answer);
  return { text: embedded.result, html: embedded.html ?? null };
}

/**
 * Hands a result back to the source window: the HTML document when the result
 * has one (with the panel's possibly edited text as its plain alternative),
 * else the formatting mode ("auto" when missing), "plain" as plain text.
 */
export function pasteResult(
  api: Pick<ElectronAPI, "pasteHtml" | "pasteFormattedText" | "pasteText">,
  text: string,
  html: string | null,
  settings: SettingsRecord | null,
): void {
  if (html !== null) {
    api.pasteHtml(html, text);
    return;
  }
  const mode = settings?.formattingMode ?? "auto";
  if (mode === "plain") api.pasteText(text);
  else api.pasteFormattedText(text, mode);
}

/** The text of a rejected bridge call, as the core gave it. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}
