import { render, screen, within } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import type { SearchEngine } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { advance } from "../../test/timers";
import { SearchEngineEditor } from "./SearchEngineEditor";

const DUCKS: SearchEngine = {
  id: "custom-1",
  name: "Ducks",
  url: "duckduckgo.com/?q={{query}}",
  enabled: true,
};
const WIKI: SearchEngine = {
  id: "custom-2",
  name: "Wiki",
  url: "https://en.wikipedia.org/wiki/{{query}}",
  enabled: false,
};

function Host({
  initial,
  onChange,
}: {
  initial: SearchEngine[];
  onChange: (l: SearchEngine[]) => void;
}) {
  const [engines, setEngines] = useState(initial);
  return (
    <SearchEngineEditor
      engines={engines}
      onChange={(next) => {
        onChange(next);
        setEngines(next);
      }}
    />
  );
}

let api: ElectronAPI;

function renderEditor(initial: SearchEngine[] = [DUCKS, WIKI]) {
  const onChange = vi.fn<(list: SearchEngine[]) => void>();
  render(<Host initial={initial} onChange={onChange} />);
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime.bind(vi) });
  return { onChange, user, lastList: () => onChange.mock.lastCall?.[0] };
}

const row = (name: string) => screen.getByRole("listitem", { name });
const inRow = (name: string, button: string) =>
  within(row(name)).getByRole("button", { name: button });
const addForm = () => within(screen.getByRole("group", { name: "New search engine" }));
const addToggle = () => screen.getByRole("button", { name: /^(\+ Add Engine|Cancel)$/ });

