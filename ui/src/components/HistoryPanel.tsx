import { useEffect, useState } from "preact/hooks";
import { bridge } from "../bridge";
import type { HistoryItem } from "../lib/types";
import { STOPPED_LABEL, StoppedMark } from "./StoppedMark";
import { tooltip } from "./Tooltip";

/** What the list is narrowed to: a search text and the favourites switch. */
export interface HistoryFilter {
  search: string;
  favoritesOnly: boolean;
}

export interface HistoryPanelProps {
  /** Called with the chosen entry. */
  onSelectItem: (item: HistoryItem) => void;
  onClose: () => void;
  isDark: boolean;
  /** The filter to start with, as reported last time (coming back from an entry). */
  initialFilter?: HistoryFilter | undefined;
  /** Told each change of the filter. */
  onFilterChange?: (filter: HistoryFilter) => void;
}

export const CLEAR_CONFIRMATION = "Clear all history? This cannot be undone.";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** How old an entry is: "Just now", "5m ago", "3h ago", "6d ago", else its date. */
export function formatAge(timestamp: number, now: number): string {
  const elapsed = now - timestamp;
  const minutes = Math.floor(elapsed / MINUTE);
  if (minutes < 1) return "Just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(elapsed / HOUR);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(elapsed / DAY);
  if (days < 7) return `${days}d ago`;
  return new Date(timestamp).toLocaleDateString();
}

/** Favourites only while the switch is on, then a plain lower-case substring search. */
export function filterHistory(
  items: readonly HistoryItem[],
  search: string,
  favoritesOnly: boolean,
): HistoryItem[] {
  const needle = search.toLowerCase();
  return items.filter(
    (item) =>
      (!favoritesOnly || item.isFavorite) &&
      (needle === "" ||
        [item.inputText, item.outputText, item.actionLabel].some((field) =>
          field.toLowerCase().includes(needle),
        )),
  );
}

