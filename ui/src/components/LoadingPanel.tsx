import { useEffect, useState } from "preact/hooks";
import { StopButton } from "./StopButton";

/** The rotating messages of the loading panel, in order. */
export const LOADING_MESSAGES: readonly string[] = [
  "Teaching AI to read...",
  "Waking up the word wizards...",
  "Polishing your prose...",
  "Consulting the grammar gods...",
  "Caffeinating the AI...",
  "Summoning the thesaurus...",
  "Untangling your sentences...",
  "Performing word surgery...",
  "Bribing the spell-checker...",
  "Asking Quillford for advice...",
  "Juggling syllables...",
  "Feeding words to the AI hamster...",
  "Translating from human to perfect...",
  "Reticulating splines of text...",
  "Channeling Inkwater vibes...",
  "Sprinkling magic dust on words...",
  "Negotiating with autocorrect...",
  "Recruiting comma ninjas...",
  "Deploying synonym squadron...",
  "Cooking up linguistic perfection...",
  "Consulting the Oxford dictionaries...",
  "Charging creativity batteries...",
  "Warming up the word engine...",
  "Downloading inspiration...",
  "Processing genius mode...",
];

export const MESSAGE_INTERVAL_MS = 2800;
export const MESSAGE_FADE_MS = 220;
export const PROGRESS_CAP = 92;
/** A wait this long or longer shows its seconds, so a slow provider does not look stuck. */
export const ELAPSED_SHOWN_FROM_S = 5;

/** One animation frame's growth of the progress bar: fast, then slower, never done. */
export function nextProgress(value: number): number {
  const step = value < 70 ? 2.2 : value < 85 ? 0.6 : 0.12;
  return Math.min(PROGRESS_CAP, value + step);
}

const DOTS = [
  { colour: "#8b5cf6", delay: "0s" },
  { colour: "#a78bfa", delay: "0.18s" },
  { colour: "#7c3aed", delay: "0.36s" },
];

export interface LoadingPanelProps {
  /** Given while the action can be stopped: a Stop button under the bar calls it. */
  onStop?: (() => void) | undefined;
}

/** Shown while an action runs: bouncing dots, a rotating message, a progress bar. */
export function LoadingPanel({ onStop }: LoadingPanelProps = {}) {
  const [messageIndex, setMessageIndex] = useState(() =>
    Math.floor(Math.random() * LOADING_MESSAGES.length),
  );
  const [messageVisible, setMessageVisible] = useState(true);
  const [progress, setProgress] = useState(0);
  const [elapsedSeconds, setElapsedSeconds] = useState(0);

  useEffect(() => {
    let fadeTimer: ReturnType<typeof setTimeout> | undefined;
    const rotation = setInterval(() => {
      setMessageVisible(false);
      fadeTimer = setTimeout(() => {
        setMessageIndex((index) => (index + 1) % LOADING_MESSAGES.length);
        setMessageVisible(true);
      }, MESSAGE_FADE_MS);
    }, MESSAGE_INTERVAL_MS);
    return () => {
      clearInterval(rotation);
      clearTimeout(fadeTimer);
    };
  }, []);

  // Read off the clock rather than counted in ticks, which a busy page can delay.
  useEffect(() => {
    const start = Date.now();
    const clock = setInterval(() => {
      setElapsedSeconds(Math.floor((Date.now() - start) / 1000));
    }, 1000);
    return () => clearInterval(clock);
  }, []);

  useEffect(() => {
    let value = 0;
    let frame = requestAnimationFrame(function grow() {
      value = nextProgress(value);
      setProgress(value);
      // Once capped the bar stays put, so no more frames are needed.
      if (value < PROGRESS_CAP) frame = requestAnimationFrame(grow);
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    <div class="flex flex-col items-center justify-center gap-4 py-8">
      <div class="flex items-center gap-2" aria-hidden="true">
        {DOTS.map((dot) => (
          <span
            key={dot.colour}
            class="block h-2.5 w-2.5 rounded-full"
            style={{
              background: dot.colour,
              animation: `wdlm-dot-bounce 1.3s ease-in-out ${dot.delay} infinite`,
            }}
          />
        ))}
      </div>
      <p
        role="status"
        class="flex min-h-10 max-w-[210px] items-center text-center text-xs text-gray-500 italic dark:text-gray-400 transition-opacity duration-[220ms]"
        style={{ opacity: messageVisible ? 1 : 0 }}
      >
        {LOADING_MESSAGES[messageIndex]}
      </p>
      <div class="flex flex-col items-center gap-1.5">
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(progress)}
          class="h-1 w-36 overflow-hidden rounded-full bg-gray-100 dark:bg-gray-700"
        >
          <div
            class="h-full rounded-full bg-accent transition-[width] duration-[80ms] ease-linear"
            style={{ width: `${progress}%` }}
          />
        </div>
        {/* The line is kept free from the start, so the seconds do not push the panel up. */}
        <div class="h-4">
          {elapsedSeconds >= ELAPSED_SHOWN_FROM_S && (
            <p role="timer" class="text-[11px] text-gray-500 tabular-nums dark:text-gray-400">
              {`${elapsedSeconds} s`}
            </p>
          )}
        </div>
      </div>
      {onStop && (
        <div class="w-36">
          <StopButton onStop={onStop} />
        </div>
      )}
    </div>
  );
}
