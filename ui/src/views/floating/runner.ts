// The rules the floating window follows when it runs an action or pastes a
// result, kept apart from the view so they read (and test) on their own.
import type { ElectronAPI } from "../../bridge";
import { EXTRACT_LINKS_MARKER } from "../../lib/markers";
import type { PasteOutcome, SettingsRecord } from "../../lib/types";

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

/**
 * A text with its references embedded as links, as the core's Embed Links
 * makes it: the plain text with each reference as "label (address)", and the
 * HTML document with each one as an anchor; the text as it is, without a
 * document, when it holds no reference or the core could not be asked.
 */
export async function embedLinks(
  api: Pick<ElectronAPI, "extractLinks">,
  text: string,
): Promise<ShownResult> {
  try {
    const answer = await api.extractLinks(text);
    if (answer.error || !answer.html) return { text, html: null };
    return { text: answer.result, html: answer.html };
  } catch (error) {
    console.error("[Auto-embed Links] Error:", error);
    return { text, html: null };
  }
}

/** An AI answer as shown: links embedded unless `autoEmbedLinks` is false. */
export function shownResult(
  api: Pick<ElectronAPI, "extractLinks">,
  answer: string,
  settings: SettingsRecord,
): Promise<ShownResult> {
  if (settings.autoEmbedLinks === false) return Promise.resolve({ text: answer, html: null });
  return embedLinks(api, answer);
}

/**
 * The HTML document that goes with the result box's text: the shown result's
 * own while the text is as shown. An edited text gets the document of its own
 * references, or none once it has none left; a result shown without a
 * document (links not embedded) never gets one.
 */
async function htmlForText(
  api: Pick<ElectronAPI, "extractLinks">,
  text: string,
  shown: ShownResult,
): Promise<string | null> {
  if (shown.html === null || text === shown.text) return shown.html;
  return (await embedLinks(api, text)).html;
}

/**
 * Hands the result box's text back to the source window: as the HTML document
 * that goes with it (the text as its plain alternative) when there is one,
 * else in the formatting mode ("auto" when missing), "plain" as plain text.
 */
export async function pasteResult(
  api: Pick<ElectronAPI, "extractLinks" | "pasteHtml" | "pasteFormattedText" | "pasteText">,
  text: string,
  shown: ShownResult,
  settings: SettingsRecord | null,
): Promise<PasteOutcome> {
  const html = await htmlForText(api, text, shown);
  if (html !== null) return api.pasteHtml(html, text);
  const mode = settings?.formattingMode ?? "auto";
  if (mode === "plain") return api.pasteText(text);
  return api.pasteFormattedText(text, mode);
}

/** The text of a rejected bridge call, as the core gave it. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}
