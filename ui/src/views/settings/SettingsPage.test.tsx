import { act, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import type {
  SaveSettingsResult,
  SettingsFileResult,
  SettingsRecord,
  UpdateCheckResult,
} from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { advance, unmountNow } from "../../test/timers";
import { card, flush, renderSettingsPage, saveButton, tab } from "./settingsHarness";
import { SettingsPage } from "./SettingsPage";

/** A record as the core answers it: every member, in the store's order. */
const STORED: SettingsRecord = {
  openaiKey: "sk-stored",
  anthropicKey: "",
  defaultProvider: "anthropic",
  openaiModel: "gpt-4-turbo",
  anthropicModel: "claude-3-5-sonnet-20241022",
  hotkey: "CommandOrControl+Shift+T",
  customPrompts: [
    { id: "prompt-1-a", label: "Pirate", prompt: "Pirate: {{text}}", icon: "🚀", enabled: true },
  ],
  outputMode: "paste",
  formattingMode: "auto",
  disabledBuiltIns: [],
  customSearchEngines: [
    { id: "custom-1", name: "Ducks", url: "duckduckgo.com/?q={{query}}", enabled: true },
  ],
  theme: "light",
  history: [],
  favoriteActions: ["rewrite"],
  autoEmbedLinks: true,
  customThemeColor: "",
  customHeaderColor: "",
  stickyTooltip: false,
  tooltipWidth: 400,
  tooltipHeight: 600,
};

interface PageOptions {
  stored?: SettingsRecord;
  bridge?: Partial<ElectronAPI>;
}

const renderPage = ({ stored = STORED, bridge = {} }: PageOptions = {}) =>
  renderSettingsPage(stored, bridge);

const recorder = () => screen.getByRole("button", { name: "Hotkey recorder" });
const presetList = () => screen.getByRole("combobox", { name: "Hotkey preset" });
const RESTORE_CLIPBOARD = "Restore my clipboard after pasting";

describe("SettingsPage", () => {
  const alert = vi.fn();

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(window, "alert").mockImplementation(alert);
    Element.prototype.scrollIntoView = vi.fn();
  });

  afterEach(() => {
    vi.useRealTimers();
    alert.mockReset();
  });

  describe("settings saved by another process", () => {
    const themeButton = (name: string) => screen.getByRole("button", { name });
    const embedLinks = () =>
      screen.getByRole("checkbox", { name: "Enable automatic link embedding" });
    const restoreClipboard = () => screen.getByRole("checkbox", { name: RESTORE_CLIPBOARD });

    it("takes in what changed elsewhere and keeps the edits made here", async () => {
      const { user, changeElsewhere, saved } = await renderPage();
      await user.click(restoreClipboard()); // edited here, not saved yet
      await changeElsewhere({
        ...STORED,
        theme: "dark",
        autoEmbedLinks: false,
        restoreClipboardAfterPaste: false,
      });
      expect(themeButton("🌙 Dark")).toHaveAttribute("aria-pressed", "true");
      expect(embedLinks()).not.toBeChecked();
      expect(restoreClipboard()).toBeChecked();

      await user.click(saveButton());
      await flush();
      expect(saved().at(-1)).toMatchObject({
        theme: "dark",
        autoEmbedLinks: false,
        restoreClipboardAfterPaste: true,
      });
    });

    it("writes nothing back when nothing was edited here", async () => {
      const { changeElsewhere, saved } = await renderPage();
      await changeElsewhere({ ...STORED, customThemeColor: "#112233" });
      expect(saved()).toEqual([]);
      expect(saveButton()).toBeDisabled();
    });
  });

  describe("start", () => {
    it("shows the page defaults with nothing to save until the settings arrive", () => {
      installFakeBridge({ getSettings: vi.fn(() => new Promise<SettingsRecord>(() => undefined)) });
      render(<SettingsPage />);
      expect(screen.getByRole("heading", { name: "Wordloom Settings" })).toBeInTheDocument();
      expect(tab("General")).toHaveAttribute("aria-selected", "true");
      // The default is stored as "CmdOrCtrl+Shift+Space": the same keys as a preset.
      expect(presetList()).toHaveValue("CommandOrControl+Shift+Space");
      expect(screen.queryByRole("option", { name: /\(custom\)/ })).not.toBeInTheDocument();
      expect(saveButton()).toBeDisabled();
      expect(screen.getByRole("button", { name: "☀️ Light" })).toHaveAttribute(
        "aria-pressed",
        "true",
      );
    });

    it("reads the settings once and shows the stored hotkey's preset", async () => {
      const { api } = await renderPage();
      expect(api.getSettings).toHaveBeenCalledTimes(1);
      expect(api.saveSettings).not.toHaveBeenCalled();
      expect(presetList()).toHaveValue("CommandOrControl+Shift+T");
      expect(saveButton()).toBeDisabled();
    });

    it("decides the hotkey editor's mode anew when the General tab is shown again", async () => {
      const { user } = await renderPage({ stored: { ...STORED, hotkey: "Shift+Alt+K" } });
      // Drawn first with the page defaults, the editor stays with the presets.
      expect(screen.getByRole("option", { name: "Shift + Alt + K (custom)" })).toBeInTheDocument();
      await user.click(tab("Prompts"));
      await user.click(tab("General"));
      expect(recorder()).toHaveTextContent("Shift + Alt + K");
    });

    it("shows the check boxes after the record and its defaults", async () => {
      await renderPage({
        stored: { ...STORED, autoEmbedLinks: undefined, stickyTooltip: undefined },
      });
      expect(
        screen.getByRole("checkbox", { name: "Enable automatic link embedding" }),
      ).toBeChecked();
      expect(
        screen.getByRole("checkbox", { name: "Pin tooltip (stays open until manually closed)" }),
      ).not.toBeChecked();
      expect(screen.getByRole("checkbox", { name: RESTORE_CLIPBOARD })).not.toBeChecked();
      expect(
        card("Restore Clipboard").getByText(
          "Put back what you had copied once the result is pasted.",
        ),
      ).toBeInTheDocument();
    });

    it.each([true, false])("shows a stored clipboard restore of %s", async (on) => {
      await renderPage({ stored: { ...STORED, restoreClipboardAfterPaste: on } });
      expect(
        screen.getByRole<HTMLInputElement>("checkbox", { name: RESTORE_CLIPBOARD }).checked,
      ).toBe(on);
    });
  });

  describe("saving", () => {
    it("saves at once when Fix Grammar is unchecked, leaving nothing to save", async () => {
      const { user, saved } = await renderPage();
      await user.click(tab("Prompts"));
      await user.click(screen.getByRole("checkbox", { name: /Fix Grammar/ }));
      expect(saved()).toEqual([{ ...STORED, disabledBuiltIns: ["fix-grammar"] }]);
      await flush();
      expect(saveButton()).toBeDisabled();
      expect(saveButton()).toHaveTextContent("Save Settings");
    });

    it("saves a pending hotkey along with an immediate save", async () => {
      const { user, saved } = await renderPage();
      await user.click(screen.getByRole("button", { name: "Or record a custom hotkey..." }));
      await user.click(recorder());
      await user.keyboard("{Control>}{Alt>}k{/Alt}{/Control}");
      expect(saveButton()).toBeEnabled();
      expect(saved()).toEqual([]);

      await user.click(tab("Prompts"));
      await user.click(screen.getByRole("checkbox", { name: /Explain/ }));
      expect(saved()).toEqual([
        { ...STORED, hotkey: "CommandOrControl+Alt+K", disabledBuiltIns: ["explain"] },
      ]);
      await flush();
      expect(saveButton()).toBeDisabled();
    });

    it("re-checking a built-in removes every occurrence of its id", async () => {
      const { user, saved } = await renderPage({
        stored: { ...STORED, disabledBuiltIns: ["search", "rewrite", "search"] },
      });
      await user.click(tab("Prompts"));
      const search = screen.getByRole("checkbox", { name: /Search/ });
      expect(search).not.toBeChecked();
      await user.click(search);
      expect(saved().at(-1)?.disabledBuiltIns).toEqual(["rewrite"]);
    });

    it("starts an empty list when a built-in is unchecked and the key is missing", async () => {
      const withoutList = { ...STORED };
      delete withoutList.disabledBuiltIns;
      const { user, saved } = await renderPage({ stored: withoutList });
      await user.click(tab("Prompts"));
      await user.click(screen.getByRole("checkbox", { name: /Rewrite/ }));
      expect(saved().at(-1)?.disabledBuiltIns).toEqual(["rewrite"]);
    });

    it("saves the whole working copy with Save Settings and shows ✓ Saved! for 2000 ms", async () => {
      const { user, saved } = await renderPage();
      const sticky = screen.getByRole("checkbox", {
        name: "Pin tooltip (stays open until manually closed)",
      });
      await user.click(sticky);
      expect(saved()).toEqual([]);
      expect(saveButton()).toBeEnabled();

      await user.click(saveButton());
      await flush();
      expect(saved()).toEqual([{ ...STORED, stickyTooltip: true }]);
      expect(saveButton()).toHaveTextContent("✓ Saved!");
      // Still usable while it reads ✓ Saved!: a click saves again.
      await user.click(saveButton());
      await flush();
      expect(saved()).toHaveLength(2);
      advance(1999);
      expect(saveButton()).toHaveTextContent("✓ Saved!");
      advance(1);
      expect(saveButton()).toHaveTextContent("Save Settings");
      expect(saveButton()).toBeDisabled();
    });

    it.each([
      ["Enable automatic link embedding", { autoEmbedLinks: false }],
      [RESTORE_CLIPBOARD, { restoreClipboardAfterPaste: true }],
    ])("keeps the switch %s for Save Settings", async (label, change) => {
      const { user, saved } = await renderPage();
      await user.click(screen.getByRole("checkbox", { name: label }));
      expect(saved()).toEqual([]);
      await user.click(saveButton());
      await flush();
      expect(saved()).toEqual([{ ...STORED, ...change }]);
    });

    // The store may hold newer values than the page shows: a favourite starred in the floating
    // window, or the window's new size, is not announced to this page, and must not be written back.
    it("sends only what was changed here, each save", async () => {
      const { user, sent, saved } = await renderPage();
      await user.click(screen.getByRole("button", { name: "🌙 Dark" }));
      await user.click(screen.getByRole("checkbox", { name: "Enable automatic link embedding" }));
      await user.click(saveButton());
      await flush();
      expect(sent()).toEqual([{ theme: "dark" }, { autoEmbedLinks: false }]);
      expect(saved().at(-1)).toEqual({ ...STORED, theme: "dark", autoEmbedLinks: false });
    });

    it.each([
      [
        "the store's refusal",
        () => Promise.resolve<SaveSettingsResult>({ success: false, error: "disk full" }),
      ],
      ["a failed call", () => Promise.reject(new Error("bridge gone"))],
    ])("sends the changes again after %s", async (_case, failure) => {
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      const saveSettings = vi.fn(failure);
      const { user, sent } = await renderPage({ bridge: { saveSettings } });
      await user.click(screen.getByRole("checkbox", { name: "Enable automatic link embedding" }));
      await user.click(saveButton());
      await flush();

      saveSettings.mockImplementation(() => Promise.resolve({ success: true }));
      await user.click(
        screen.getByRole("checkbox", { name: "Pin tooltip (stays open until manually closed)" }),
      );
      await user.click(saveButton());
      await flush();
      expect(sent()).toEqual([
        { autoEmbedLinks: false },
        { autoEmbedLinks: false, stickyTooltip: true },
      ]);
      expect(saveButton()).toHaveTextContent("✓ Saved!");
    });

    it("counts an edit undone as no change, by the record's text", async () => {
      const { user } = await renderPage();
      const embed = screen.getByRole("checkbox", { name: "Enable automatic link embedding" });
      await user.click(embed);
      expect(saveButton()).toBeEnabled();
      await user.click(embed);
      expect(saveButton()).toBeDisabled();
    });

    it("shows a store's refusal and keeps the changes pending until a save succeeds", async () => {
      const saveSettings = vi.fn(() =>
        Promise.resolve<SaveSettingsResult>({ success: false, error: "disk full" }),
      );
      const { user } = await renderPage({ bridge: { saveSettings } });
      await user.click(screen.getByRole("checkbox", { name: "Enable automatic link embedding" }));
      await user.click(saveButton());
      await flush();
      expect(alert.mock.calls).toEqual([["Save failed: disk full"]]);
      expect(saveButton()).toHaveTextContent("Save Settings");
      expect(saveButton()).toBeEnabled();

      saveSettings.mockImplementation(() => Promise.resolve({ success: true }));
      await user.click(saveButton());
      await flush();
      expect(saveButton()).toHaveTextContent("✓ Saved!");
    });

    it("shows a refused immediate save of a list", async () => {
      const { user } = await renderPage({
        bridge: {
          saveSettings: vi.fn(() =>
            Promise.resolve<SaveSettingsResult>({ success: false, error: "disk full" }),
          ),
        },
      });
      await user.click(tab("Prompts"));
      await user.click(screen.getByRole("checkbox", { name: /Fix Grammar/ }));
      await flush();
      expect(alert.mock.calls).toEqual([["Save failed: disk full"]]);
      expect(saveButton()).toBeEnabled();
    });

    it("keeps the changes pending when the save call itself fails", async () => {
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      const { user } = await renderPage({
        bridge: { saveSettings: vi.fn(() => Promise.reject(new Error("bridge gone"))) },
      });
      await user.click(screen.getByRole("checkbox", { name: "Enable automatic link embedding" }));
      await user.click(saveButton());
      await flush();
      expect(saveButton()).toHaveTextContent("Save Settings");
      expect(saveButton()).toBeEnabled();
      expect(alert).not.toHaveBeenCalled();
    });

    it("saves a list again when it is changed back while the first save is under way", async () => {
      let finish: () => void = () => undefined;
      const { user, saved } = await renderPage({
        bridge: {
          saveSettings: vi.fn(
            () =>
              new Promise<SaveSettingsResult>((resolve) => {
                finish = () => resolve({ success: true });
              }),
          ),
        },
      });
      await user.click(tab("Prompts"));
      const fix = screen.getByRole("checkbox", { name: /Fix Grammar/ });
      await user.click(fix);
      await user.click(fix);
      expect(saved().map((record) => record.disabledBuiltIns)).toEqual([["fix-grammar"], []]);
      await act(async () => {
        finish();
        await Promise.resolve();
      });
      expect(saveButton()).toBeDisabled();
    });

    it("saves each list editor's change at once", async () => {
      const { user, saved } = await renderPage();
      await user.click(tab("Prompts"));
      await user.click(screen.getByRole("button", { name: "On" }));
      expect(saved().at(-1)?.customPrompts?.[0]?.enabled).toBe(false);

      await user.click(tab("Search Engines"));
      await user.click(screen.getByRole("button", { name: "Remove" }));
      expect(saved().at(-1)?.customSearchEngines).toEqual([]);
      expect(saved()).toHaveLength(2);
    });
  });

  describe("appearance", () => {
    it("applies a preset at once, flashes ✓ Applied! for 1500 ms and offers the reset", async () => {
      const { user, saved, container } = await renderPage();
      expect(screen.getByRole("button", { name: /Violet/ })).toHaveAttribute(
        "aria-pressed",
        "true",
      );
      expect(screen.queryByRole("button", { name: "Reset to default" })).not.toBeInTheDocument();

      await user.click(screen.getByRole("button", { name: /Ocean/ }));
      expect(saved()).toEqual([
        {
          ...STORED,
          customThemeColor: "#0ea5e9",
          customHeaderColor: "#0284c7",
          themePreset: "ocean",
        },
      ]);
      await flush();
      expect(card("Appearance").getByText("✓ Applied!")).toBeInTheDocument();
      expect(screen.getByRole("button", { name: /Ocean/ })).toHaveAttribute("aria-pressed", "true");
      expect(container.firstElementChild).toHaveStyle({ "--accent": "#0ea5e9" });
      expect(saveButton()).toBeDisabled();
      advance(1500);
      expect(card("Appearance").queryByText("✓ Applied!")).not.toBeInTheDocument();

      await user.click(screen.getByRole("button", { name: "Reset to default" }));
      expect(saved().at(-1)).toMatchObject({
        themePreset: "violet",
        customThemeColor: "#8b5cf6",
        customHeaderColor: "#7c3aed",
      });
      await flush();
      expect(screen.queryByRole("button", { name: "Reset to default" })).not.toBeInTheDocument();
    });

    it("draws Violet as chosen while no preset is known, whatever colours are stored", async () => {
      await renderPage({
        stored: { ...STORED, customThemeColor: "#0ea5e9", customHeaderColor: "#0284c7" },
      });
      expect(screen.getByRole("button", { name: /Violet/ })).toHaveAttribute(
        "aria-pressed",
        "true",
      );
      expect(screen.getByRole("button", { name: /Ocean/ })).toHaveAttribute(
        "aria-pressed",
        "false",
      );
      expect(screen.queryByRole("button", { name: "Reset to default" })).not.toBeInTheDocument();
    });

    it("saves a display mode at once, with any pending edit, and turns the page dark", async () => {
      const { user, saved, container } = await renderPage();
      await user.click(screen.getByRole("checkbox", { name: "Enable automatic link embedding" }));
      await user.click(screen.getByRole("button", { name: "🌙 Dark" }));
      expect(saved()).toEqual([{ ...STORED, autoEmbedLinks: false, theme: "dark" }]);
      expect(container.firstElementChild).toHaveClass("settings-dark");
      expect(saveButton()).toBeDisabled();
      expect(screen.getByRole("button", { name: "🌙 Dark" })).toHaveAttribute(
        "aria-pressed",
        "true",
      );
    });

    it.each([
      ["missing", undefined],
      ["unknown", "sepia"],
    ])("chooses no display mode when the theme is %s", async (_name, theme) => {
      const { container } = await renderPage({ stored: { ...STORED, theme } });
      for (const mode of ["☀️ Light", "🌙 Dark", "🔄 Auto"]) {
        expect(screen.getByRole("button", { name: mode })).toHaveAttribute("aria-pressed", "false");
      }
      expect(container.firstElementChild).not.toHaveClass("settings-dark");
    });
  });

  describe("unsaved changes", () => {
    type Page = Awaited<ReturnType<typeof renderPage>>;
    const unsavedLine = () => screen.queryByText("Unsaved changes", { selector: "footer *" });
    const dialog = () => screen.queryByRole("alertdialog", { name: "Unsaved changes" });
    const answer = (page: Page, choice: string) =>
      page.user.click(within(dialog() as HTMLElement).getByRole("button", { name: choice }));

    it("are marked, and the core hears whether there are any", async () => {
      const { user, unsavedTold } = await renderPage();
      expect(unsavedLine()).not.toBeInTheDocument();
      expect(unsavedTold()).toBe(false);

      const sticky = screen.getByRole("checkbox", {
        name: "Pin tooltip (stays open until manually closed)",
      });
      await user.click(sticky);
      expect(unsavedLine()).toBeInTheDocument();
      expect(unsavedTold()).toBe(true);
      await user.click(sticky);
      expect(unsavedLine()).not.toBeInTheDocument();
      expect(unsavedTold()).toBe(false);
    });

    it("closes at once when the window is to close with nothing unsaved", async () => {
      const page = await renderPage();
      await page.requestClose();
      expect(dialog()).not.toBeInTheDocument();
      expect(page.api.closeWindow).toHaveBeenCalledTimes(1);
    });

    it.each([
      ["Save", true, true],
      ["Discard", false, true],
      ["Cancel", false, false],
      ["Escape", false, false],
    ])(
      "asks before closing with unsaved changes, and %s answers",
      async (choice, saves, closes) => {
        const page = await renderPage();
        await page.user.click(screen.getByRole("checkbox", { name: RESTORE_CLIPBOARD }));
        await page.requestClose();
        expect(dialog()).toBeInTheDocument();
        expect(page.api.closeWindow).not.toHaveBeenCalled();
        expect(within(dialog() as HTMLElement).getByRole("button", { name: "Save" })).toHaveFocus();

        if (choice === "Escape") await page.user.keyboard("{Escape}");
        else await answer(page, choice);
        await flush();
        await flush();
        expect(dialog()).not.toBeInTheDocument();
        expect(page.saved()).toEqual(
          saves ? [{ ...STORED, restoreClipboardAfterPaste: true }] : [],
        );
        expect(page.api.closeWindow).toHaveBeenCalledTimes(closes ? 1 : 0);
        // Kept for a later save after Cancel; nothing is pending once closed.
        advance(100); // effects run after the next frame
        expect(page.unsavedTold()).toBe(!closes);
      },
    );

    it("stays open, with the changes pending, when the save is refused", async () => {
      const page = await renderPage({
        bridge: {
          saveSettings: vi.fn(() => Promise.resolve({ success: false, error: "Disk full" })),
        },
      });
      await page.user.click(screen.getByRole("checkbox", { name: RESTORE_CLIPBOARD }));
      await page.requestClose();
      await answer(page, "Save");
      await flush();
      expect(alert).toHaveBeenCalledWith("Save failed: Disk full");
      expect(page.api.closeWindow).not.toHaveBeenCalled();
      expect(unsavedLine()).toBeInTheDocument();
      expect(page.unsavedTold()).toBe(true);
    });
  });

  describe("tabs", () => {
    it("follows navigate-to-tab for its tab ids and ignores anything else", async () => {
      const { navigate, dispose, unmount } = await renderPage();
      navigate("search-engines");
      expect(tab("Search Engines")).toHaveAttribute("aria-selected", "true");
      navigate("history");
      expect(tab("Search Engines")).toHaveAttribute("aria-selected", "true");
      navigate("prompts");
      expect(tab("Prompts")).toHaveAttribute("aria-selected", "true");
      expect(screen.getByRole("region", { name: "Built-in Actions" })).toBeInTheDocument();
      unmountNow(unmount);
      expect(dispose).toHaveBeenCalledTimes(1);
    });

    it("opens the form of a new prompt, in view and focused, when add-prompt is asked", async () => {
      const scrollIntoView = vi.fn();
      Element.prototype.scrollIntoView = scrollIntoView;
      const { navigate, user } = await renderPage();
      navigate("add-prompt");
      await flush();
      expect(tab("Prompts")).toHaveAttribute("aria-selected", "true");
      const form = screen.getByRole("group", { name: "New prompt" });
      expect(scrollIntoView.mock.contexts).toEqual([form]);
      advance(300);
      expect(screen.getByRole("textbox", { name: "Label" })).toHaveFocus();

      // Asked once: the form does not come back on the next visit of the tab.
      await user.click(screen.getByRole("button", { name: "Cancel" }));
      await user.click(tab("General"));
      await user.click(tab("Prompts"));
      expect(screen.queryByRole("group", { name: "New prompt" })).not.toBeInTheDocument();
    });

    it("shows the cards of each tab in order", async () => {
      const { user } = await renderPage();
      const titles = () =>
        screen.getAllByRole("region").map((region) => region.getAttribute("aria-label"));
      expect(titles()).toEqual([
        "Global Hotkey",
        "Appearance",
        "Auto-Embed Links",
        "Sticky Tooltip",
        "Restore Clipboard",
        "Start at Login",
        "App Updates",
        "Debug",
      ]);
      await user.click(tab("Prompts"));
      expect(titles()).toEqual(["Built-in Actions", "Custom Prompts"]);
      await user.click(tab("Search Engines"));
      expect(titles()).toEqual(["Custom Search Engines"]);
    });

    it("closes open forms without saving them when the tab changes", async () => {
      const { user, saved } = await renderPage();
      await user.click(tab("Prompts"));
      await user.click(screen.getByRole("button", { name: "+ Add Prompt" }));
      await user.type(screen.getByRole("textbox", { name: "Label" }), "Unsaved");
      await user.click(tab("Search Engines"));
      await user.click(screen.getByRole("button", { name: "+ Add Engine" }));
      await user.click(screen.getByRole("button", { name: "Edit" }));
      await user.click(tab("Prompts"));
      expect(screen.queryByRole("textbox", { name: "Label" })).not.toBeInTheDocument();
      await user.click(tab("Search Engines"));
      expect(screen.getByRole("button", { name: "+ Add Engine" })).toBeInTheDocument();
      expect(screen.queryByRole("textbox", { name: "URL Template" })).not.toBeInTheDocument();
      expect(saved()).toEqual([]);
    });
  });

  describe("export and import", () => {
    const fileCases: [string, SettingsFileResult, string | null, string | null][] = [
      [
        "success",
        { success: true, path: "/home/u/w.json" },
        "Settings exported successfully to:\n/home/u/w.json",
        "Settings imported successfully from:\n/home/u/w.json",
      ],
      ["a cancelled dialog", { success: false, canceled: true }, null, null],
      [
        "a failure",
        { success: false, error: "Permission denied" },
        "Export failed: Permission denied",
        "Import failed: Permission denied",
      ],
      [
        "a failure without text",
        { success: false },
        "Export failed: Unknown error",
        "Import failed: Unknown error",
      ],
    ];

    it.each(fileCases)("export: %s", async (_name, answer, text) => {
      const { user } = await renderPage({
        bridge: { exportSettings: vi.fn(() => Promise.resolve(answer)) },
      });
      await user.click(screen.getByRole("button", { name: "📤 Export" }));
      await flush();
      expect(alert.mock.calls).toEqual(text === null ? [] : [[text]]);
    });

    it.each(fileCases)("import: %s", async (_name, answer, _export, text) => {
      const { user, api } = await renderPage({
        bridge: { importSettings: vi.fn(() => Promise.resolve(answer)) },
      });
      await user.click(screen.getByRole("button", { name: "📥 Import" }));
      await flush();
      expect(alert.mock.calls).toEqual(text === null ? [] : [[text]]);
      expect(api.getSettings).toHaveBeenCalledTimes(answer.success ? 2 : 1);
    });

    it("replaces the working copy after an import, discarding unsaved edits", async () => {
      const imported = { ...STORED, stickyTooltip: true, theme: "dark" };
      const getSettings = vi
        .fn<() => Promise<SettingsRecord>>()
        .mockResolvedValueOnce(structuredClone(STORED))
        .mockResolvedValueOnce(imported);
      const { user, container } = await renderPage({
        bridge: {
          getSettings,
          importSettings: vi.fn(() => Promise.resolve({ success: true, path: "/tmp/in.json" })),
        },
      });
      await user.click(screen.getByRole("checkbox", { name: "Enable automatic link embedding" }));
      await user.click(screen.getByRole("button", { name: "📥 Import" }));
      await flush();
      await flush();
      expect(
        screen.getByRole("checkbox", { name: "Enable automatic link embedding" }),
      ).toBeChecked();
      expect(
        screen.getByRole("checkbox", { name: "Pin tooltip (stays open until manually closed)" }),
      ).toBeChecked();
      expect(container.firstElementChild).toHaveClass("settings-dark");
      expect(saveButton()).toBeDisabled();
    });
  });

  describe("update check", () => {
    const results: [string, UpdateCheckResult, string][] = [
      [
        "an error",
        { updateAvailable: false, error: "Could not reach update server: timeout" },
        "❌ Could not reach update server: timeout",
      ],
      [
        "the latest version",
        {
          updateAvailable: false,
          currentVersion: "1.3.5",
          latestVersion: "1.3.5",
          changelog: "",
          downloadUrl: "",
        },
        "✓ You are on the latest version (v1.3.5)",
      ],
    ];

    it.each(results)("shows %s", async (_name, answer, text) => {
      const { user } = await renderPage({
        bridge: { checkForUpdates: vi.fn(() => Promise.resolve(answer)) },
      });
      await user.click(screen.getByRole("button", { name: "🔄 Check for Updates" }));
      await flush();
      expect(card("App Updates").getByRole("status")).toHaveTextContent(text);
    });

    it("shows an available update with its changelog and download button", async () => {
      let answer: (result: UpdateCheckResult) => void = () => undefined;
      const { user, api } = await renderPage({
        bridge: {
          checkForUpdates: vi.fn(
            () => new Promise<UpdateCheckResult>((resolve) => (answer = resolve)),
          ),
        },
      });
      await user.click(screen.getByRole("button", { name: "🔄 Check for Updates" }));
      const checking = screen.getByRole("button", { name: "⏳ Checking..." });
      expect(checking).toBeDisabled();
      await act(async () => {
        answer({
          updateAvailable: true,
          currentVersion: "1.3.5",
          latestVersion: "1.4.0",
          changelog: "Faster paste",
          downloadUrl: "https://wordloom.app/download",
        });
        await Promise.resolve();
      });
      const box = card("App Updates").getByRole("status");
      expect(box).toHaveTextContent("🆕 Update available: v1.4.0 (current: v1.3.5)");
      expect(box).toHaveTextContent("Faster paste");
      await user.click(within(box).getByRole("button", { name: "Download Update" }));
      expect(api.openUrl).toHaveBeenCalledWith("https://wordloom.app/download");
      expect(screen.getByRole("button", { name: "🔄 Check for Updates" })).toBeEnabled();
    });

    it("offers no download without an address, and clears the old result while checking", async () => {
      const checkForUpdates = vi
        .fn<() => Promise<UpdateCheckResult>>()
        .mockResolvedValueOnce({
          updateAvailable: true,
          currentVersion: "1.3.5",
          latestVersion: "2",
        })
        .mockReturnValueOnce(new Promise(() => undefined));
      const { user } = await renderPage({ bridge: { checkForUpdates } });
      await user.click(screen.getByRole("button", { name: "🔄 Check for Updates" }));
      await flush();
      expect(
        card("App Updates").queryByRole("button", { name: "Download Update" }),
      ).not.toBeInTheDocument();
      await user.click(screen.getByRole("button", { name: "🔄 Check for Updates" }));
      expect(card("App Updates").queryByRole("status")).not.toBeInTheDocument();
    });

    it("shows a failed call in the red box and lets the user check again", async () => {
      const { user } = await renderPage({
        bridge: { checkForUpdates: vi.fn(() => Promise.reject(new Error("bridge gone"))) },
      });
      await user.click(screen.getByRole("button", { name: "🔄 Check for Updates" }));
      await flush();
      expect(card("App Updates").getByRole("status")).toHaveTextContent("❌ bridge gone");
      expect(screen.getByRole("button", { name: "🔄 Check for Updates" })).toBeEnabled();
    });
  });

  it("opens the debug log and the support page", async () => {
    const { user, api } = await renderPage();
    await user.click(screen.getByRole("button", { name: "📋 Open Debug Log File" }));
    expect(api.openLogFile).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole("button", { name: "Need help? Contact Support" }));
    expect(api.openUrl).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\//));
  });

  it("says so when no browser could be opened for the support page", async () => {
    const { user } = await renderPage({
      bridge: {
        openUrl: vi.fn(() => Promise.reject(new Error("No browser could be opened: no handler"))),
      },
    });
    await user.click(screen.getByRole("button", { name: "Need help? Contact Support" }));
    await flush();
    expect(alert).toHaveBeenCalledWith("No browser could be opened: no handler");
  });
});

