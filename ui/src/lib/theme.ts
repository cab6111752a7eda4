import type { SettingsRecord, ThemePresetId } from "./types";

export interface ThemePreset {
  name: string;
  accent: string;
  header: string;
  gradientFrom: string;
  gradientTo: string;
}

/** The colour presets of the settings window, in the order it shows them. */
export const THEME_PRESETS: Readonly<Record<ThemePresetId, ThemePreset>> = Object.freeze({
  violet: {
    name: "Violet",
    accent: "#8b5cf6",
    header: "#7c3aed",
    gradientFrom: "#8b5cf6",
    gradientTo: "#7c3aed",
  },
  ocean: {
    name: "Ocean",
    accent: "#0ea5e9",
    header: "#0284c7",
    gradientFrom: "#38bdf8",
    gradientTo: "#0284c7",
  },
  sunset: {
    name: "Sunset",
    accent: "#f97316",
    header: "#ea580c",
    gradientFrom: "#fb923c",
    gradientTo: "#dc2626",
  },
});

export const THEME_PRESET_IDS: readonly ThemePresetId[] = ["violet", "ocean", "sunset"];

/** The preset whose look the page draws when nothing is chosen. */
export const DEFAULT_THEME_PRESET: ThemePresetId = "violet";

export type ScaleStep = 50 | 100 | 200 | 300 | 400 | 500 | 600 | 700 | 800 | 900;
export type ColourScale = Readonly<Record<ScaleStep, string>>;

// The same values as the stylesheet's gray-*, violet-* and fuchsia-* utilities,
// for the places where a colour must be computed in script.
export const GREY: ColourScale = {
  50: "oklch(98.5% 0.002 247.839)",
  100: "oklch(96.7% 0.003 264.542)",
  200: "oklch(92.8% 0.006 264.531)",
  300: "oklch(87.2% 0.01 258.338)",
  400: "oklch(70.7% 0.022 261.325)",
  500: "oklch(55.1% 0.027 264.364)",
  600: "oklch(44.6% 0.03 256.802)",
  700: "oklch(37.3% 0.034 259.733)",
  800: "oklch(27.8% 0.033 256.848)",
  900: "oklch(21% 0.034 264.665)",
};

export const VIOLET: ColourScale = {
  50: "oklch(96.9% 0.016 293.756)",
  100: "oklch(94.3% 0.029 294.588)",
  200: "oklch(89.4% 0.057 293.283)",
  300: "oklch(81.1% 0.111 293.571)",
  400: "oklch(70.2% 0.183 293.541)",
  500: "oklch(60.6% 0.25 292.717)",
  600: "oklch(54.1% 0.281 293.009)",
  700: "oklch(49.1% 0.27 292.581)",
  800: "oklch(43.2% 0.232 292.759)",
  900: "oklch(38% 0.189 293.745)",
};

/** The fuchsia steps that tint custom action chips. */
export const FUCHSIA = {
  50: "oklch(97.7% 0.017 320.058)",
  300: "oklch(83.3% 0.145 321.434)",
  500: "oklch(66.7% 0.295 322.15)",
  900: "oklch(40.1% 0.17 325.612)",
} as const;

/** Whether the display mode is dark: "dark", or "auto" while the system prefers dark. */
export function resolveDarkMode(theme: string | null | undefined): boolean {
  if (theme === "dark") return true;
  if (theme !== "auto") return false;
  return typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-color-scheme: dark)").matches
    : false;
}

const HEX_COLOUR = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

/** Whether a text is a colour of the form "#rrggbb". */
export function isHexColour(value: string | null | undefined): value is string {
  return typeof value === "string" && HEX_COLOUR.test(value);
}

function channels(hex: string): [number, number, number] {
  const match = HEX_COLOUR.exec(hex);
  if (!match) throw new RangeError(`not a #rrggbb colour: ${hex}`);
  return [parseInt(match[1] ?? "", 16), parseInt(match[2] ?? "", 16), parseInt(match[3] ?? "", 16)];
}

