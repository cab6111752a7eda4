import { useEffect, useRef } from "preact/hooks";

export interface EmptyPanelProps {
  input: string;
  onInputChange: (text: string) => void;
  /** Called with the typed text, trimmed and non-empty. */
  onContinue: (text: string) => void;
  isDark: boolean;
}

/** Shown when nothing was captured: a box to paste or type the text into. */
export function EmptyPanel({ input, onInputChange, onContinue, isDark }: EmptyPanelProps) {
  const box = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    box.current?.focus();
  }, []);
  const trimmed = input.trim();
  const muted = isDark ? "text-gray-400" : "text-gray-500";

  return (
    <div class="flex flex-col gap-2">
      <h2 class={`text-sm font-semibold ${isDark ? "text-gray-100" : "text-gray-800"}`}>
        ✨ Paste or Type Text
      </h2>
      <textarea
        ref={box}
        value={input}
        aria-label="Text to process"
        placeholder="Paste or type text here..."
        onInput={(event) => onInputChange(event.currentTarget.value)}
        class={`h-32 w-full resize-none rounded-lg border p-2.5 text-sm outline-none focus:ring-2 ${
          isDark
            ? "border-gray-600 bg-gray-700 text-gray-100 placeholder-gray-400 focus:ring-accent/50"
            : "border-gray-200 bg-gray-50 text-gray-800 placeholder-gray-400 focus:ring-accent/40"
        }`}
      />
      <button
        type="button"
        disabled={trimmed === ""}
        onClick={() => onContinue(trimmed)}
        class="w-full rounded-lg bg-accent-fill px-3 py-2 text-xs font-semibold text-white transition-colors hover:brightness-90 disabled:cursor-not-allowed disabled:opacity-50"
      >
        Continue →
      </button>
      <hr class={`my-1 ${isDark ? "border-gray-700" : "border-gray-200"}`} />
      <p class={`text-center text-xs ${muted}`}>
        <strong class={isDark ? "text-gray-200" : "text-gray-700"}>Or</strong> select text anywhere
        and press the hotkey
      </p>
      <p
        class={`rounded-md px-2 py-1.5 text-center text-[10px] ${
          isDark ? "bg-gray-700/60 text-gray-400" : "bg-gray-50 text-gray-500"
        }`}
      >
        1. Highlight text • 2. Press hotkey • 3. Choose action
      </p>
    </div>
  );
}
