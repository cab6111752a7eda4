import type { CSSProperties } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../bridge";
import { searchHistoryLabel } from "../lib/actions";
import { accentSearchPanelColours, isHexColour } from "../lib/theme";
import type { SearchEngine } from "../lib/types";
import { errorText } from "../lib/errorText";
import type { TabId } from "../views/settings/settingsModel";
import { Notice } from "./Notice";
import { PrimaryButton } from "./PrimaryButton";

export interface SearchPanelProps {
  query: string;
  onQueryChange: (query: string) => void;
  /** The `customSearchEngines` setting; only the enabled ones are offered. */
  engines: readonly SearchEngine[];
  onBack: () => void;
  isDark: boolean;
  /** The effective accent colour, or null for the built-in violet. */
  accent?: string | null;
}

const PLACEHOLDER = "{{query}}";
const SEARCH_ENGINES_TAB: TabId = "search-engines";

/**
 * The address of a search: every "{{query}}" of the template replaced by the
 * query encoded as a URL component, and "https://" in front when the result
 * has no web scheme. Throws (URIError) for a text with a lone surrogate.
 */
export function buildSearchUrl(template: string, query: string): string {
  const url = template.split(PLACEHOLDER).join(encodeURIComponent(query));
  return url.startsWith("http://") || url.startsWith("https://") ? url : `https://${url}`;
}

