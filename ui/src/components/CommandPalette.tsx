import { useEffect, useRef, useState } from "preact/hooks";
import { type ActionRecord, actionIcon, type PaletteKind } from "../lib/actions";
import { countOf } from "../lib/counting";

export interface CommandPaletteProps {
  /** The offered built-in actions, in catalogue order. */
  builtInActions: readonly ActionRecord[];
  /** The offered custom prompts, in the user's order. */
  customPrompts: readonly ActionRecord[];
  /** Called with the prompt (or marker) of the chosen entry. */
  onSelectAction: (prompt: string) => void;
  onClose: () => void;
  isDark: boolean;
}

interface Entry {
  kind: PaletteKind;
  action: ActionRecord;
}

/**
 * Whether the query's characters occur in the label in the same order, not
 * necessarily next to each other; both compared in lower case.
 */
export function matchesSubsequence(label: string, query: string): boolean {
  const needle = query.toLowerCase();
  let at = 0;
  for (const char of label.toLowerCase()) {
    if (at < needle.length && char === needle[at]) at += 1;
  }
  return at === needle.length;
}

/** "1 action available", "0 actions available". */
export function availableCount(count: number): string {
  return `${countOf(count, "action")} available`;
}

/** A keyboard-driven picker over the offered actions. */
export function CommandPalette({
  builtInActions,
  customPrompts,
  onSelectAction,
  onClose,
  isDark,
}: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);

  const entries: Entry[] = [
    ...builtInActions.map((action) => ({ kind: "builtin" as const, action })),
    ...customPrompts.map((action) => ({ kind: "custom" as const, action })),
  ].filter((entry) => matchesSubsequence(entry.action.label, query));

  useEffect(() => {
    input.current?.focus();
  }, []);

  // The window-wide keys read the list as drawn last.
  const current = useRef({ entries, selected, onSelectAction, onClose });
  current.current = { entries, selected, onSelectAction, onClose };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { entries: shown, selected: index } = current.current;
      switch (event.key) {
        case "ArrowDown":
          event.preventDefault();
          setSelected(Math.min(index + 1, shown.length - 1));
          break;
        case "ArrowUp":
          event.preventDefault();
          setSelected(Math.max(index - 1, 0));
          break;
        case "Enter": {
          const entry = shown[index];
          if (!entry) return;
          event.preventDefault();
          current.current.onSelectAction(entry.action.prompt);
          break;
        }
        case "Escape":
          event.preventDefault();
          current.current.onClose();
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Keep the selected row in sight while the keys move through a long list.
  useEffect(() => {
    const row = list.current?.children[selected];
    if (row instanceof HTMLElement && typeof row.scrollIntoView === "function") {
      row.scrollIntoView({ block: "nearest" });
    }
  }, [selected]);

  const muted = isDark ? "text-gray-400" : "text-gray-500";

  return (
    <div
      class={`flex h-[400px] max-h-full flex-col overflow-hidden rounded-lg border ${
        isDark ? "border-gray-700 bg-gray-800" : "border-gray-200 bg-white"
      }`}
    >
      <div class={`border-b px-2 pt-2 pb-1.5 ${isDark ? "border-gray-700" : "border-gray-200"}`}>
        <div class="relative">
          <span
            aria-hidden="true"
            class="pointer-events-none absolute top-1/2 left-2 -translate-y-1/2 text-[11px] opacity-60"
          >
            🔍
          </span>
          <input
            ref={input}
            type="text"
            value={query}
            placeholder="Search actions... (type to filter)"
            aria-label="Search actions"
            onInput={(event) => {
              setQuery(event.currentTarget.value);
              setSelected(0);
            }}
            class={`w-full rounded-md border-0 bg-transparent py-1.5 pr-2 pl-7 text-sm outline-none ${
              isDark ? "text-gray-100 placeholder-gray-500" : "text-gray-800 placeholder-gray-400"
            }`}
          />
        </div>
        <p class={`mt-0.5 px-1 text-[10px] ${muted}`}>
          Use ↑↓ to navigate, Enter to select, Esc to close
        </p>
      </div>

      {entries.length === 0 ? (
        <p class={`flex-1 py-6 text-center text-xs ${muted}`}>No actions found</p>
      ) : (
        <ul
          ref={list}
          role="listbox"
          aria-label="Actions"
          class="min-h-0 flex-1 overflow-y-auto p-1"
        >
          {entries.map((entry, index) => {
            const isSelected = index === selected;
            return (
              <li
                key={`${entry.kind}:${entry.action.id}`}
                role="option"
                aria-selected={isSelected}
                onMouseEnter={() => setSelected(index)}
                onClick={() => onSelectAction(entry.action.prompt)}
                class={`flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 ${
                  isSelected
                    ? isDark
                      ? "bg-violet-500/20 text-violet-100"
                      : "bg-violet-50 text-violet-900"
                    : isDark
                      ? "text-gray-200"
                      : "text-gray-700"
                }`}
              >
                <span aria-hidden="true" class="w-5 shrink-0 text-center text-sm">
                  {actionIcon(entry.action)}
                </span>
                <span class="min-w-0 flex-1 truncate text-xs font-medium">
                  {entry.action.label}
                </span>
                <span class={`shrink-0 text-[10px] ${isDark ? "text-gray-400" : "text-gray-600"}`}>
                  {entry.kind === "builtin" ? "Built-in" : "Custom"}
                </span>
                {isSelected && (
                  <span
                    aria-hidden="true"
                    class={`shrink-0 rounded px-1 text-[10px] font-semibold ${
                      isDark ? "bg-violet-400/30 text-violet-100" : "bg-violet-100 text-violet-700"
                    }`}
                  >
                    ↵
                  </span>
                )}
              </li>
            );
          })}
        </ul>
      )}

      <p
        class={`border-t px-3 py-1.5 text-[10px] ${muted} ${
          isDark ? "border-gray-700" : "border-gray-200"
        }`}
      >
        {availableCount(entries.length)}
      </p>
    </div>
  );
}
