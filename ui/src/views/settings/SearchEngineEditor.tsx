import { useEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import type { SearchEngine } from "../../lib/types";
import { FORM_FOCUS_DELAY_MS } from "./CustomPromptEditor";
import {
  EXAMPLE_TEMPLATES,
  hasEngine,
  NEW_ENGINE_NAME,
  newEngineId,
  SUGGESTED_ENGINES,
  testSearchEngine,
} from "./searchEngines";
import { SettingsCard } from "./SettingsCard";

export interface SearchEngineEditorProps {
  engines: readonly SearchEngine[];
  /** Receives the whole new list after every change. */
  onChange: (engines: SearchEngine[]) => void;
}

const textBox =
  "w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 outline-none focus:border-accent focus:ring-2 focus:ring-accent/30";
const urlBox = `${textBox} font-mono`;
const smallButton =
  "rounded-md border border-gray-300 bg-white px-2.5 py-1 text-xs font-medium text-gray-700 hover:bg-gray-50 disabled:cursor-not-allowed disabled:opacity-40";

function QueryCode() {
  return (
    <code class="rounded bg-gray-100 px-1 py-0.5 font-mono text-xs text-gray-700">
      {"{{query}}"}
    </code>
  );
}

function test(name: string, template: string) {
  void testSearchEngine(
    name,
    template,
    (url) => bridge().openUrl(url),
    (text) => window.alert(text),
  );
}

/** The "Custom Search Engines" card: adds, tests, edits, switches and removes engines. */
export function SearchEngineEditor({ engines, onChange }: SearchEngineEditorProps) {
  const [addOpen, setAddOpen] = useState(false);
  const [newName, setNewName] = useState("");
  const [newUrl, setNewUrl] = useState("");
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editName, setEditName] = useState("");
  const [editUrl, setEditUrl] = useState("");
  const editRef = useRef<HTMLDivElement>(null);
  const editNameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editingId === null) return;
    editRef.current?.scrollIntoView({ behavior: "smooth", block: "nearest" });
    const timer = setTimeout(() => editNameRef.current?.focus(), FORM_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [editingId]);

  const append = (name: string, url: string) => {
    onChange([...engines, { id: newEngineId(engines, Date.now()), name, url, enabled: true }]);
  };

  const add = () => {
    // Names and templates are stored as typed.
    if (!newName || !newUrl) return;
    append(newName, newUrl);
    setNewName("");
    setNewUrl("");
    setAddOpen(false);
  };

  const startEdit = (engine: SearchEngine) => {
    setEditingId(engine.id);
    setEditName(engine.name);
    setEditUrl(engine.url);
  };

  const stopEdit = () => {
    setEditingId(null);
    setEditName("");
    setEditUrl("");
  };

  const saveEdit = () => {
    if (!editName || !editUrl) return;
    onChange(
      engines.map((engine) =>
        engine.id === editingId ? { ...engine, name: editName, url: editUrl } : engine,
      ),
    );
    stopEdit();
  };

  return (
    <SettingsCard
      title="Custom Search Engines"
      description={
        <>
          Add custom search engines for the Search &amp; Link action. Use <QueryCode /> as
          placeholder for search text.
        </>
      }
      aside={
        <button
          type="button"
          aria-expanded={addOpen}
          onClick={() => setAddOpen((open) => !open)}
          class={
            addOpen
              ? "shrink-0 rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium text-gray-700 hover:bg-gray-50"
              : "shrink-0 rounded-lg bg-accent-fill px-3 py-1.5 text-sm font-medium text-white shadow-xs hover:brightness-90"
          }
        >
          {addOpen ? "Cancel" : "+ Add Engine"}
        </button>
      }
    >
      <div
        role="group"
        aria-label="Popular search engines"
        class="mb-4 flex flex-wrap items-center gap-1.5"
      >
        <span class="mr-1 text-xs font-medium text-gray-500">Quick add:</span>
        {SUGGESTED_ENGINES.map((engine) => {
          const added = hasEngine(engines, engine);
          return (
            <button
              key={engine.name}
              type="button"
              disabled={added}
              onClick={() => append(engine.name, engine.url)}
              class={smallButton}
            >
              {added ? `✓ ${engine.name}` : `+ ${engine.name}`}
            </button>
          );
        })}
      </div>

      {addOpen && (
        <div
          role="group"
          aria-label="New search engine"
          class="mb-4 space-y-3 rounded-lg border border-gray-200 bg-gray-50 p-4"
        >
          <label class="block">
            <span class="mb-1 block text-xs font-medium text-gray-700">Engine Name</span>
            <input
              type="text"
              value={newName}
              placeholder="e.g., Google, DuckDuckGo, Wikipedia"
              onInput={(event) => setNewName(event.currentTarget.value)}
              class={textBox}
            />
          </label>
          <label class="block">
            <span class="mb-1 block text-xs font-medium text-gray-700">Search URL Template</span>
            <input
              type="url"
              value={newUrl}
              placeholder={EXAMPLE_TEMPLATES.google}
              autocapitalize="off"
              autocorrect="off"
              spellcheck={false}
              onInput={(event) => setNewUrl(event.currentTarget.value)}
              class={urlBox}
            />
          </label>
          <p class="text-xs text-gray-500">
            Use <QueryCode /> where the search term should be inserted. Protocol (https://) is
            optional - it will be added automatically if missing.
          </p>
          <div class="flex gap-2">
            <button
              type="button"
              disabled={!newName || !newUrl}
              onClick={add}
              class="rounded-lg bg-accent-fill px-3 py-1.5 text-sm font-medium text-white hover:brightness-90 disabled:cursor-not-allowed disabled:opacity-40"
            >
              Add Search Engine
            </button>
            <button
              type="button"
              title="Test this URL before adding"
              disabled={!newUrl}
              onClick={() => test(newName || NEW_ENGINE_NAME, newUrl)}
              class="rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium text-gray-700 hover:bg-gray-50 disabled:cursor-not-allowed disabled:opacity-40"
            >
              🧪 Test
            </button>
          </div>
        </div>
      )}

      {engines.length === 0 ? (
        <div class="py-6 text-center text-sm text-gray-500">
          <p>No custom search engines added yet.</p>
          <p>Pick one of the popular engines above, or click "Add Engine" to create one.</p>
        </div>
      ) : (
        <ul class="space-y-2">
          {engines.map((engine, index) =>
            engine.id === editingId ? (
              <li key={engine.id} aria-label={`Edit ${engine.name}`}>
                <div
                  ref={editRef}
                  class="space-y-2 rounded-lg border border-accent/30 bg-accent/5 p-3"
                >
                  <input
                    ref={editNameRef}
                    type="text"
                    aria-label="Engine Name"
                    value={editName}
                    placeholder="Engine Name"
                    onInput={(event) => setEditName(event.currentTarget.value)}
                    class={textBox}
                  />
                  <input
                    type="url"
                    aria-label="URL Template"
                    value={editUrl}
                    placeholder="URL Template"
                    autocapitalize="off"
                    autocorrect="off"
                    spellcheck={false}
                    onInput={(event) => setEditUrl(event.currentTarget.value)}
                    class={urlBox}
                  />
                  <div class="flex gap-2">
                    <button
                      type="button"
                      disabled={!editName || !editUrl}
                      onClick={saveEdit}
                      class="rounded-lg bg-accent-fill px-3 py-1.5 text-sm font-medium text-white hover:brightness-90 disabled:cursor-not-allowed disabled:opacity-40"
                    >
                      Save
                    </button>
                    <button
                      type="button"
                      onClick={stopEdit}
                      class="rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium text-gray-700 hover:bg-gray-50"
                    >
                      Cancel
                    </button>
                  </div>
                </div>
              </li>
            ) : (
              <li
                key={engine.id}
                aria-label={engine.name}
                class="flex items-center gap-3 rounded-lg border border-gray-200 bg-white px-3 py-2.5 hover:border-gray-300"
              >
                <input
                  type="checkbox"
                  aria-label={`Enable ${engine.name}`}
                  checked={engine.enabled}
                  onChange={() =>
                    onChange(
                      engines.map((other, at) =>
                        at === index ? { ...other, enabled: !other.enabled } : other,
                      ),
                    )
                  }
                  class="h-4 w-4 shrink-0 cursor-pointer accent-accent"
                />
                <div class="min-w-0 flex-1">
                  <div class="truncate text-sm font-semibold text-gray-900">{engine.name}</div>
                  <div class="truncate font-mono text-xs text-gray-500">{engine.url}</div>
                </div>
                <div class="flex shrink-0 gap-1.5">
                  <button
                    type="button"
                    title="Test this search engine"
                    onClick={() => test(engine.name, engine.url)}
                    class={smallButton}
                  >
                    🧪 Test
                  </button>
                  <button type="button" onClick={() => startEdit(engine)} class={smallButton}>
                    Edit
                  </button>
                  <button
                    type="button"
                    onClick={() => onChange(engines.filter((_, at) => at !== index))}
                    class="rounded-md border border-red-200 bg-white px-2.5 py-1 text-xs font-medium text-red-600 hover:bg-red-50"
                  >
                    Remove
                  </button>
                </div>
              </li>
            ),
          )}
        </ul>
      )}

      <div class="mt-4 rounded-lg border border-blue-200 bg-blue-50 p-3 text-xs text-blue-900">
        <p class="mb-1 font-semibold">💡 Example URLs:</p>
        <p class="font-mono break-all">Google: {EXAMPLE_TEMPLATES.google}</p>
        <p class="font-mono break-all">DuckDuckGo: {EXAMPLE_TEMPLATES.duckduckgo}</p>
        <p class="font-mono break-all">Wikipedia: {EXAMPLE_TEMPLATES.wikipedia}</p>
      </div>
    </SettingsCard>
  );
}
