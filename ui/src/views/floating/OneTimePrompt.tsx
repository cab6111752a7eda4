export interface OneTimePromptProps {
  open: boolean;
  onToggle: () => void;
  prompt: string;
  onPromptChange: (prompt: string) => void;
  /** Runs the one-time prompt on the captured text. */
  onRun: () => void;
  isDark: boolean;
}

/** A prompt typed for this one text, collapsed behind a toggle row. */
export function OneTimePrompt({
  open,
  onToggle,
  prompt,
  onPromptChange,
  onRun,
  isDark,
}: OneTimePromptProps) {
  const blank = prompt.trim() === "";
  return (
    <div class={`shrink-0 border-b px-3 py-1.5 ${isDark ? "border-gray-700" : "border-gray-100"}`}>
      <button
        type="button"
        aria-expanded={open}
        onClick={onToggle}
        class={`flex w-full items-center justify-between rounded-md px-1 py-0.5 text-[11px] font-medium transition-colors ${
          isDark ? "text-accent-text hover:bg-gray-700" : "text-accent-text hover:bg-accent/5"
        }`}
      >
        <span>✨ One-time Custom Prompt</span>
        <span
          aria-hidden="true"
          class={`text-[9px] transition-transform ${open ? "rotate-180" : ""}`}
        >
          ▼
        </span>
      </button>
      {open && (
        <div class="mt-1.5 flex flex-col gap-1.5 pb-1">
          <textarea
            value={prompt}
            aria-label="One-time custom prompt"
            placeholder="Enter your custom prompt here... Use {{text}} for selected text"
            onInput={(event) => onPromptChange(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
              if (event.currentTarget.value.trim() === "") return;
              event.preventDefault();
              onRun();
            }}
            class={`h-20 w-full resize-none rounded-lg border p-2 text-xs outline-none focus:ring-2 ${
              isDark
                ? "border-gray-600 bg-gray-700 text-gray-100 placeholder-gray-400 focus:ring-accent/50"
                : "border-gray-200 bg-gray-50 text-gray-800 placeholder-gray-400 focus:ring-accent/40"
            }`}
          />
          <div class="flex items-center gap-2">
            <button
              type="button"
              disabled={blank}
              onClick={onRun}
              class="rounded-lg bg-accent-fill px-3 py-1 text-[11px] font-semibold text-white transition-colors hover:brightness-90 disabled:cursor-not-allowed disabled:opacity-50"
            >
              ▶ Run Prompt
            </button>
            <span class={`text-[10px] ${isDark ? "text-gray-400" : "text-gray-500"}`}>
              or press Ctrl + Enter
            </span>
          </div>
        </div>
      )}
    </div>
  );
}