/** "#8b5cf6", 0.3 → "rgba(139, 92, 246, 0.3)". Only "#rrggbb" is accepted. */
export function hexToRgba(hex: string, alpha: number): string {
  const [r, g, b] = channels(hex);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

/**
 * Lightens (positive percent) or darkens (negative) each channel by the given
 * percentage, clamped to 0…255, halves rounded up. Only "#rrggbb" is accepted.
 */
export function adjustColor(hex: string, percent: number): string {
  return (
    "#" +
    channels(hex)
      .map((c) => {
        // Multiplying before dividing keeps exact halves exact.
        const scaled = Math.round((c * (100 + percent)) / 100);
        return Math.min(255, Math.max(0, scaled)).toString(16).padStart(2, "0");
      })
      .join("")
  );
}

export interface EffectiveColours {
  /** The accent for tiles and the search panel, or null for the built-in violet. */
  accent: string | null;
  /** The floating window's header colour, or null for the neutral header. */
  headerColor: string | null;
}

/**
 * The user's accent and header colours. A value that is not "#rrggbb" (for
 * instance after a hand edit of the settings file) counts as none, so the page
 * keeps its built-in look instead of drawing broken colours.
 */
export function effectiveColours(settings: SettingsRecord | null | undefined): EffectiveColours {
  const accent = settings?.customThemeColor;
  const header = settings?.customHeaderColor;
  return {
    accent: isHexColour(accent) ? accent : null,
    headerColor: isHexColour(header) ? header : null,
  };
}

export type HeaderStyle = {
  background: string;
  borderBottom: string;
};

/** The floating window header's gradient and border for a header colour. */
export function floatingHeaderStyle(headerColor: string, isDark: boolean): HeaderStyle {
  return {
    background: `linear-gradient(to right, ${headerColor}, ${adjustColor(headerColor, isDark ? 10 : -10)})`,
    borderBottom: isDark
      ? "1px solid rgba(55, 65, 81, 1)"
      : `1px solid ${adjustColor(headerColor, -20)}`,
  };
}

export interface TileColours {
  restingBorder: string;
  restingBackground: string;
  hoverBorder: string;
  hoverBackground: string;
  chipBackground: string;
  iconColour: string;
}

/** The colours of an action tile under an accent colour. */
export function accentTileColours(accent: string, isDark: boolean): TileColours {
  return {
    restingBorder: isDark ? "#374151" : "#f3f4f6",
    restingBackground: isDark ? "rgba(31,41,55,0.8)" : "#ffffff",
    hoverBorder: hexToRgba(accent, isDark ? 0.5 : 0.3),
    hoverBackground: hexToRgba(accent, isDark ? 0.08 : 0.04),
    chipBackground: hexToRgba(accent, isDark ? 0.18 : 0.1),
    iconColour: accent,
  };
}

export interface SearchPanelColours {
  focusBorder: string;
  focusShadow: string;
  blurBorder: string;
  engineBorder: string;
  engineHoverBorder: string;
  /** Null in dark mode, where the hover keeps the resting background. */
  engineHoverBackground: string | null;
  engineBackground: string;
}

/** The colours of the search panel under an accent colour. */
export function accentSearchPanelColours(accent: string, isDark: boolean): SearchPanelColours {
  return {
    focusBorder: accent,
    focusShadow: `0 0 0 2px ${hexToRgba(accent, 0.5)}`,
    blurBorder: isDark ? "#374151" : "#d1d5db",
    engineBorder: isDark ? "#374151" : "#e5e7eb",
    engineHoverBorder: accent,
    engineHoverBackground: isDark ? null : `${accent}15`,
    engineBackground: isDark ? "#1f2937" : "#ffffff",
  };
}

/** The background of the settings window's "Save Settings" button with unsaved changes. */
export function saveButtonBackground(accent: string | null): string {
  return accent
    ? `linear-gradient(to right, ${accent}, ${accent}cc)`
    : "linear-gradient(to right, #7c3aed, #9333ea)";
}

/** Whether a preset card is drawn as selected ("violet" when none is chosen). */
export function isPresetSelected(
  themePreset: ThemePresetId | null | undefined,
  id: ThemePresetId,
): boolean {
  return (themePreset ?? DEFAULT_THEME_PRESET) === id;
}

/** The swatch of a preset card. */
export function presetSwatch(preset: ThemePreset): string {
  return `linear-gradient(135deg, ${preset.gradientFrom}, ${preset.gradientTo})`;
}

/** The selected preset card's shadow. */
export function presetSelectedShadow(preset: ThemePreset): string {
  return `0 0 0 1px ${preset.accent}33`;
}

/** The WCAG relative luminance of a "#rrggbb" colour. */
function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The WCAG contrast ratio of two "#rrggbb" colours, from 1 to 21. */
export function contrastRatio(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

/** What small text needs against its background (WCAG AA). */
export const READABLE_RATIO = 4.5;

/** `hex` moved `amount` (0…1) of the way to `towards`, both "#rrggbb". */
function mix(hex: string, towards: string, amount: number): string {
  const target = channels(towards);
  return (
    "#" +
    channels(hex)
      .map((c, i) =>
        Math.round(c + ((target[i] ?? c) - c) * amount)
          .toString(16)
          .padStart(2, "0"),
      )
      .join("")
  );
}

/**
 * The colour nearest to `colour` that reads against `background` (WCAG AA for small text):
 * mixed with black on a light background, with white on a dark one, in steps of 5 %.
 */
export function readableAgainst(colour: string, background: string): string {
  const towards =
    contrastRatio("#000000", background) > contrastRatio("#ffffff", background)
      ? "#000000"
      : "#ffffff";
  for (let percent = 0; percent < 100; percent += 5) {
    const shade = mix(colour, towards, percent / 100);
    if (contrastRatio(shade, background) >= READABLE_RATIO) return shade;
  }
  return towards;
}

/**
 * The header colour made dark enough that white text reads on both ends of the header's
 * gradient (floatingHeaderStyle), mixed with black in steps of 5 %.
 */
export function readableHeaderColour(header: string, isDark: boolean): string {
  for (let percent = 0; percent < 100; percent += 5) {
    const start = mix(header, "#000000", percent / 100);
    const end = adjustColor(start, isDark ? 10 : -10);
    const worst = Math.min(contrastRatio("#ffffff", start), contrastRatio("#ffffff", end));
    if (worst >= READABLE_RATIO) return start;
  }
  return "#000000";
}

/** The built-in accent when the user has none: the violet preset's. */
export const DEFAULT_ACCENT = THEME_PRESETS.violet.accent;

/**
 * The darkest (light mode) and lightest (dark mode) surface accent-coloured text stands on:
 * cards, the settings page and the grey of a hovered row.
 */
const TEXT_SURFACE = { light: "#f3f4f6", dark: "#374151" } as const;

/**
 * The accent as the page's custom properties, set on each window's outermost element:
 * `--accent` for rings, borders and scroll bars; `--accent-fill` behind white text;
 * `--accent-text` for text in the accent on the window's surfaces. The last two are the
 * accent made dark or light enough to read (WCAG AA), whatever colour the user chose.
 */
export function accentProperties(
  accent: string | null,
  isDark: boolean,
): Record<"--accent" | "--accent-fill" | "--accent-text", string> {
  const base = isHexColour(accent) ? accent : DEFAULT_ACCENT;
  return {
    "--accent": base,
    "--accent-fill": readableAgainst(base, "#ffffff"),
    "--accent-text": readableAgainst(base, TEXT_SURFACE[isDark ? "dark" : "light"]),
  };
}