describe("SearchEngineEditor", () => {
  const alert = vi.fn();
  const scrollIntoView = vi.fn();

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    vi.setSystemTime(1_750_000_000_000);
    api = installFakeBridge();
    vi.spyOn(window, "alert").mockImplementation(alert);
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    Element.prototype.scrollIntoView = scrollIntoView;
  });

  afterEach(() => {
    vi.useRealTimers();
    alert.mockReset();
    scrollIntoView.mockReset();
  });

  it("says how to start when there are no engines, and always shows the examples", () => {
    renderEditor([]);
    expect(screen.getByText("No custom search engines added yet.")).toBeInTheDocument();
    expect(
      screen.getByText(
        'Pick one of the popular engines above, or click "Add Engine" to create one.',
      ),
    ).toBeInTheDocument();
    expect(
      screen.getByText("Google: https://www.google.com/search?q={{query}}"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("Wikipedia: https://en.wikipedia.org/wiki/{{query}}"),
    ).toBeInTheDocument();
  });

  describe("quick add", () => {
    const quickAdd = () => within(screen.getByRole("group", { name: "Popular search engines" }));

    it("adds a popular engine with one click and then shows it as added", async () => {
      const { user, lastList } = renderEditor([]);
      await user.click(quickAdd().getByRole("button", { name: "+ Brave Search" }));
      expect(lastList()).toEqual([
        {
          id: "custom-1750000000000",
          name: "Brave Search",
          url: "https://search.brave.com/search?q={{query}}",
          enabled: true,
        },
      ]);
      expect(quickAdd().getByRole("button", { name: "✓ Brave Search" })).toBeDisabled();
      // A second engine added in the same millisecond gets an id of its own.
      await user.click(quickAdd().getByRole("button", { name: "+ Bing" }));
      expect(lastList()?.map((engine) => engine.id)).toEqual([
        "custom-1750000000000",
        "custom-1750000000001",
      ]);
    });

    it("shows engines already in the list as added, by template or by name", () => {
      // DUCKS has DuckDuckGo's template without scheme; WIKI is switched off but listed.
      renderEditor([DUCKS, { ...WIKI, name: "wikipedia", url: "https://wiki.example/{{query}}" }]);
      const added = quickAdd()
        .getAllByRole("button")
        .filter((button) => (button as HTMLButtonElement).disabled)
        .map((button) => button.textContent);
      expect(added).toEqual(["✓ DuckDuckGo", "✓ Wikipedia"]);
    });
  });

  it("adds an engine as typed, names of spaces included, then empties and closes the form", async () => {
    const { user, lastList } = renderEditor();
    await user.click(addToggle());
    expect(addToggle()).toHaveTextContent("Cancel");
    const add = addForm().getByRole("button", { name: "Add Search Engine" });
    const test = addForm().getByRole("button", { name: "🧪 Test" });
    expect(add).toBeDisabled();
    expect(test).toBeDisabled();

    await user.type(screen.getByRole("textbox", { name: "Engine Name" }), "   ");
    expect(add).toBeDisabled();
    await user.type(
      screen.getByRole("textbox", { name: "Search URL Template" }),
      "x.org/{{{{query}}",
    );
    expect(test).toBeEnabled();
    await user.click(add);

    expect(lastList()).toEqual([
      DUCKS,
      WIKI,
      { id: "custom-1750000000000", name: "   ", url: "x.org/{{query}}", enabled: true },
    ]);
    expect(addToggle()).toHaveTextContent("+ Add Engine");
    await user.click(addToggle());
    expect(screen.getByRole("textbox", { name: "Engine Name" })).toHaveValue("");
  });

  it("tests the typed URL as New Engine when no name is typed", async () => {
    const { onChange, user } = renderEditor();
    await user.click(addToggle());
    await user.type(
      screen.getByRole("textbox", { name: "Search URL Template" }),
      "https://search.example/?q={{{{query}}",
    );
    await user.click(addForm().getByRole("button", { name: "🧪 Test" }));
    expect(api.openUrl).toHaveBeenCalledWith("https://search.example/?q=test%20search");
    expect(alert).toHaveBeenCalledWith(expect.stringContaining("\n\nEngine: New Engine\n"));
    expect(onChange).not.toHaveBeenCalled();
  });

  it("tests a stored engine without scheme through https://", async () => {
    const { user } = renderEditor();
    await user.click(inRow("Ducks", "🧪 Test"));
    expect(api.openUrl).toHaveBeenCalledWith("https://duckduckgo.com/?q=test%20search");
    expect(alert).toHaveBeenCalledWith(
      '✅ Test search opened!\n\nEngine: Ducks\nTest query: "test search"\n\nIf the search page opened correctly, your configuration is working!',
    );
  });

  it("tests a template the URL parser rejects with the invalid-format alert and opens nothing", async () => {
    const { user } = renderEditor([{ ...DUCKS, name: "Bad", url: "https://bad host/{{query}}" }]);
    await user.click(inRow("Bad", "🧪 Test"));
    expect(api.openUrl).not.toHaveBeenCalled();
    expect(alert).toHaveBeenCalledWith(
      "Invalid URL format for Bad.\n\nURL: https://bad host/{{query}}\n\nMake sure to include {{query}} placeholder and use a valid URL format.\n\nExample: https://www.google.com/search?q={{query}}",
    );
  });

  it("edits an engine in place, keeping its other fields", async () => {
    const { onChange, user, lastList } = renderEditor();
    await user.click(inRow("Wiki", "Edit"));
    const name = screen.getByRole("textbox", { name: "Engine Name" });
    expect(scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "nearest" });
    advance(300);
    expect(name).toHaveFocus();
    expect(name).toHaveValue("Wiki");

    await user.clear(name);
    const save = screen.getByRole("button", { name: "Save" });
    expect(save).toBeDisabled();
    await user.type(name, "Wikipedia");
    await user.click(save);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(lastList()).toEqual([DUCKS, { ...WIKI, name: "Wikipedia" }]);
    expect(screen.queryByRole("textbox", { name: "URL Template" })).not.toBeInTheDocument();
  });

  it("cancels an edit without touching the list", async () => {
    const { onChange, user } = renderEditor();
    await user.click(inRow("Ducks", "Edit"));
    await user.type(screen.getByRole("textbox", { name: "URL Template" }), "&x=1");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onChange).not.toHaveBeenCalled();
    expect(within(row("Ducks")).getByText(DUCKS.url)).toBeInTheDocument();
  });

  it("switches and removes engines", async () => {
    const { user, lastList } = renderEditor();
    await user.click(screen.getByRole("checkbox", { name: "Enable Wiki" }));
    expect(lastList()).toEqual([DUCKS, { ...WIKI, enabled: true }]);
    await user.click(inRow("Ducks", "Remove"));
    expect(lastList()).toEqual([{ ...WIKI, enabled: true }]);
  });
});
