import { useEffect, useRef, useState } from "preact/hooks";
import { actionIcon } from "../../lib/actions";
import type { CustomPrompt } from "../../lib/types";
import {
  NEW_PROMPT_ICON,
  PROMPT_ICONS,
  moveEntry,
  newPromptId,
  storePrompt,
} from "./customPrompts";
import { SettingsCard } from "./SettingsCard";

export interface CustomPromptEditorProps {
  prompts: readonly CustomPrompt[];
  /** Receives the whole new list after every change. */
  onChange: (prompts: CustomPrompt[]) => void;
  /** Opens the form of a new prompt as if "+ Add Prompt" were clicked (another window asked). */
  newPromptAsked?: boolean;
  /** Told once that form is open. */
  onNewPromptOpened?: () => void;
}

/** How long after the form appears its label box takes the focus. */
export const FORM_FOCUS_DELAY_MS = 300;

interface PromptForm {
  id: string;
  label: string;
  template: string;
  icon: string;
}

/** The "Custom Prompts" card: adds, edits, switches, orders and deletes custom prompts. */
export function CustomPromptEditor({
  prompts,
  onChange,
  newPromptAsked = false,
  onNewPromptOpened,
}: CustomPromptEditorProps) {
  const [form, setForm] = useState<PromptForm | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const formRef = useRef<HTMLDivElement>(null);
  const labelRef = useRef<HTMLInputElement>(null);
  const editingId = form?.id ?? null;

  useEffect(() => {
    if (editingId === null) return;
    formRef.current?.scrollIntoView({ behavior: "smooth", block: "nearest" });
    const timer = setTimeout(() => labelRef.current?.focus(), FORM_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [editingId]);

  const openForm = (next: PromptForm) => {
    setForm(next);
    setPickerOpen(false);
  };

  const openNewForm = () =>
    openForm({ id: newPromptId(), label: "", template: "", icon: NEW_PROMPT_ICON });

  // Each request opens the form once, however often the editor draws meanwhile.
  const askAnswered = useRef(false);
  useEffect(() => {
    if (!newPromptAsked) askAnswered.current = false;
    if (!newPromptAsked || askAnswered.current) return;
    askAnswered.current = true;
    openNewForm();
    onNewPromptOpened?.();
  });

  const closeForm = () => {
    setForm(null);
    setPickerOpen(false);
  };

  const submit = () => {
    if (!form) return;
    const next = storePrompt(prompts, form);
    if (!next) return;
    onChange(next);
    closeForm();
  };

  const toggle = (index: number) => {
    onChange(
      prompts.map((entry, at) => (at === index ? { ...entry, enabled: !entry.enabled } : entry)),
    );
  };

  const remove = (index: number) => {
    onChange(prompts.filter((_, at) => at !== index));
  };

  const move = (index: number, step: -1 | 1) => {
    const moved = moveEntry(prompts, index, step);
    if (moved) onChange(moved);
  };

  const isUpdate = form !== null && prompts.some((entry) => entry.id === form.id);
  const complete = form !== null && form.label.trim() !== "" && form.template.trim() !== "";

  return (
    <SettingsCard
      title="Custom Prompts"
      description={
        <>
          Use{" "}
          <code class="rounded bg-gray-100 px-1 py-0.5 font-mono text-xs text-gray-700">
            {"{{text}}"}
          </code>{" "}
          as a placeholder for the selected text.
        </>
      }
      aside={
        <button
          type="button"
          onClick={openNewForm}
          class="shrink-0 rounded-lg bg-accent-fill px-3 py-1.5 text-sm font-medium text-white shadow-xs hover:brightness-90"
        >
          + Add Prompt
        </button>
      }
    >
      {form && (
        <div
          ref={formRef}
          role="group"
          aria-label={isUpdate ? "Edit prompt" : "New prompt"}
          class="mb-4 scroll-my-4 space-y-3 rounded-lg border border-accent/30 bg-accent/5 p-4"
        >
          <div>
            <span class="mb-1 block text-xs font-medium text-gray-700">Icon</span>
            <div class="relative flex items-center gap-3">
              <button
                type="button"
                aria-label="Choose icon"
                aria-expanded={pickerOpen}
                onClick={() => setPickerOpen((open) => !open)}
                class="flex h-10 w-10 items-center justify-center rounded-lg border border-gray-300 bg-white text-xl hover:border-gray-400"
              >
                {form.icon}
              </button>
              <span class="text-xs text-gray-500">Click to change</span>
              {pickerOpen && (
                <div
                  role="listbox"
                  aria-label="Icons"
                  class="absolute top-12 left-0 z-10 grid grid-cols-10 gap-1 rounded-lg border border-gray-200 bg-white p-2 shadow-lg"
                >
                  {PROMPT_ICONS.map((icon) => (
                    <button
                      key={icon}
                      type="button"
                      role="option"
                      aria-selected={icon === form.icon}
                      onClick={() => {
                        setForm({ ...form, icon });
                        setPickerOpen(false);
                      }}
                      class={`flex h-8 w-8 items-center justify-center rounded-md text-lg ${
                        icon === form.icon ? "bg-accent/15 ring-2 ring-accent" : "hover:bg-gray-100"
                      }`}
                    >
                      {icon}
                    </button>
                  ))}
                </div>
              )}
            </div>
          </div>
          <label class="block">
            <span class="mb-1 block text-xs font-medium text-gray-700">Label</span>
            <input
              ref={labelRef}
              type="text"
              value={form.label}
              placeholder="e.g., Explain Meaning"
              onInput={(event) => setForm({ ...form, label: event.currentTarget.value })}
              class="w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 outline-none focus:border-accent focus:ring-2 focus:ring-accent/30"
            />
          </label>
          <label class="block">
            <span class="mb-1 block text-xs font-medium text-gray-700">Prompt Template</span>
            <textarea
              rows={3}
              value={form.template}
              placeholder="e.g., Explain the meaning of the following word or phrase in simple terms: {{text}}"
              onInput={(event) => setForm({ ...form, template: event.currentTarget.value })}
              class="w-full resize-none rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 outline-none focus:border-accent focus:ring-2 focus:ring-accent/30"
            />
          </label>
          <div class="flex justify-end gap-2">
            <button
              type="button"
              onClick={closeForm}
              class="rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-50"
            >
              Cancel
            </button>
            <button
              type="button"
              disabled={!complete}
              onClick={submit}
              class="rounded-lg bg-accent-fill px-4 py-1.5 text-sm font-medium text-white hover:brightness-90 disabled:cursor-not-allowed disabled:opacity-40"
            >
              {isUpdate ? "Update" : "Add"}
            </button>
          </div>
        </div>
      )}

      {prompts.length === 0 && !form && (
        <p class="py-6 text-center text-sm text-gray-500">
          No custom prompts yet. Click "+ Add Prompt" to create one.
        </p>
      )}

      <ul class="space-y-2">
        {prompts.map((entry, index) => (
          <li
            key={entry.id}
            aria-label={entry.label}
            class={`group flex items-center gap-3 rounded-lg border border-gray-200 bg-white px-3 py-2.5 hover:border-gray-300 ${
              entry.enabled ? "" : "opacity-50"
            }`}
          >
            <div class="flex flex-col">
              <button
                type="button"
                aria-label="Move up"
                disabled={index === 0}
                onClick={() => move(index, -1)}
                class="px-1 text-xs leading-none text-gray-500 hover:text-gray-900 disabled:cursor-default disabled:text-gray-300"
              >
                ▲
              </button>
              <button
                type="button"
                aria-label="Move down"
                disabled={index === prompts.length - 1}
                onClick={() => move(index, 1)}
                class="px-1 text-xs leading-none text-gray-500 hover:text-gray-900 disabled:cursor-default disabled:text-gray-300"
              >
                ▼
              </button>
            </div>
            <span class="w-6 shrink-0 text-center text-lg" aria-hidden="true">
              {actionIcon(entry)}
            </span>
            <div class="min-w-0 flex-1">
              <div class="truncate text-sm font-semibold text-gray-900">{entry.label}</div>
              <div class="truncate text-xs text-gray-500">{entry.prompt}</div>
            </div>
            <div class="flex shrink-0 items-center gap-1 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
              <button
                type="button"
                onClick={() => toggle(index)}
                class={`rounded-md px-2 py-1 text-xs font-medium ${
                  entry.enabled
                    ? "bg-green-100 text-green-700 hover:bg-green-200"
                    : "bg-gray-100 text-gray-600 hover:bg-gray-200"
                }`}
              >
                {entry.enabled ? "On" : "Off"}
              </button>
              <button
                type="button"
                onClick={() =>
                  openForm({
                    id: entry.id,
                    label: entry.label,
                    template: entry.prompt,
                    icon: entry.icon || NEW_PROMPT_ICON,
                  })
                }
                class="rounded-md px-2 py-1 text-xs font-medium text-blue-600 hover:bg-blue-50"
              >
                Edit
              </button>
              <button
                type="button"
                onClick={() => remove(index)}
                class="rounded-md px-2 py-1 text-xs font-medium text-red-600 hover:bg-red-50"
              >
                Delete
              </button>
            </div>
          </li>
        ))}
      </ul>
    </SettingsCard>
  );
}
