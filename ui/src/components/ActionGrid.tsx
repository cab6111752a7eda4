import type { CSSProperties } from "preact";
import { useRef, useState } from "preact/hooks";
import { type ActionRecord, actionIcon, favoritesSwitchEnabled, gridList } from "../lib/actions";
import { accentTileColours, isHexColour } from "../lib/theme";
import { tooltip } from "./Tooltip";

export interface ActionGridProps {
  /** The offered built-in actions, in catalogue order. */
  builtInActions: readonly ActionRecord[];
  /** The offered custom prompts, in the user's order. */
  customPrompts: readonly ActionRecord[];
  /** Called with the prompt (or marker) of the chosen action. */
  onAction: (prompt: string) => void;
  isDark: boolean;
  favoriteActions: readonly string[];
  /** Called with the id of the action whose star was pressed. */
  onToggleFavorite: (id: string) => void;
  /** The effective accent colour, or null/empty for the built-in tints. */
  customThemeColor?: string | null;
}

type Section = "builtin" | "custom";

/** The tiles' columns: the grids' `grid-cols-2`. */
const COLUMNS = 2;

/** Where an arrow key moves the focus: a tile by its place in reading order, or the filter box. */
export type TileTarget = number | "filter";

/**
 * Where an arrow key moves the focus from tile `at` (in reading order over all
 * sections), with `sizes` the tiles of each section laid out in `columns`:
 * ← → to the previous or next tile, ↑ ↓ to the tile above or below, into the
 * next or previous section at the same column, and ↑ from the first row to the
 * filter box. Null where the key leads nowhere or is no arrow.
 */
export function arrowTarget(
  key: string,
  at: number,
  sizes: readonly number[],
  columns: number,
): TileTarget | null {
  // Sections without tiles are not drawn.
  const drawn = sizes.filter((size) => size > 0);
  const total = drawn.reduce((sum, size) => sum + size, 0);
  if (key === "ArrowLeft") return at > 0 ? at - 1 : null;
  if (key === "ArrowRight") return at < total - 1 ? at + 1 : null;
  if (key !== "ArrowUp" && key !== "ArrowDown") return null;

  const starts = drawn.map((_, n) => drawn.slice(0, n).reduce((sum, size) => sum + size, 0));
  let section = 0;
  while (section + 1 < drawn.length && (starts[section + 1] ?? total) <= at) section += 1;
  const start = starts[section] ?? 0;
  const size = drawn[section] ?? 0;
  const index = at - start;
  const column = index % columns;
  const lastRow = Math.floor((size - 1) / columns);
  /** The tile of `column` in a section's row, or the row's last tile when it is shorter. */
  const inRow = (n: number, row: number) =>
    (starts[n] ?? 0) + Math.min(row * columns + column, (drawn[n] ?? 1) - 1);

  if (key === "ArrowDown") {
    if (Math.floor(index / columns) < lastRow)
      return inRow(section, Math.floor(index / columns) + 1);
    return section + 1 < drawn.length ? inRow(section + 1, 0) : null;
  }
  if (index >= columns) return at - columns;
  if (section === 0) return "filter";
  return inRow(section - 1, Math.floor(((drawn[section - 1] ?? 1) - 1) / columns));
}

