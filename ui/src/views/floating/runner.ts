// The rules the floating window follows when it runs an action or pastes a
// result, kept apart from the view so they read (and test) on their own.
import type { ElectronAPI } from "../../bridge";
import { embedResultLinks } from "../../lib/embedLinks";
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
 * instead of its own prompt, with its first "{{text}}" filled in here (the
 * core fills any others, or appends the text when none is left).
 */
export function choosePrompt(
  actionPrompt: string,
  oneTimePrompt: string,
  selectedText: string,
): PromptChoice {
  if (oneTimePrompt.trim() === "") return { prompt: actionPrompt, usedOneTimePrompt: false };
  // A function as replacement, so "$&" and the like in the text stay literal.
  return {
    prompt: oneTimePrompt.replace("{{text}}", () => selectedText),
    usedOneTimePrompt: true,
  };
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