/** The earlier results, newest first, with search, favourites and clearing. */
export function HistoryPanel({
  onSelectItem,
  onClose,
  isDark,
  initialFilter,
  onFilterChange,
}: HistoryPanelProps) {
  const [items, setItems] = useState<HistoryItem[]>([]);
  const [search, setSearch] = useState(initialFilter?.search ?? "");
  const [favoritesOnly, setFavoritesOnly] = useState(initialFilter?.favoritesOnly ?? false);

  const changeFilter = (next: HistoryFilter) => {
    setSearch(next.search);
    setFavoritesOnly(next.favoritesOnly);
    onFilterChange?.(next);
  };

  const reload = () =>
    bridge()
      .getHistory()
      .then(
        (history) => setItems(Array.isArray(history) ? history : []),
        (error: unknown) => {
          console.error("[History] could not read the history:", error);
        },
      );

  useEffect(() => {
    void reload();
  }, []);

  const toggleFavorite = async (id: string) => {
    try {
      await bridge().toggleFavorite(id);
    } catch (error) {
      console.error("[History] could not change the favourite:", error);
    }
    await reload();
  };

  const clear = async () => {
    // The web view shows this as the system's confirmation dialog.
    if (!window.confirm(CLEAR_CONFIRMATION)) return;
    try {
      await bridge().clearHistory();
    } catch (error) {
      console.error("[History] could not clear the history:", error);
    }
    await reload();
  };

  const shown = filterHistory(items, search, favoritesOnly);
  const now = Date.now();
  const emptyMessage =
    items.length === 0 ? "No history yet" : favoritesOnly ? "No favorites yet" : "No matches found";

  const muted = isDark ? "text-gray-400" : "text-gray-500";
  const smallButton = `rounded-md border px-2 py-0.5 text-[11px] font-medium transition-colors ${
    isDark
      ? "border-gray-600 text-gray-300 hover:bg-gray-700"
      : "border-gray-200 text-gray-600 hover:bg-gray-50"
  }`;

  return (
    <div
      class={`flex h-[400px] max-h-full flex-col overflow-hidden rounded-lg border ${
        isDark ? "border-gray-700 bg-gray-800" : "border-gray-200 bg-white"
      }`}
    >
      <div class="flex items-center gap-2 px-2 pt-2">
        <button type="button" onClick={onClose} class={smallButton}>
          ← Back
        </button>
        <h2 class={`flex-1 text-xs font-semibold ${isDark ? "text-gray-100" : "text-gray-800"}`}>
          History
        </h2>
        <button
          type="button"
          aria-label="Favorites only"
          aria-pressed={favoritesOnly}
          {...tooltip(favoritesOnly ? "Show all" : "Show favorites")}
          onClick={() => changeFilter({ search, favoritesOnly: !favoritesOnly })}
          class={`rounded-md border px-1.5 py-0.5 text-[11px] transition-colors ${
            favoritesOnly
              ? isDark
                ? "border-yellow-500/60 bg-yellow-500/15 text-yellow-300"
                : "border-yellow-300 bg-yellow-50 text-yellow-700"
              : isDark
                ? "border-gray-600 opacity-70 hover:bg-gray-700"
                : "border-gray-200 opacity-70 hover:bg-gray-50"
          }`}
        >
          ⭐
        </button>
        <button type="button" onClick={() => void clear()} class={smallButton}>
          Clear
        </button>
      </div>
      <div class="px-2 py-2">
        <input
          type="text"
          value={search}
          placeholder="Search history..."
          aria-label="Search history"
          onInput={(event) => changeFilter({ search: event.currentTarget.value, favoritesOnly })}
          class={`w-full rounded-md border px-2 py-1.5 text-xs outline-none focus:ring-2 ${
            isDark
              ? "border-gray-600 bg-gray-700 text-gray-100 placeholder-gray-400 focus:ring-accent/50"
              : "border-gray-200 bg-gray-50 text-gray-800 placeholder-gray-400 focus:ring-accent/40"
          }`}
        />
      </div>
      {shown.length === 0 ? (
        <p class={`flex-1 py-6 text-center text-xs ${muted}`}>{emptyMessage}</p>
      ) : (
        <ul class="flex min-h-0 flex-1 flex-col gap-1.5 overflow-y-auto px-2 pb-2">
          {shown.map((item) => (
            <li key={item.id}>
              <div
                role="button"
                tabIndex={0}
                aria-label={`${item.actionLabel}${item.stopped ? ` (${STOPPED_LABEL})` : ""}: ${item.outputText}`}
                onClick={() => onSelectItem(item)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") onSelectItem(item);
                }}
                class={`cursor-pointer rounded-lg border p-2 transition-colors ${
                  isDark
                    ? "border-gray-700 bg-gray-800 hover:border-violet-500/50 hover:bg-violet-500/10"
                    : "border-gray-100 bg-white hover:border-violet-200 hover:bg-violet-50/50"
                }`}
              >
                <div class="flex items-center gap-2">
                  <span
                    class={`min-w-0 flex-1 truncate text-[10px] font-semibold tracking-wide uppercase ${
                      isDark ? "text-violet-300" : "text-violet-600"
                    }`}
                  >
                    {item.actionLabel}
                  </span>
                  {item.stopped && <StoppedMark />}
                  <span class={`shrink-0 text-[10px] ${muted}`}>
                    {formatAge(item.timestamp, now)}
                  </span>
                  <button
                    type="button"
                    aria-label={item.isFavorite ? "Remove from favorites" : "Add to favorites"}
                    {...tooltip(item.isFavorite ? "Remove from favorites" : "Add to favorites")}
                    onClick={(event) => {
                      event.stopPropagation();
                      void toggleFavorite(item.id);
                    }}
                    onKeyDown={(event) => event.stopPropagation()}
                    class={`shrink-0 text-xs leading-none ${
                      item.isFavorite ? "" : isDark ? "text-gray-400" : "text-gray-500"
                    } hover:text-yellow-400`}
                  >
                    {item.isFavorite ? "⭐" : "☆"}
                  </button>
                </div>
                <p class={`mt-0.5 truncate text-[11px] ${muted}`}>Input: {item.inputText}</p>
                <p
                  class={`mt-0.5 line-clamp-2 text-xs ${isDark ? "text-gray-200" : "text-gray-700"}`}
                >
                  {item.outputText}
                </p>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
