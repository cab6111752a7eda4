import { describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import { asHtml, LINK_CASES, coreLinkAnswer, linkCase } from "../../test/linkCases";
import { embedLinks, shownResult } from "./runner";

// The page embeds an AI answer's links by asking the core (extract_links), so
// that Embed Links and the answers' links read every text alike. The core is
// played here by the shared table of cases its own unit tests check it against.
const core = (
  answer: ElectronAPI["extractLinks"] = (text) => Promise.resolve(coreLinkAnswer(text)),
) => ({
  extractLinks: vi.fn(answer),
});

describe("link embedding of AI answers", () => {
  it.each(LINK_CASES.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const api = core();
    const shown = await shownResult(api, c.text, {});
    expect(api.extractLinks).toHaveBeenCalledWith(c.text);
    if (c.links.length === 0) {
      expect(shown).toEqual({ text: c.text, html: null });
      return;
    }
    expect(shown.text).toBe(c.result);
    // One anchor per reference, in text order, to its full address.
    const anchors = [...(shown.html ?? "").matchAll(/<a href="([^"]*)">([^<]*)<\/a>/g)];
    expect(anchors.map(([, href, label]) => ({ url: href, label }))).toEqual(
      c.links.map(({ url, label }) => ({ url: asHtml(url), label: asHtml(label) })),
    );
  });

  it("shows the answer as it came when embedding is off, without asking the core", async () => {
    const api = core();
    const { text } = linkCase("both_forms_in_one_sentence");
    await expect(shownResult(api, text, { autoEmbedLinks: false })).resolves.toEqual({
      text,
      html: null,
    });
    expect(api.extractLinks).not.toHaveBeenCalled();
  });

  it("shows the answer as it came when the core cannot be asked", async () => {
    const api = core(() => Promise.reject(new Error("bridge gone")));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { text } = linkCase("both_forms_in_one_sentence");
    await expect(embedLinks(api, text)).resolves.toEqual({ text, html: null });
  });
});