describe("SettingsPage: Start at Login", () => {
  const LOGIN = "Start Wordloom when I log in";

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    Element.prototype.scrollIntoView = vi.fn();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([true, false])("shows the desktop's record (%s) and changes it at once", async (on) => {
    const setStartAtLogin = vi.fn((enabled: boolean) =>
      Promise.resolve({ available: true, enabled }),
    );
    const { user, saved } = await renderPage({
      bridge: {
        getStartAtLogin: vi.fn(() => Promise.resolve({ available: true, enabled: on })),
        setStartAtLogin,
      },
    });
    const box = screen.getByRole<HTMLInputElement>("checkbox", { name: LOGIN });
    expect(box.checked).toBe(on);
    await user.click(box);
    await flush();
    expect(setStartAtLogin).toHaveBeenCalledWith(!on);
    expect(box.checked).toBe(!on);
    expect(saved()).toEqual([]);
  });

  it("shows a refused change and what the record still says", async () => {
    const { user } = await renderPage({
      bridge: {
        setStartAtLogin: vi.fn(() =>
          Promise.resolve({
            available: true,
            enabled: false,
            error: "Wordloom could not be set to start at login.",
          }),
        ),
      },
    });
    await user.click(screen.getByRole("checkbox", { name: LOGIN }));
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Wordloom could not be set to start at login.",
    );
    expect(screen.getByRole<HTMLInputElement>("checkbox", { name: LOGIN }).checked).toBe(false);
  });

  it("is left out where the system keeps no such record", async () => {
    await renderPage({
      bridge: {
        getStartAtLogin: vi.fn(() => Promise.resolve({ available: false, enabled: false })),
      },
    });
    expect(screen.queryByRole("checkbox", { name: LOGIN })).not.toBeInTheDocument();
  });
});
