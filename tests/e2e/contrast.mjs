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

/**
 * The contrast failures on the page the session shows now: one line per element, with its
 * colours, the ratio found and the ratio needed. Elements axe cannot judge (text over a gradient
 * or an image) are failures too: what cannot be measured is not known to read well.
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
  const describe = (kind, node) => {
    const data = node.any.find((check) => check.data)?.data ?? {};
    const text = node.html.replace(/\s+/g, " ").slice(0, 90);
    const colours =
      data.fgColor && data.bgColor
        ? `${data.fgColor} on ${data.bgColor}: ${data.contrastRatio}:1, needs ${data.expectedContrastRatio}`
        : `cannot be measured (${data.messageKey ?? "unknown"})`;
    lines.push(`${kind} ${node.target.join(" ")} ${colours} — ${text}`);
  };
  for (const rule of results.violations)
    for (const node of rule.nodes) describe("fails", node);
  for (const rule of results.incomplete)
    for (const node of rule.nodes) describe("unknown", node);
  return lines;
}
