import { afterEach, describe, expect, it, vi } from "vitest";
import {
  accentProperties,
  accentTileColours,
  contrastRatio,
  adjustColor,
  effectiveColours,
  floatingHeaderStyle,
  hexToRgba,
  isPresetSelected,
  READABLE_RATIO,
  readableAgainst,
  readableHeaderColour,
  resolveDarkMode,
  THEME_PRESET_IDS,
  THEME_PRESETS,
} from "./theme";

describe("adjustColor", () => {
  it.each([
    ["#7c3aed", -10, "#7034d5"],
    ["#7c3aed", -20, "#632ebe"],
    ["#0284c7", -10, "#0277b3"],
    ["#0284c7", 10, "#0291db"],
    ["#0284c7", -20, "#026a9f"],
    ["#ffffff", 10, "#ffffff"],
    ["#000000", -10, "#000000"],
    ["#f0f0f0", 50, "#ffffff"],
    ["#123456", -150, "#000000"],
    ["#0A0B0C", 0, "#0a0b0c"],
    // 5 × 1.1 = 5.5 rounds up to 6; 15 × 0.9 = 13.5 rounds up to 14.
    ["#050505", 10, "#060606"],
    ["#0f0f0f", -10, "#0e0e0e"],
  ])("%s by %d → %s", (hex, percent, expected) => {
    expect(adjustColor(hex, percent)).toBe(expected);
  });

  it.each(["8b5cf6", "#fff", "#8b5cf6ff", "#gggggg"])("rejects %s", (hex) => {
    expect(() => adjustColor(hex, 10)).toThrow(RangeError);
  });
});

describe("hexToRgba", () => {
  it.each([
    ["#8b5cf6", 0.3, "rgba(139, 92, 246, 0.3)"],
    ["#0ea5e9", 0.04, "rgba(14, 165, 233, 0.04)"],
    ["#FFFFFF", 1, "rgba(255, 255, 255, 1)"],
    ["#000000", 0.5, "rgba(0, 0, 0, 0.5)"],
  ])("%s at %d", (hex, alpha, expected) => {
    expect(hexToRgba(hex, alpha)).toBe(expected);
  });
});

describe("presets and header", () => {
  it("lists the presets in order with their colours", () => {
    expect(THEME_PRESET_IDS.map((id) => THEME_PRESETS[id].name)).toEqual([
      "Violet",
      "Ocean",
      "Sunset",
    ]);
    expect(THEME_PRESETS.ocean).toEqual({
      name: "Ocean",
      accent: "#0ea5e9",
      header: "#0284c7",
      gradientFrom: "#38bdf8",
      gradientTo: "#0284c7",
    });
  });

  it.each([
    [false, "linear-gradient(to right, #0284c7, #0277b3)", "1px solid #026a9f"],
    [true, "linear-gradient(to right, #0284c7, #0291db)", "1px solid rgba(55, 65, 81, 1)"],
  ])("ocean header in dark=%s", (isDark, background, borderBottom) => {
    expect(floatingHeaderStyle(THEME_PRESETS.ocean.header, isDark)).toEqual({
      background,
      borderBottom,
    });
  });

  it.each([
    [undefined, "violet", true],
    [undefined, "ocean", false],
    ["ocean", "ocean", true],
    ["ocean", "violet", false],
  ] as const)("preset %s selects card %s: %s", (chosen, card, selected) => {
    expect(isPresetSelected(chosen, card)).toBe(selected);
  });

  it("tints tiles with the accent", () => {
    expect(accentTileColours("#8b5cf6", false)).toMatchObject({
      restingBorder: "#f3f4f6",
      hoverBorder: "rgba(139, 92, 246, 0.3)",
      hoverBackground: "rgba(139, 92, 246, 0.04)",
      chipBackground: "rgba(139, 92, 246, 0.1)",
    });
    expect(accentTileColours("#8b5cf6", true)).toMatchObject({
      restingBorder: "#374151",
      restingBackground: "rgba(31,41,55,0.8)",
      hoverBorder: "rgba(139, 92, 246, 0.5)",
    });
  });
});

