import { act, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import type {
  ProviderModelsRequest,
  ProviderModelsResult,
  ProvidersInfo,
  ProviderTestResult,
  SettingsRecord,
} from "../../lib/types";
import { advance } from "../../test/timers";
import { card, flush, renderSettingsPage, saveButton, tab } from "./settingsHarness";
import { MODEL_LIST_PAUSE_MS } from "./useModelList";

const STORED: SettingsRecord = {
  openaiKey: "sk-stored",
  anthropicKey: "",
  defaultProvider: "openai",
  openaiModel: "gpt-4o",
  anthropicModel: "claude-3-5-sonnet-20241022",
  openaiBaseUrl: "",
  anthropicBaseUrl: "",
  hotkey: "CmdOrCtrl+Shift+Space",
  theme: "light",
};

type Page = Awaited<ReturnType<typeof renderSettingsPage>>;

async function openTab(stored: SettingsRecord = STORED, bridge: Partial<ElectronAPI> = {}) {
  const page = await renderSettingsPage(stored, bridge);
  await page.user.click(tab("Providers"));
  await flush();
  return page;
}

function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const openai = () => card("OpenAI-compatible");
const anthropic = () => card("Anthropic");
const keyField = (of: typeof openai) => of().getByLabelText("API key");
const endpointField = (of: typeof openai) => of().getByRole("textbox", { name: "Endpoint" });
const modelField = (of: typeof openai) => of().getByRole("combobox", { name: "Model" });
const modelChoices = (of: typeof openai) =>
  Array.from(
    document
      .getElementById(modelField(of).getAttribute("aria-controls") ?? "")
      ?.querySelectorAll("[role=option]") ?? [],
  ).map((option) => option.textContent);
const testButton = () => openai().getByRole("button", { name: /^(Test|Testing…)$/ });

describe("Providers tab", () => {
  const alert = vi.fn();

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(window, "alert").mockImplementation(alert);
  });

  afterEach(() => {
    vi.useRealTimers();
    alert.mockReset();
  });

  it.each([
    ["its tab", (page: Page) => page.user.click(tab("Providers"))],
    [
      "navigate-to-tab",
      async (page: Page) => {
        page.navigate("providers");
        await flush();
      },
    ],
  ])("is reached by %s and reads the providers then", async (_name, reach) => {
    const page = await renderSettingsPage(STORED);
    expect(screen.getAllByRole("tab").map((each) => each.textContent)).toEqual([
      "General",
      "Providers",
      "Prompts",
      "Search Engines",
    ]);
    expect(page.api.getProviders).not.toHaveBeenCalled();
    await reach(page);
    await flush();
    expect(tab("Providers")).toHaveAttribute("aria-selected", "true");
    expect(
      screen.getAllByRole("region").map((region) => region.getAttribute("aria-label")),
    ).toEqual(["Default provider", "OpenAI-compatible", "Anthropic"]);
    expect(page.api.getProviders).toHaveBeenCalledTimes(1);
  });

  it("keeps every field in the working copy until Save Settings writes them", async () => {
    const { user, saved } = await openTab();
    const anthropicChoice = card("Default provider").getByRole("button", { name: "Anthropic" });
    await user.click(anthropicChoice);
    await user.clear(keyField(openai));
    await user.type(endpointField(openai), "http://localhost:11434/v1");
    await user.clear(modelField(openai));
    await user.type(modelField(openai), "llama3");
    await user.type(keyField(anthropic), "sk-ant");
    await user.type(endpointField(anthropic), "https://proxy.example/anthropic");
    expect(anthropicChoice).toHaveAttribute("aria-pressed", "true");
    expect(saved()).toEqual([]);

    await user.click(saveButton());
    await flush();
    expect(saved()).toEqual([
      {
        ...STORED,
        defaultProvider: "anthropic",
        // An empty key is how the core is told to remove it.
        openaiKey: "",
        openaiBaseUrl: "http://localhost:11434/v1",
        openaiModel: "llama3",
        anthropicKey: "sk-ant",
        anthropicBaseUrl: "https://proxy.example/anthropic",
      },
    ]);
  });

  it("shows the key only while asked to", async () => {
    const { user } = await openTab();
    const key = keyField(openai);
    expect(key).toHaveAttribute("type", "password");
    await user.click(openai().getByRole("button", { name: "Show key" }));
    expect(keyField(openai)).toHaveAttribute("type", "text");
    expect(keyField(openai)).toHaveValue("sk-stored");
    await user.click(openai().getByRole("button", { name: "Hide key" }));
    expect(keyField(openai)).toHaveAttribute("type", "password");
    expect(keyField(anthropic)).toHaveAttribute("type", "password");
  });

  it("shows the default addresses and where the keys are kept, read again after a save", async () => {
    const before: ProvidersInfo = {
      keyStore: "file",
      openai: {
        defaultBaseUrl: "http://localhost:8080/v1",
        keyLocation: "environment",
        ready: true,
      },
      anthropic: { defaultBaseUrl: "https://api.anthropic.com", keyLocation: "none", ready: false },
    };
    const after: ProvidersInfo = {
      ...before,
      keyStore: "keyring",
      openai: { ...before.openai, keyLocation: "keyring" },
    };
    const getProviders = vi
      .fn<() => Promise<ProvidersInfo>>()
      .mockResolvedValueOnce(before)
      .mockResolvedValue(after);
    const { user } = await openTab({ ...STORED, openaiKey: "" }, { getProviders });

    expect(endpointField(openai)).toHaveAttribute("placeholder", "http://localhost:8080/v1");
    expect(endpointField(anthropic)).toHaveAttribute("placeholder", "https://api.anthropic.com");
    expect(keyField(openai)).toHaveAccessibleDescription(
      /^Using the key from the OPENAI_API_KEY environment variable Leave empty to remove the key\./,
    );
    expect(keyField(anthropic)).toHaveAccessibleDescription(
      /^Settings file \(no keyring available\) /,
    );
    expect(openai().getByText("✓ Ready")).toBeInTheDocument();
    expect(anthropic().queryByText("✓ Ready")).not.toBeInTheDocument();

    await user.type(keyField(openai), "sk-new");
    expect(keyField(openai)).toHaveAccessibleDescription(
      /^Settings file \(no keyring available\) /,
    );
    await user.click(saveButton());
    await flush();
    expect(getProviders).toHaveBeenCalledTimes(2);
    expect(keyField(openai)).toHaveAccessibleDescription(/^System keyring /);
  });

  it("says what is wrong with an endpoint as it is typed, and leaves the refusal to the core", async () => {
    const { user } = await openTab(STORED, {
      saveSettings: vi.fn(() =>
        Promise.resolve({ success: false, error: "The address has no host name." }),
      ),
    });
    const endpoint = endpointField(openai);
    await user.type(endpoint, "http://");
    expect(openai().getByRole("alert")).toHaveTextContent("The address has no host name.");
    expect(endpoint).toHaveAttribute("aria-invalid", "true");
    expect(endpoint).toHaveAccessibleDescription(/^The address has no host name\./);

    await user.click(saveButton());
    await flush();
    expect(alert).toHaveBeenCalledWith("Save failed: The address has no host name.");
    expect(openai().getByRole("alert")).toBeInTheDocument();

    await user.type(endpoint, "localhost");
    expect(openai().queryByRole("alert")).not.toBeInTheDocument();
    expect(endpoint).toHaveAttribute("aria-invalid", "false");
  });

  it("says an endpoint's problem once, and asks no endpoint with it", async () => {
    // The core answers an invalid address with the same text the field shows.
    const listProviderModels = vi.fn(({ baseUrl }: ProviderModelsRequest) =>
      Promise.resolve({
        models: [],
        error: baseUrl === "http://" ? "The address has no host name." : null,
      }),
    );
    const { user } = await openTab(STORED, { listProviderModels });
    await user.type(endpointField(openai), "http://");
    advance(MODEL_LIST_PAUSE_MS);
    await user.tab();
    await flush();
    expect(openai().getAllByText("The address has no host name.")).toHaveLength(1);
    expect(listProviderModels).not.toHaveBeenCalledWith(
      expect.objectContaining({ baseUrl: "http://" }),
    );
    expect(modelField(openai)).toHaveAccessibleDescription(
      "Models are listed once the endpoint and key above are valid.",
    );
  });

  it.each([
    ["in use", "openai", true],
    ["not in use", "anthropic", false],
  ])("shows a failed model list in red only for the provider %s", async (_name, chosen, red) => {
    await openTab(
      { ...STORED, defaultProvider: chosen },
      {
        listProviderModels: vi.fn(() => Promise.resolve({ models: [], error: "401 Unauthorized" })),
      },
    );
    const line = openai().getByText("401 Unauthorized");
    expect(line.classList.contains("text-red-600")).toBe(red);
  });

  it("flags a stored key that spans lines", async () => {
    await openTab({ ...STORED, anthropicKey: "sk-one\nsk-two" });
    expect(anthropic().getByRole("alert")).toHaveTextContent(
      "The API key must be one line without control characters.",
    );
    expect(openai().queryByRole("alert")).not.toBeInTheDocument();
  });

  describe("model list", () => {
    const listing =
      (models: Record<string, string[]>) =>
      ({ provider }: ProviderModelsRequest) =>
        Promise.resolve({ models: models[provider] ?? [], error: null });

    it("asks each endpoint with the working copy's values and offers its models", async () => {
      const listProviderModels = vi.fn(
        listing({ openai: ["gpt-4o", "gpt-4o-mini"], anthropic: ["claude-x"] }),
      );
      await openTab({ ...STORED, anthropicBaseUrl: "http://proxy:8000" }, { listProviderModels });
      expect(listProviderModels.mock.calls).toEqual([
        [{ provider: "openai", baseUrl: "", key: "sk-stored" }],
        [{ provider: "anthropic", baseUrl: "http://proxy:8000", key: "" }],
      ]);
      expect(modelChoices(openai)).toEqual(["gpt-4o", "gpt-4o-mini"]);
      expect(modelChoices(anthropic)).toEqual(["claude-x"]);
      expect(modelField(openai)).toHaveValue("gpt-4o");
    });

    it.each([
      [
        "no answer yet",
        () => new Promise<ProviderModelsResult>(() => undefined),
        "Loading models…",
      ],
      ["a list", () => Promise.resolve({ models: ["a", "b"], error: null }), "2 models available"],
      [
        "an empty list",
        () => Promise.resolve({ models: [], error: null }),
        "This endpoint lists no models; type the model name.",
      ],
      [
        "an error",
        () => Promise.resolve({ models: [], error: "401 Unauthorized" }),
        "401 Unauthorized",
      ],
      ["a failed call", () => Promise.reject(new Error("bridge gone")), "bridge gone"],
    ])("says under the model field when the endpoint gives %s", async (_name, answer, text) => {
      await openTab(STORED, { listProviderModels: vi.fn(answer) });
      expect(modelField(openai)).toHaveAccessibleDescription(text);
    });

    it("asks again when the endpoint or key is left after a change, and on Refresh", async () => {
      const { user, api } = await openTab();
      const asked = () =>
        vi
          .mocked(api.listProviderModels)
          .mock.calls.map(([request]) => request)
          .filter((request) => request.provider === "openai");
      await user.click(endpointField(openai));
      await user.tab();
      expect(asked()).toHaveLength(1);

      await user.type(endpointField(openai), "http://localhost:1234/v1");
      expect(asked()).toHaveLength(1);
      await user.tab();
      await user.clear(keyField(openai));
      await user.click(modelField(openai));
      await user.click(openai().getByRole("button", { name: "Refresh" }));
      expect(asked()).toEqual([
        { provider: "openai", baseUrl: "", key: "sk-stored" },
        { provider: "openai", baseUrl: "http://localhost:1234/v1", key: "sk-stored" },
        { provider: "openai", baseUrl: "http://localhost:1234/v1", key: "" },
        { provider: "openai", baseUrl: "http://localhost:1234/v1", key: "" },
      ]);
    });

    it("offers the whole list whatever the field holds, narrowed only by typing", async () => {
      const listProviderModels = vi.fn(listing({ openai: ["gpt-4o", "gpt-4o-mini", "o1"] }));
      const { user } = await openTab(STORED, { listProviderModels });
      const field = modelField(openai);
      const shown = () =>
        openai()
          .queryAllByRole("option")
          .map((option) => option.textContent);
      expect(shown()).toEqual([]);

      await user.click(field);
      expect(field).toHaveAttribute("aria-expanded", "true");
      expect(shown()).toEqual(["gpt-4o", "gpt-4o-mini", "o1"]);
      expect(openai().getByRole("option", { selected: true })).toHaveTextContent("gpt-4o");
      await user.click(openai().getByRole("option", { name: "o1" }));
      expect(field).toHaveValue("o1");
      expect(shown()).toEqual([]);

      await user.clear(field);
      await user.type(field, "MINI");
      expect(shown()).toEqual(["gpt-4o-mini"]);
      await user.keyboard("{Escape}");
      expect(shown()).toEqual([]);
      await user.keyboard("{ArrowDown}");
      expect(shown()).toEqual(["gpt-4o", "gpt-4o-mini", "o1"]);
      await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
      expect(field).toHaveValue("gpt-4o-mini");
    });

    it("asks again when typing in the endpoint pauses", async () => {
      const { user, api } = await openTab();
      await user.type(endpointField(openai), "http://localhost:1234/v1");
      const asked = () =>
        vi.mocked(api.listProviderModels).mock.calls.filter(([r]) => r.provider === "openai");
      expect(asked()).toHaveLength(1);
      advance(MODEL_LIST_PAUSE_MS - 1);
      expect(asked()).toHaveLength(1);
      advance(1);
      expect(asked().at(-1)).toEqual([
        { provider: "openai", baseUrl: "http://localhost:1234/v1", key: "sk-stored" },
      ]);
      advance(MODEL_LIST_PAUSE_MS);
      expect(asked()).toHaveLength(2);
    });

    it("shows only the answer to the latest request", async () => {
      const first = deferred<ProviderModelsResult>();
      const listProviderModels = vi
        .fn<(request: ProviderModelsRequest) => Promise<ProviderModelsResult>>()
        .mockReturnValueOnce(first.promise)
        .mockResolvedValue({ models: ["new"], error: null });
      const { user } = await openTab(STORED, { listProviderModels });
      await user.click(openai().getByRole("button", { name: "Refresh" }));
      await flush();
      await act(async () => {
        first.resolve({ models: ["old-1", "old-2"], error: null });
        await Promise.resolve();
      });
      expect(modelChoices(openai)).toEqual(["new"]);
      expect(modelField(openai)).toHaveAccessibleDescription("1 model available");
    });

    it("asks with the stored values when the tab opened before they arrived", async () => {
      const stored = deferred<SettingsRecord>();
      const page = await renderSettingsPage(STORED, {
        getSettings: vi.fn(() => stored.promise),
      });
      page.navigate("providers");
      await flush();
      await act(async () => {
        stored.resolve(structuredClone(STORED));
        await Promise.resolve();
      });
      await flush();
      expect(vi.mocked(page.api.listProviderModels).mock.lastCall).toEqual([
        { provider: "anthropic", baseUrl: "", key: "" },
      ]);
      expect(vi.mocked(page.api.listProviderModels)).toHaveBeenCalledWith({
        provider: "openai",
        baseUrl: "",
        key: "sk-stored",
      });
      expect(keyField(openai)).toHaveValue("sk-stored");
    });
  });

  describe("test", () => {
    it.each([
      [
        "success",
        () => Promise.resolve<ProviderTestResult>({ success: true, elapsedMs: 123.4, error: null }),
        "Connected in 123 ms",
      ],
      [
        "a failure with a hint",
        () =>
          Promise.resolve<ProviderTestResult>({
            success: false,
            elapsedMs: 80,
            error: "model `gpt-9` does not exist",
            errorKind: "model",
            errorHint: "OpenAI does not know this model.",
          }),
        "OpenAI does not know this model.model `gpt-9` does not exist",
      ],
      [
        "a failure without a hint",
        () =>
          Promise.resolve<ProviderTestResult>({
            success: false,
            elapsedMs: 5,
            error: "connection refused",
          }),
        "connection refused",
      ],
      ["a failed call", () => Promise.reject(new Error("bridge gone")), "bridge gone"],
    ])("runs with the unsaved values and shows %s", async (_name, answer, text) => {
      const testProvider = vi.fn(answer);
      const { user } = await openTab(STORED, { testProvider });
      await user.clear(modelField(openai));
      await user.type(modelField(openai), "gpt-9");
      await user.click(testButton());
      await flush();
      expect(testProvider).toHaveBeenCalledWith({
        provider: "openai",
        baseUrl: "",
        key: "sk-stored",
        model: "gpt-9",
      });
      expect(openai().getByRole("status")).toHaveTextContent(text);
    });

    it("cannot run twice at once, and its outcome goes when a value changes", async () => {
      const running = deferred<ProviderTestResult>();
      const testProvider = vi.fn(() => running.promise);
      const { user } = await openTab(STORED, { testProvider });
      await user.click(testButton());
      expect(testButton()).toHaveTextContent("Testing…");
      expect(testButton()).toBeDisabled();
      await user.click(testButton());
      expect(testProvider).toHaveBeenCalledTimes(1);

      await act(async () => {
        running.resolve({ success: true, elapsedMs: 40, error: null });
        await Promise.resolve();
      });
      expect(testButton()).toHaveTextContent("Test");
      expect(testButton()).toBeEnabled();
      expect(openai().getByRole("status")).toHaveTextContent("Connected in 40 ms");
      await user.type(modelField(openai), "-mini");
      expect(openai().getByRole("status")).toBeEmptyDOMElement();
    });
  });
});
