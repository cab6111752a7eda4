import { render, screen, within } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CustomPrompt } from "../../lib/types";
import { advance } from "../../test/timers";
import { CustomPromptEditor } from "./CustomPromptEditor";

const PIRATE: CustomPrompt = {
  id: "prompt-1-a",
  label: "Pirate",
  prompt: "Talk like a pirate: {{text}}",
  icon: "🚀",
  enabled: true,
};
const FORMAL: CustomPrompt = {
  id: "prompt-2-b",
  label: "Formal",
  prompt: "Make it formal: {{text}}",
  icon: "",
  enabled: false,
};

/** The editor over a list held like the settings page holds it. */
function Host({
  initial,
  onChange,
}: {
  initial: CustomPrompt[];
  onChange: (l: CustomPrompt[]) => void;
}) {
  const [prompts, setPrompts] = useState(initial);
  return (
    <CustomPromptEditor
      prompts={prompts}
      onChange={(next) => {
        onChange(next);
        setPrompts(next);
      }}
    />
  );
}

function renderEditor(initial: CustomPrompt[] = [PIRATE, FORMAL]) {
  const onChange = vi.fn<(list: CustomPrompt[]) => void>();
  render(<Host initial={initial} onChange={onChange} />);
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime.bind(vi) });
  return { onChange, user, lastList: () => onChange.mock.lastCall?.[0] };
}

const row = (label: string) => screen.getByRole("listitem", { name: label });
const inRow = (label: string, button: string) =>
  within(row(label)).getByRole("button", { name: button });
const labelBox = () => screen.getByRole("textbox", { name: "Label" });
const templateBox = () => screen.getByRole("textbox", { name: "Prompt Template" });

describe("CustomPromptEditor", () => {
  const scrollIntoView = vi.fn();

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    Element.prototype.scrollIntoView = scrollIntoView;
  });

  afterEach(() => {
    vi.useRealTimers();
    scrollIntoView.mockReset();
  });

  it("says how to start when there are no prompts", () => {
    renderEditor([]);
    expect(
      screen.getByText('No custom prompts yet. Click "+ Add Prompt" to create one.'),
    ).toBeInTheDocument();
  });

  it("adds a trimmed, enabled prompt at the end with the chosen icon", async () => {
    const { user, lastList } = renderEditor();
    await user.click(screen.getByRole("button", { name: "+ Add Prompt" }));
    expect(scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "nearest" });
    expect(labelBox()).not.toHaveFocus();
    advance(300);
    expect(labelBox()).toHaveFocus();

    const add = screen.getByRole("button", { name: "Add" });
    expect(add).toBeDisabled();
    await user.type(labelBox(), "  Summarise  ");
    await user.type(templateBox(), "   ");
    expect(add).toBeDisabled();
    await user.type(templateBox(), "Summarise: {{{{text}}");

    await user.click(screen.getByRole("button", { name: "Choose icon" }));
    await user.click(screen.getByRole("option", { name: "🧠" }));
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    await user.click(add);

    const list = lastList();
    expect(list?.slice(0, 2)).toEqual([PIRATE, FORMAL]);
    expect(list?.[2]).toEqual({
      id: expect.stringMatching(/^prompt-\d+-[0-9a-z]{1,6}$/) as string,
      label: "Summarise",
      prompt: "Summarise: {{text}}",
      icon: "🧠",
      enabled: true,
    });
    expect(screen.queryByRole("group")).not.toBeInTheDocument();
  });

  it("starts a new prompt with ✨ and highlights the form's icon in the picker", async () => {
    const { user } = renderEditor();
    await user.click(screen.getByRole("button", { name: "+ Add Prompt" }));
    expect(screen.getByRole("button", { name: "Choose icon" })).toHaveTextContent("✨");
    await user.click(screen.getByRole("button", { name: "Choose icon" }));
    expect(screen.getAllByRole("option")).toHaveLength(20);
    expect(screen.getByRole("option", { selected: true })).toHaveTextContent("✨");
    await user.click(screen.getByRole("button", { name: "Choose icon" }));
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
  });

  it("updates an entry that is switched off and keeps it off", async () => {
    const { onChange, user, lastList } = renderEditor();
    await user.click(inRow("Formal", "Edit"));
    expect(labelBox()).toHaveValue("Formal");
    expect(templateBox()).toHaveValue("Make it formal: {{text}}");
    // An entry without icon is edited with ✨.
    expect(screen.getByRole("button", { name: "Choose icon" })).toHaveTextContent("✨");
    await user.clear(labelBox());
    await user.type(labelBox(), " Very Formal ");
    await user.click(screen.getByRole("button", { name: "Update" }));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(lastList()).toEqual([PIRATE, { ...FORMAL, label: "Very Formal", icon: "✨" }]);
  });

  it("discards an unsaved new prompt when another entry is opened for editing", async () => {
    const { user, lastList } = renderEditor();
    await user.click(screen.getByRole("button", { name: "+ Add Prompt" }));
    await user.type(labelBox(), "Half done");
    await user.click(inRow("Pirate", "Edit"));
    expect(labelBox()).toHaveValue("Pirate");
    await user.click(screen.getByRole("button", { name: "Update" }));
    expect(lastList()).toEqual([PIRATE, FORMAL]);
  });

  it("cancels without touching the list", async () => {
    const { onChange, user } = renderEditor();
    await user.click(inRow("Pirate", "Edit"));
    await user.type(labelBox(), "!!");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onChange).not.toHaveBeenCalled();
    expect(row("Pirate")).toBeInTheDocument();
  });

  it("switches, deletes and reorders entries", async () => {
    const third = { ...PIRATE, id: "prompt-3-c", label: "Third" };
    const { user, lastList } = renderEditor([PIRATE, FORMAL, third]);
    expect(inRow("Pirate", "On")).toBeInTheDocument();
    expect(row("Formal")).toHaveClass("opacity-50");

    await user.click(inRow("Formal", "Off"));
    expect(lastList()?.[1]?.enabled).toBe(true);
    await user.click(inRow("Pirate", "On"));
    expect(lastList()?.[0]?.enabled).toBe(false);

    await user.click(inRow("Third", "Move up"));
    expect(lastList()?.map((p) => p.label)).toEqual(["Pirate", "Third", "Formal"]);
    await user.click(inRow("Pirate", "Move down"));
    expect(lastList()?.map((p) => p.label)).toEqual(["Third", "Pirate", "Formal"]);

    await user.click(inRow("Pirate", "Delete"));
    expect(lastList()?.map((p) => p.label)).toEqual(["Third", "Formal"]);
  });

  it("moves neither the first entry up nor the last one down", async () => {
    const { onChange, user } = renderEditor();
    const up = inRow("Pirate", "Move up");
    const down = inRow("Formal", "Move down");
    expect(up).toBeDisabled();
    expect(down).toBeDisabled();
    await user.click(up);
    await user.click(down);
    expect(onChange).not.toHaveBeenCalled();
  });
});