/** Picks an action: a filter box, a favourites switch and two grids of tiles. */
export function ActionGrid({
  builtInActions,
  customPrompts,
  onAction,
  isDark,
  favoriteActions,
  onToggleFavorite,
  customThemeColor,
}: ActionGridProps) {
  const [filter, setFilter] = useState("");
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  // While the pointer is over the grid the tiles keep their places: a star
  // pressed there must not move another tile under the pointer. The new order
  // comes when the pointer leaves.
  const [pointerInside, setPointerInside] = useState(false);
  const orderedBy = useRef(favoriteActions);
  if (!pointerInside) orderedBy.current = favoriteActions;
  const filterBox = useRef<HTMLInputElement>(null);
  const grid = useRef<HTMLDivElement>(null);

  const controls = { filter, favoritesOnly, favoriteActions: orderedBy.current };
  const builtIns = gridList(builtInActions, controls);
  const customs = gridList(customPrompts, controls);
  const switchEnabled = favoritesSwitchEnabled(favoriteActions);
  const accent = isHexColour(customThemeColor) ? customThemeColor : null;
  const favorites = new Set(favoriteActions);

  const switchTitle = !switchEnabled
    ? "No favorites yet"
    : favoritesOnly
      ? "Show all"
      : "Show favorites only";

  const emptyMessage = filter
    ? `No actions found for "${filter}"`
    : favoritesOnly && switchEnabled
      ? "No favorite actions yet"
      : "No actions available";

  // The arrow keys move between the tiles as they are laid out, and ↓ from the filter box into them.
  const onKeyDown = (event: KeyboardEvent) => {
    const tileButtons = [
      ...(grid.current?.querySelectorAll<HTMLElement>("[data-action-tile]") ?? []),
    ];
    const at = tileButtons.indexOf(event.target as HTMLElement);
    let target: TileTarget | null = null;
    if (at >= 0) {
      target = arrowTarget(event.key, at, [builtIns.length, customs.length], COLUMNS);
    } else if (event.target === filterBox.current && event.key === "ArrowDown") {
      target = tileButtons.length > 0 ? 0 : null;
    }
    if (target === null) return;
    event.preventDefault();
    if (target === "filter") filterBox.current?.focus();
    else tileButtons[target]?.focus();
  };

  const tiles = (actions: readonly ActionRecord[], section: Section) => (
    <div class="grid grid-cols-2 gap-1.5">
      {actions.map((action) => (
        <ActionTile
          key={action.id}
          action={action}
          section={section}
          isDark={isDark}
          accent={accent}
          isFavorite={favorites.has(action.id)}
          onAction={onAction}
          onToggleFavorite={onToggleFavorite}
        />
      ))}
    </div>
  );

  return (
    <div
      ref={grid}
      class="flex flex-col gap-2"
      onKeyDown={onKeyDown}
      onMouseEnter={() => setPointerInside(true)}
      onMouseLeave={() => setPointerInside(false)}
    >
      <div class="flex items-center gap-1.5">
        <div class="relative flex-1">
          <span
            aria-hidden="true"
            class="pointer-events-none absolute top-1/2 left-2 -translate-y-1/2 text-[11px] opacity-60"
          >
            🔍
          </span>
          <input
            ref={filterBox}
            type="text"
            value={filter}
            placeholder="Search actions..."
            aria-label="Filter actions"
            onInput={(event) => setFilter(event.currentTarget.value)}
            class={`w-full rounded-lg border py-1.5 pr-7 pl-7 text-xs outline-none focus:ring-2 ${
              isDark
                ? "border-gray-600 bg-gray-700 text-gray-100 placeholder-gray-400 focus:ring-accent/50"
                : "border-gray-200 bg-gray-50 text-gray-800 placeholder-gray-400 focus:ring-accent/40"
            }`}
          />
          {filter && (
            <button
              type="button"
              aria-label="Clear filter"
              {...tooltip("Clear")}
              onClick={() => setFilter("")}
              class={`absolute top-1/2 right-1.5 -translate-y-1/2 rounded px-1 text-[11px] ${
                isDark ? "text-gray-400 hover:text-gray-200" : "text-gray-500 hover:text-gray-700"
              }`}
            >
              ✕
            </button>
          )}
        </div>
        <button
          type="button"
          aria-label="Favorites only"
          aria-pressed={favoritesOnly && switchEnabled}
          {...tooltip(switchTitle)}
          disabled={!switchEnabled}
          onClick={() => setFavoritesOnly((on) => !on)}
          class={`flex h-7 w-7 shrink-0 items-center justify-center rounded-lg border text-sm disabled:cursor-not-allowed disabled:opacity-40 ${
            favoritesOnly && switchEnabled
              ? isDark
                ? "border-yellow-500/60 bg-yellow-500/15 text-yellow-300"
                : "border-yellow-300 bg-yellow-50 text-yellow-700"
              : isDark
                ? "border-gray-600 bg-gray-700 text-gray-300"
                : "border-gray-200 bg-gray-50 text-gray-500"
          }`}
        >
          {favoritesOnly && switchEnabled ? "★" : "☆"}
        </button>
      </div>

      {builtIns.length === 0 && customs.length === 0 ? (
        <p class={`py-4 text-center text-xs ${isDark ? "text-gray-400" : "text-gray-500"}`}>
          {emptyMessage}
        </p>
      ) : (
        <>
          {builtIns.length > 0 && tiles(builtIns, "builtin")}
          {customs.length > 0 && (
            <>
              <div class="mt-1 flex items-center gap-2">
                <span
                  class={`text-[10px] font-semibold tracking-wide uppercase ${
                    isDark ? "text-gray-400" : "text-gray-500"
                  }`}
                >
                  Custom Prompts
                </span>
                <span class={`h-px flex-1 ${isDark ? "bg-gray-700" : "bg-gray-200"}`} />
              </div>
              {tiles(customs, "custom")}
            </>
          )}
        </>
      )}
      <PaletteHint isDark={isDark} />
    </div>
  );
}

