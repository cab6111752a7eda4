import { useEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../bridge";
import type { PasteOutcome } from "../lib/types";
import { StoppedMark } from "./StoppedMark";
import { StopButton } from "./StopButton";
import { tooltip } from "./Tooltip";

export interface ResultPanelProps {
  /** The result to show; the panel edits its own copy. */
  result: string;
  /** Called with the current text when Paste is pressed; tells whether it was pasted. */
  onOutput: (text: string) => Promise<PasteOutcome> | undefined;
  onBack: () => void;
  isPasteable: boolean;
  /**
   * Given while the result still streams in: the box is read-only and Stop,
   * which calls it, takes the place of the buttons meant for a whole result.
   */
  onStop?: (() => void) | undefined;
  /** The answer was stopped before its end: the panel says so, so it is not taken as whole. */
  stopped?: boolean;
}

export const COPIED_MS = 2000;

/**
 * "✓ Copied" and "✓ Pasted": the button is disabled while it says so, but drawn at full
 * strength, since the words are the message.
 */
const DONE_COLOURS =
  "bg-green-100 text-green-800 disabled:cursor-default disabled:opacity-100 dark:bg-green-500/20 dark:text-green-300";
export const PASTING_MS = 300;
export const PASTED_MS = 2000;
/** Said when the desktop let Wordloom only put the result on the clipboard. */
export const PASTE_BY_HAND = "Copied — press Ctrl+V to paste";
/** Offered beside it where the desktop could paste for Wordloom once allowed. */
export const ALLOW_REMOTE_PASTE = "Let Wordloom paste here";
/** Said once the desktop allowed it: the next Paste types. */
export const REMOTE_PASTE_ALLOWED = "Allowed — Paste now types here";
/** Allowed, but the permission could not be kept: the desktop asks again after a restart. */
export const REMOTE_PASTE_ALLOWED_UNTIL_QUIT =
  "Allowed until Wordloom quits — Paste now types here";

type RemotePasteOffer = "none" | "offered" | "asking";

type PastePhase = "idle" | "pasting" | "pasted";

/** The editable result with Copy, Paste and Back. */
export function ResultPanel({
  result,
  onOutput,
  onBack,
  isPasteable,
  onStop,
  stopped = false,
}: ResultPanelProps) {
  const [text, setText] = useState(result);
  const [edited, setEdited] = useState(false);
  const [copied, setCopied] = useState(false);
  const [pastePhase, setPastePhase] = useState<PastePhase>("idle");
  const [pasteError, setPasteError] = useState("");
  const [pasteNotice, setPasteNotice] = useState("");
  const [remoteOffer, setRemoteOffer] = useState<RemotePasteOffer>("none");
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const box = useRef<HTMLTextAreaElement>(null);
  const streaming = onStop !== undefined;

  // A new result replaces the panel's copy (an earlier request may answer
  // while the panel is already shown).
  useEffect(() => {
    setText(result);
    setEdited(false);
  }, [result]);

  // A streaming result keeps its newest line in sight.
  useEffect(() => {
    const element = box.current;
    if (streaming && element) element.scrollTop = element.scrollHeight;
  }, [streaming, text]);

  useEffect(
    () => () => {
      timers.current.forEach(clearTimeout);
    },
    [],
  );

  const later = (ms: number, run: () => void) => {
    timers.current.push(setTimeout(run, ms));
  };

  const blank = text.trim() === "";

  const copy = () => {
    bridge().copyToClipboard(text);
    setCopied(true);
    later(COPIED_MS, () => setCopied(false));
  };

  // The desktop could paste where simulated keys do not reach, once the user lets it.
  const offerRemotePaste = () => {
    void bridge()
      .getRemotePaste()
      .then((state) => setRemoteOffer(state.available && !state.allowed ? "offered" : "none"))
      .catch(() => setRemoteOffer("none"));
  };

  const allowRemotePaste = () => {
    setRemoteOffer("asking");
    void bridge()
      .allowRemotePaste()
      .then((state) => {
        if (state.allowed) {
          setRemoteOffer("none");
          setPasteNotice(
            state.remembered === false ? REMOTE_PASTE_ALLOWED_UNTIL_QUIT : REMOTE_PASTE_ALLOWED,
          );
        } else {
          setRemoteOffer(state.available ? "offered" : "none");
          setPasteError(state.error ?? "The desktop did not allow it.");
        }
      })
      .catch(() => {
        setRemoteOffer("offered");
        setPasteError("The desktop did not allow it.");
      });
  };

  const paste = () => {
    setPasteError("");
    setPasteNotice("");
    setRemoteOffer("none");
    const outcome = onOutput(text);
    setPastePhase("pasting");
    later(PASTING_MS, () => {
      setPastePhase((phase) => (phase === "pasting" ? "pasted" : phase));
      later(PASTED_MS, () => setPastePhase("idle"));
    });
    // Nothing was pasted: the window stays, and says why, or what the user does instead.
    void outcome?.then((answer) => {
      if (answer.success && answer.typed !== false) return;
      timers.current.forEach(clearTimeout);
      setPastePhase("idle");
      if (answer.success) {
        setPasteNotice(PASTE_BY_HAND);
        offerRemotePaste();
      } else setPasteError(answer.error ?? "Nothing was pasted.");
    });
  };

  const buttonBase =
    "flex items-center justify-center gap-1.5 rounded-lg px-3 py-1.5 text-xs font-semibold transition-colors disabled:cursor-not-allowed disabled:opacity-50";

  return (
    <div class="flex h-full min-h-0 flex-col gap-2">
      <div class="min-h-0 flex-1">
        <textarea
          ref={box}
          value={text}
          readOnly={streaming}
          aria-busy={streaming}
          placeholder="AI result will appear here..."
          aria-label="Result"
          onInput={(event) => {
            setText(event.currentTarget.value);
            setEdited(true);
          }}
          class="h-full min-h-32 w-full resize-none rounded-lg border border-gray-200 bg-gray-50 p-3 text-sm text-gray-800 outline-none placeholder:text-gray-500 focus:ring-2 focus:ring-accent/40 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100 dark:placeholder:text-gray-400 dark:focus:ring-accent/50"
        />
      </div>
      {/* Its own row under the box: over the box it would hide a line of the text. */}
      {stopped && (
        <p class="flex justify-end">
          <StoppedMark />
        </p>
      )}
      {edited && (
        <p class="flex justify-end">
          <span class="rounded-full bg-violet-100 px-2 py-0.5 text-[10px] font-semibold text-violet-700 dark:bg-violet-500/20 dark:text-violet-200">
            ✏️ Edited
          </span>
        </p>
      )}
      {pasteError && (
        <p role="alert" class="text-xs text-red-600 dark:text-red-400">
          {pasteError}
        </p>
      )}
      {pasteNotice && (
        <p class="flex items-center gap-2">
          <span role="status" class="text-xs font-semibold text-green-700 dark:text-green-400">
            {pasteNotice}
          </span>
          {remoteOffer !== "none" && (
            <button
              type="button"
              onClick={allowRemotePaste}
              disabled={remoteOffer === "asking"}
              class="rounded border border-gray-200 bg-white px-2 py-0.5 text-[10px] font-semibold text-gray-700 hover:bg-gray-50 disabled:opacity-50 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600"
            >
              {ALLOW_REMOTE_PASTE}
            </button>
          )}
        </p>
      )}
      {onStop ? (
        <StopButton onStop={onStop} />
      ) : (
        <div class="flex gap-1.5">
          <button
            type="button"
            onClick={copy}
            disabled={blank || copied}
            class={`${buttonBase} flex-1 ${
              copied
                ? DONE_COLOURS
                : "border border-gray-200 bg-white text-gray-700 hover:bg-gray-50 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600"
            }`}
          >
            {copied ? "✓ Copied" : "📋 Copy"}
          </button>
          <button
            type="button"
            onClick={paste}
            disabled={blank || pastePhase !== "idle" || !isPasteable}
            {...tooltip(isPasteable ? undefined : "Cannot paste in this location")}
            class={`${buttonBase} flex-1 ${
              pastePhase === "pasted"
                ? DONE_COLOURS
                : "bg-accent-fill text-white hover:brightness-90"
            }`}
          >
            {pastePhase === "pasting" && (
              <span
                aria-hidden="true"
                class="h-3 w-3 animate-spin rounded-full border-2 border-white/40 border-t-white"
              />
            )}
            {pastePhase === "idle"
              ? "↳ Paste"
              : pastePhase === "pasting"
                ? "Pasting..."
                : "✓ Pasted"}
          </button>
          <button
            type="button"
            onClick={onBack}
            aria-label="Back"
            {...tooltip("Back")}
            class={`${buttonBase} border border-gray-200 bg-white text-gray-600 hover:bg-gray-50 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600`}
          >
            ←
          </button>
        </div>
      )}
    </div>
  );
}