describe("effective colours", () => {
  it.each([
    [{}, null, null],
    [{ customThemeColor: "", customHeaderColor: "" }, null, null],
    [{ customThemeColor: "#0ea5e9", customHeaderColor: "#0284c7" }, "#0ea5e9", "#0284c7"],
    // A hand-edited value that is no #rrggbb colour keeps the built-in look.
    [{ customThemeColor: "red", customHeaderColor: "#12345" }, null, null],
  ])("%j", (settings, accent, headerColor) => {
    expect(effectiveColours(settings)).toEqual({ accent, headerColor });
  });
});

describe("resolveDarkMode", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const preferDark = (dark: boolean) => {
    vi.stubGlobal(
      "matchMedia",
      vi.fn((query: string) => ({ matches: dark && query === "(prefers-color-scheme: dark)" })),
    );
  };

  it.each([
    ["dark", false, true],
    ["light", true, false],
    ["auto", true, true],
    ["auto", false, false],
    [undefined, true, false],
    ["sepia", true, false],
  ])("theme %s with a dark system=%s → %s", (theme, systemDark, dark) => {
    preferDark(systemDark);
    expect(resolveDarkMode(theme)).toBe(dark);
  });
});

describe("contrastRatio", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#ffffff", 1],
    ["#ffffff", "#0ea5e9", 2.77],
    ["#8b5cf6", "#ffffff", 4.23],
  ])("%s against %s is %d:1", (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });
});

describe("readableAgainst", () => {
  it("keeps a colour that already reads", () => {
    expect(readableAgainst("#7c3aed", "#ffffff")).toBe("#7c3aed");
  });

  it.each([
    // The presets' accents, too light under white text or on a light card, too dark on a dark one.
    ["#0ea5e9", "#ffffff"],
    ["#f97316", "#ffffff"],
    ["#8b5cf6", "#f9fafb"],
    ["#8b5cf6", "#1f2937"],
    ["#ffff00", "#ffffff"],
    ["#000080", "#1f2937"],
  ])("%s is moved until it reads on %s", (colour, background) => {
    const shade = readableAgainst(colour, background);
    expect(shade).not.toBe(colour);
    expect(contrastRatio(shade, background)).toBeGreaterThanOrEqual(READABLE_RATIO);
  });
});

describe("accentProperties", () => {
  const presets = [null, ...THEME_PRESET_IDS.map((id) => THEME_PRESETS[id].accent), "#ffeb3b"];

  it.each(presets.flatMap((accent) => [[accent, false] as const, [accent, true] as const]))(
    "accent %s, dark %s: white text reads on the fill, the accent text on the card",
    (accent, isDark) => {
      const shades = accentProperties(accent, isDark);
      expect(shades["--accent"]).toBe(accent ?? THEME_PRESETS.violet.accent);
      expect(contrastRatio(shades["--accent-fill"], "#ffffff")).toBeGreaterThanOrEqual(4.5);
      const card = isDark ? "#374151" : "#f3f4f6"; // a hovered row, the worst surface
      expect(contrastRatio(shades["--accent-text"], card)).toBeGreaterThanOrEqual(4.5);
    },
  );

  it("falls back to the built-in violet for a colour that is not #rrggbb", () => {
    expect(accentProperties("teal", false)["--accent"]).toBe(THEME_PRESETS.violet.accent);
  });
});

describe("readableHeaderColour", () => {
  const headers = THEME_PRESET_IDS.map((id) => THEME_PRESETS[id].header);

  it.each(headers.flatMap((header) => [[header, false] as const, [header, true] as const]))(
    "header %s, dark %s: white text reads on both ends of the gradient",
    (header, isDark) => {
      const start = readableHeaderColour(header, isDark);
      const end = adjustColor(start, isDark ? 10 : -10);
      expect(contrastRatio("#ffffff", start)).toBeGreaterThanOrEqual(READABLE_RATIO);
      expect(contrastRatio("#ffffff", end)).toBeGreaterThanOrEqual(READABLE_RATIO);
    },
  );

  it("keeps a header that already reads", () => {
    expect(readableHeaderColour("#7c3aed", false)).toBe("#7c3aed");
  });
});