/** The one word about the command palette, which is otherwise found by chance. */
function PaletteHint({ isDark }: { isDark: boolean }) {
  return (
    <p class={`mt-0.5 text-center text-[10px] ${isDark ? "text-gray-400" : "text-gray-500"}`}>
      Press{" "}
      <kbd
        class={`rounded border px-1 font-mono ${
          isDark ? "border-gray-600 bg-gray-700/60" : "border-gray-200 bg-gray-50"
        }`}
      >
        /
      </kbd>{" "}
      for all commands
    </p>
  );
}

interface ActionTileProps {
  action: ActionRecord;
  section: Section;
  isDark: boolean;
  accent: string | null;
  isFavorite: boolean;
  onAction: (prompt: string) => void;
  onToggleFavorite: (id: string) => void;
}

function chipClasses(section: Section, isDark: boolean): string {
  if (section === "builtin") {
    return isDark ? "bg-violet-900/40 text-violet-300" : "bg-violet-50 text-violet-500";
  }
  return isDark ? "bg-fuchsia-900/40 text-fuchsia-300" : "bg-fuchsia-50 text-fuchsia-500";
}

function ActionTile({
  action,
  section,
  isDark,
  accent,
  isFavorite,
  onAction,
  onToggleFavorite,
}: ActionTileProps) {
  // With an accent the colours come from custom properties, so the hover
  // state stays in the stylesheet.
  const colours = accent ? accentTileColours(accent, isDark) : null;
  const tileStyle: CSSProperties | undefined = colours
    ? {
        "--tile-border": colours.restingBorder,
        "--tile-bg": colours.restingBackground,
        "--tile-hover-border": colours.hoverBorder,
        "--tile-hover-bg": colours.hoverBackground,
      }
    : undefined;
  const tileColours = colours
    ? "border-[var(--tile-border)] bg-[var(--tile-bg)] hover:border-[var(--tile-hover-border)] hover:bg-[var(--tile-hover-bg)]"
    : isDark
      ? "border-gray-700 bg-gray-800/80 hover:border-violet-500/50 hover:bg-violet-500/10"
      : "border-gray-100 bg-white hover:border-violet-200 hover:bg-violet-50/50";

  return (
    <div class="group relative">
      <button
        type="button"
        data-action-tile
        onClick={() => onAction(action.prompt)}
        style={tileStyle}
        class={`flex w-full items-center gap-2 rounded-lg border p-1.5 pr-5 text-left transition-[transform,background-color,border-color] duration-100 active:scale-[0.97] ${tileColours}`}
      >
        <span
          aria-hidden="true"
          style={
            colours ? { background: colours.chipBackground, color: colours.iconColour } : undefined
          }
          class={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-base ${
            colours ? "" : chipClasses(section, isDark)
          }`}
        >
          {actionIcon(action)}
        </span>
        <span
          class={`min-w-0 text-xs leading-tight font-semibold break-words ${
            isDark ? "text-gray-100" : "text-gray-800"
          }`}
        >
          {action.label}
        </span>
      </button>
      <button
        type="button"
        aria-label={isFavorite ? "Remove from favorites" : "Add to favorites"}
        {...tooltip(isFavorite ? "Remove from favorites" : "Add to favorites")}
        onClick={(event) => {
          event.stopPropagation();
          onToggleFavorite(action.id);
        }}
        class={`absolute top-0.5 right-1 text-xs leading-none transition-opacity focus-visible:opacity-100 ${
          isFavorite
            ? `opacity-100 ${isDark ? "text-yellow-400" : "text-yellow-700"}`
            : `opacity-0 group-hover:opacity-100 ${isDark ? "text-gray-500" : "text-gray-300"} hover:text-yellow-400`
        }`}
      >
        {isFavorite ? "★" : "☆"}
      </button>
    </div>
  );
}
