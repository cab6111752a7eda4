import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { ActionGrid } from "../../components/ActionGrid";
import { ResizeGrip } from "../../components/ResizeGrip";
import { offeredBuiltIns, offeredCustomPrompts } from "../../lib/actions";
import { effectiveColours, floatingHeaderStyle, resolveDarkMode } from "../../lib/theme";
import type { SettingsRecord } from "../../lib/types";
import { hideRootInstantly, revealRoot } from "./reveal";

// Interim view of the floating window: the captured text and the action grid.
// Running actions, results and the side panels come with the full view.
export function FloatingPopup() {
  const [text, setText] = useState("");
  const [settings, setSettings] = useState<SettingsRecord | null>(null);

  const readSettings = () =>
    bridge()
      .getSettings()
      .then(setSettings, (error: unknown) => {
        console.warn("[FloatingPopup] could not read the settings:", error);
      });

  useEffect(() => {
    void readSettings();
    return bridge().onShowFloating((payload) => {
      hideRootInstantly();
      setText(payload.trim());
      revealRoot();
      void readSettings();
    });
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      hideRootInstantly();
      bridge().hideFloating();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const isDark = resolveDarkMode(settings?.theme);
  const { accent, headerColor } = effectiveColours(settings);
  const toggleFavorite = (id: string) => {
    bridge()
      .toggleActionFavorite(id)
      .then(readSettings, (error: unknown) => {
        console.warn("[FloatingPopup] could not toggle the favourite:", error);
      });
  };

  return (
    <div
      class={`flex h-full flex-col overflow-hidden rounded-xl border ${
        isDark
          ? "border-gray-700 bg-gray-800 text-gray-100"
          : "border-gray-200 bg-white text-gray-900"
      }`}
    >
      <header
        style={headerColor ? floatingHeaderStyle(headerColor, isDark) : undefined}
        class={`flex items-center gap-2 px-3 py-2 ${
          headerColor
            ? "text-white"
            : isDark
              ? "border-b border-gray-700 bg-gray-800"
              : "border-b border-gray-100 bg-white"
        }`}
      >
        <span
          class={`h-2 w-2 rounded-full ${headerColor ? "bg-white/70" : "bg-violet-500"}`}
          aria-hidden="true"
        />
        <span class="text-xs font-semibold">Wordloom</span>
      </header>
      <main class="min-h-0 flex-1 overflow-y-auto p-3">
        {text ? (
          <div class="flex flex-col gap-3">
            <p class={`truncate text-xs ${isDark ? "text-gray-300" : "text-gray-600"}`}>
              “{text.length > 100 ? `${text.slice(0, 100)}...` : text}”
            </p>
            <ActionGrid
              builtInActions={offeredBuiltIns(settings)}
              customPrompts={offeredCustomPrompts(settings)}
              onAction={() => {
                console.info("[FloatingPopup] running actions is not available yet");
              }}
              isDark={isDark}
              favoriteActions={settings?.favoriteActions ?? []}
              onToggleFavorite={toggleFavorite}
              customThemeColor={accent}
            />
          </div>
        ) : (
          <p class="py-8 text-center text-xs text-gray-500">
            Select text anywhere and press the hotkey
          </p>
        )}
      </main>
      <ResizeGrip />
    </div>
  );
}
