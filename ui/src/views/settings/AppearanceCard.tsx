import {
  DEFAULT_THEME_PRESET,
  THEME_PRESETS,
  THEME_PRESET_IDS,
  isPresetSelected,
  presetSelectedShadow,
  presetSwatch,
} from "../../lib/theme";
import type { ThemePresetId, ThemeSetting } from "../../lib/types";
import { SettingsCard } from "./SettingsCard";

const DISPLAY_MODES: readonly { mode: ThemeSetting; label: string }[] = [
  { mode: "light", label: "☀️ Light" },
  { mode: "dark", label: "🌙 Dark" },
  { mode: "auto", label: "🔄 Auto" },
];

export interface AppearanceCardProps {
  theme: string | undefined;
  themePreset: ThemePresetId | undefined;
  /** "✓ Applied!" is showing. */
  applied: boolean;
  onMode: (mode: ThemeSetting) => void;
  onPreset: (preset: ThemePresetId) => void;
}

/** Display mode and colour preset; both apply and save at once. */
export function AppearanceCard({
  theme,
  themePreset,
  applied,
  onMode,
  onPreset,
}: AppearanceCardProps) {
  return (
    <SettingsCard
      title="Appearance"
      description="Changes apply instantly to both the popup and this settings page."
      aside={applied && <span class="shrink-0 text-sm font-medium text-green-700">✓ Applied!</span>}
    >
      <span class="mb-2 block text-sm font-medium text-gray-700">Display Mode</span>
      <div class="grid grid-cols-3 gap-2" role="group" aria-label="Display Mode">
        {DISPLAY_MODES.map(({ mode, label }) => {
          const chosen = theme === mode;
          return (
            <button
              key={mode}
              type="button"
              aria-pressed={chosen}
              onClick={() => onMode(mode)}
              class={`rounded-lg border px-3 py-2 text-sm font-medium ${
                chosen
                  ? "wdlm-chosen border-gray-900 bg-gray-900 text-white"
                  : "border-gray-200 bg-white text-gray-700 hover:border-gray-300 hover:bg-gray-50"
              }`}
            >
              {label}
            </button>
          );
        })}
      </div>

      <div class="mt-5 mb-1 flex items-center justify-between gap-3">
        <span class="text-sm font-medium text-gray-700">Color Theme</span>
        {themePreset !== undefined && themePreset !== DEFAULT_THEME_PRESET && (
          <button
            type="button"
            onClick={() => onPreset(DEFAULT_THEME_PRESET)}
            class="text-xs text-gray-500 underline hover:text-gray-700"
          >
            Reset to default
          </button>
        )}
      </div>
      <p class="mb-3 text-xs text-gray-500">
        Applies the accent color to the popup header, action buttons, and this page.
      </p>
      <div class="grid grid-cols-3 gap-3" role="group" aria-label="Color Theme">
        {THEME_PRESET_IDS.map((id) => {
          const preset = THEME_PRESETS[id];
          const selected = isPresetSelected(themePreset, id);
          return (
            <button
              key={id}
              type="button"
              aria-pressed={selected}
              onClick={() => onPreset(id)}
              style={
                selected
                  ? { borderColor: preset.accent, boxShadow: presetSelectedShadow(preset) }
                  : undefined
              }
              class="flex flex-col gap-2 rounded-lg border border-gray-200 bg-white p-2.5 text-left hover:border-gray-300"
            >
              <span
                class="block h-8 w-full rounded-md"
                style={{ background: presetSwatch(preset) }}
              />
              <span class="flex items-center justify-between text-sm font-medium text-gray-700">
                {preset.name}
                {selected && (
                  <span aria-hidden="true" style={{ color: preset.accent }}>
                    ✓
                  </span>
                )}
              </span>
            </button>
          );
        })}
      </div>
    </SettingsCard>
  );
}