/** Turns the captured text into a query for one of the user's search engines. */
export function SearchPanel({
  query,
  onQueryChange,
  engines,
  onBack,
  isDark,
  accent,
}: SearchPanelProps) {
  const input = useRef<HTMLInputElement>(null);
  // Why the last search did not open; shown in the panel, since the window stays.
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    input.current?.focus();
  }, []);

  const trimmed = query.trim();
  // The records come from the settings file unchecked: only a real `true` counts.
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-boolean-literal-compare
  const offered = engines.filter((engine) => engine.enabled === true);
  const colours = isHexColour(accent) ? accentSearchPanelColours(accent, isDark) : null;

  // The history records a search only once a browser took it; the window hides only then.
  // A failure stays in the window, said here rather than in a dialog the window would lose
  // its focus to.
  const search = async (engine: SearchEngine) => {
    setFailure(null);
    let url: string;
    try {
      url = buildSearchUrl(engine.url, trimmed);
    } catch (error) {
      console.error("[Search] Error:", error);
      setFailure(`Failed to open search: ${errorText(error)}`);
      return;
    }
    console.info("[Search] Opening URL:", url);
    try {
      // The core's rejection already reads "No browser could be opened: …".
      await bridge().openUrl(url);
    } catch (error) {
      console.error("[Search] Error:", error);
      setFailure(errorText(error));
      return;
    }
    try {
      await bridge().addHistoryItem({
        inputText: trimmed,
        outputText: `Opened ${engine.name} search`,
        actionLabel: searchHistoryLabel(engine.name),
        isFavorite: false,
      });
    } catch (error) {
      // The search did open: the window may go, and the log keeps the history's failure.
      console.error("[Search] Could not record the search:", error);
    }
    bridge().hideFloating();
  };

  // With an accent the colours come from custom properties, so focus and
  // hover stay in the stylesheet.
  const accentStyle: CSSProperties | undefined = colours
    ? {
        "--search-focus-border": colours.focusBorder,
        "--search-focus-shadow": colours.focusShadow,
        "--search-blur-border": colours.blurBorder,
        "--engine-border": colours.engineBorder,
        "--engine-hover-border": colours.engineHoverBorder,
        "--engine-hover-bg": colours.engineHoverBackground ?? colours.engineBackground,
        "--engine-bg": colours.engineBackground,
      }
    : undefined;

  const inputColours = colours
    ? "border-[var(--search-blur-border)] focus:border-[var(--search-focus-border)] focus:shadow-[var(--search-focus-shadow)]"
    : isDark
      ? "border-gray-700 focus:border-violet-400 focus:ring-2 focus:ring-violet-400/50"
      : "border-gray-300 focus:border-violet-500 focus:ring-2 focus:ring-violet-500/40";

  const engineColours = colours
    ? "border-[var(--engine-border)] bg-[var(--engine-bg)] enabled:hover:border-[var(--engine-hover-border)] enabled:hover:bg-[var(--engine-hover-bg)]"
    : isDark
      ? "border-gray-700 bg-gray-800 enabled:hover:border-violet-400"
      : "border-gray-200 bg-white enabled:hover:border-violet-500 enabled:hover:bg-violet-50";

  const muted = isDark ? "text-gray-400" : "text-gray-500";

  return (
    <div class="flex flex-col gap-2" style={accentStyle}>
      <input
        ref={input}
        type="text"
        value={query}
        placeholder="Enter search query..."
        aria-label="Search query"
        onInput={(event) => onQueryChange(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") onBack();
        }}
        class={`w-full rounded-lg border px-3 py-2 text-sm outline-none ${inputColours} ${
          isDark ? "bg-gray-700 text-gray-100 placeholder-gray-400" : "bg-white text-gray-800"
        }`}
      />
      {offered.length === 0 ? (
        <NoEnginesNotice anyStored={engines.length > 0} isDark={isDark} />
      ) : (
        <>
          <p class={`text-[11px] ${muted}`}>💡 Type your query and click a search engine below</p>
          <h3 class={`text-xs font-semibold ${isDark ? "text-gray-200" : "text-gray-700"}`}>
            Available Search Engines:
          </h3>
          <div class="grid grid-cols-2 gap-1.5">
            {offered.map((engine) => (
              <button
                key={engine.id}
                type="button"
                disabled={trimmed === ""}
                onClick={() => void search(engine)}
                class={`truncate rounded-lg border px-2 py-2 text-xs font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${engineColours} ${
                  isDark ? "text-gray-100" : "text-gray-700"
                }`}
              >
                {engine.name}
              </button>
            ))}
          </div>
          {failure !== null && (
            <p
              role="alert"
              class={`rounded-lg border px-3 py-2 text-xs ${
                isDark
                  ? "border-red-800 bg-red-950 text-red-200"
                  : "border-red-200 bg-red-50 text-red-700"
              }`}
            >
              {failure}
            </p>
          )}
          <p class={`text-center text-[11px] italic ${muted}`}>
            {trimmed === ""
              ? "Enter a query above to enable quick search"
              : "Click a search engine to open results in browser"}
          </p>
        </>
      )}
      <button
        type="button"
        onClick={onBack}
        class={`w-full rounded-lg border px-3 py-1.5 text-xs font-medium transition-colors ${
          isDark
            ? "border-gray-600 text-gray-300 hover:bg-gray-700"
            : "border-gray-200 text-gray-600 hover:bg-gray-50"
        }`}
      >
        ← Back to Actions
      </button>
    </div>
  );
}

/**
 * Shown instead of the engine buttons when none is offered: the way to the
 * settings tab where engines are added (or switched on).
 */
function NoEnginesNotice({ anyStored, isDark }: { anyStored: boolean; isDark: boolean }) {
  return (
    <section aria-labelledby="no-search-engines" class="flex flex-col gap-2">
      {anyStored ? (
        <Notice id="no-search-engines" title="All search engines are off" isDark={isDark}>
          <p>Switch one on in the settings to search for this text.</p>
        </Notice>
      ) : (
        <Notice id="no-search-engines" title="No search engines yet" isDark={isDark}>
          <p>Add one in the settings, such as Google or DuckDuckGo, to search for this text.</p>
        </Notice>
      )}
      <PrimaryButton onClick={() => bridge().openSettings(SEARCH_ENGINES_TAB)}>
        {anyStored ? "Manage search engines" : "Add search engines"}
      </PrimaryButton>
    </section>
  );
}
