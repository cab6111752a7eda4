// Colour contrast as the real web view draws it, checked with axe-core: its script is put into the
// page through WebDriver and run there, where every colour is computed (jsdom computes none).

import { readFileSync } from "node:fs";

let axeSource;

/** The axe-core script named by AXE_CORE (the page's pinned development dependency). */
function axeScript() {
  if (axeSource) return axeSource;
  const path = process.env.AXE_CORE;
  if (!path)
    throw new Error(
      "AXE_CORE names axe-core's axe.min.js (installed with the page)",
    );
  axeSource = readFileSync(path, "utf8");
  return axeSource;
}

// Run in the page for each element axe left undecided over a gradient: the text's colour against
// every colour stop of the nearest gradient behind it (the worst stop is what the text meets).
const GRADIENT_STOPS = `
  // Any CSS colour as sRGB channels, converted by a canvas (computed styles keep oklch and the like).
  const canvas = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
  const rgb = (colour) => {
    canvas.clearRect(0, 0, 1, 1);
    canvas.fillStyle = "#000";
    canvas.fillStyle = colour;
    canvas.fillRect(0, 0, 1, 1);
    return Array.from(canvas.getImageData(0, 0, 1, 1).data.slice(0, 3));
  };
  const colours = (text) =>
    (text.match(/(?:rgba?|hsla?|oklch|oklab|lab|lch|color)\\([^()]*\\)|#[0-9a-f]{3,8}\\b/gi) || []).map(rgb);
  const luminance = (channels) => {
    const [r, g, b] = channels.map((c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((m, n) => n - m);
    return (x + 0.05) / (y + 0.05);
  };
  return arguments[0].map((selector) => {
    const element = document.querySelector(selector);
    if (!element) return null;
    const text = rgb(getComputedStyle(element).color);
    for (let at = element; at; at = at.parentElement) {
      const stops = colours(getComputedStyle(at).backgroundImage);
      if (stops.length === 0) continue;
      const worst = Math.min(...stops.map((stop) => ratio(text, stop)));
      return { worst: Math.round(worst * 100) / 100, stops: stops.map((s) => "rgb(" + s.join(", ") + ")") };
    }
    return null;
  });`;

/**
 * The contrast failures on the page the session shows now: one line per element, with its
 * colours, the ratio found and the ratio needed. Text over a gradient is measured against each
 * of the gradient's stops; other text axe cannot judge (over an image, say) is a failure too:
 * what cannot be measured is not known to read well. Content of symbols only (icons, stars,
 * emoji) is left out: it is no text to read.
 */
export async function contrastFailures(session) {
  const loaded = await session.execute("return typeof window.axe === 'object'");
  if (!loaded) await session.execute(`${axeScript()}\nreturn true;`);
  const results = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.axe
      .run(document, {
        runOnly: { type: "rule", values: ["color-contrast"] },
        resultTypes: ["violations", "incomplete"],
      })
      .then(
        (r) => done({ violations: r.violations, incomplete: r.incomplete }),
        (e) => done({ error: String(e) }),
      );`);
  if (results.error) throw new Error(`axe-core failed: ${results.error}`);
  const lines = [];
  const shown = (node) => node.html.replace(/\s+/g, " ").slice(0, 90);
  const dataOf = (node) => node.any.find((check) => check.data)?.data ?? {};
  for (const rule of results.violations) {
    for (const node of rule.nodes) {
      const d = dataOf(node);
      lines.push(
        `fails ${node.target.join(" ")} ${d.fgColor} on ${d.bgColor}: ${d.contrastRatio}:1, ` +
          `needs ${d.expectedContrastRatio} — ${shown(node)}`,
      );
    }
  }
  const undecided = results.incomplete
    .flatMap((rule) => rule.nodes)
    .filter((node) => dataOf(node).messageKey !== "nonBmp");
  const overGradient = undecided.filter(
    (node) => dataOf(node).messageKey === "bgGradient",
  );
  const measured = await session.execute(
    GRADIENT_STOPS,
    overGradient.map((node) => node.target.join(" ")),
  );
  for (const node of undecided) {
    const at = overGradient.indexOf(node);
    const gradient = at >= 0 ? measured[at] : null;
    const d = dataOf(node);
    if (
      gradient &&
      gradient.worst >=
        (d.expectedContrastRatio ? parseFloat(d.expectedContrastRatio) : 4.5)
    )
      continue;
    lines.push(
      gradient
        ? `fails ${node.target.join(" ")} over ${gradient.stops.join(" → ")}: ${gradient.worst}:1 at worst — ${shown(node)}`
        : `unknown ${node.target.join(" ")} cannot be measured (${d.messageKey ?? "unknown"}) — ${shown(node)}`,
    );
  }
  return lines;
}
