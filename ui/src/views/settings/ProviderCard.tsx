import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import type { ProvidersInfo } from "../../lib/types";
import {
  type ModelListState,
  type ProviderDescription,
  type ProviderFields,
  addressProblem,
  keyProblem,
  keyStorageText,
  modelListText,
} from "./providers";
import { ModelPicker } from "./ModelPicker";
import { ProviderTest } from "./ProviderTest";
import { SettingsCard } from "./SettingsCard";
import { useModelList } from "./useModelList";

export interface ProviderCardProps {
  provider: ProviderDescription;
  /** The working copy's values of this provider. */
  values: { key: string; baseUrl: string; model: string };
  /** The core's answer to `get_providers`, null until it arrives. */
  info: ProvidersInfo | null;
  /** Sets a member of the working copy (saved with "Save Settings"). */
  onEdit: (member: ProviderFields[keyof ProviderFields], value: string) => void;
  /** Whether the actions use this provider; another's failed model list is no alarm. */
  inUse: boolean;
}

const textBox =
  "w-full min-w-0 rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 outline-none focus:border-accent focus:ring-2 focus:ring-accent/30";
const sideButton =
  "shrink-0 rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50";
const fieldLabel = "mb-1 block text-sm font-medium text-gray-700";
const note = "mt-1 text-xs text-gray-500";

/** One provider: its key, endpoint and model, and a test of them. */
export function ProviderCard({ provider, values, info, onEdit, inUse }: ProviderCardProps) {
  const { id, fields } = provider;
  const models = useModelList(id, values.baseUrl, values.key);
  // The list follows the endpoint and key when typing pauses, and at once when the field is left.
  const reloadModels = () => models.loadIfChanged(values.baseUrl, values.key);

  return (
    <SettingsCard
      title={provider.name}
      aside={
        info?.[id].ready && (
          <span class="shrink-0 rounded-full border border-green-200 bg-green-50 px-2 py-0.5 text-xs font-medium text-green-700">
            ✓ Ready
          </span>
        )
      }
    >
      <div class="space-y-4">
        <KeyField
          id={`${id}-key`}
          value={values.key}
          storage={info && keyStorageText(info, provider, values.key)}
          onInput={(key) => onEdit(fields.key, key)}
          onBlur={reloadModels}
        />
        <EndpointField
          id={`${id}-endpoint`}
          value={values.baseUrl}
          defaultAddress={info?.[id].defaultBaseUrl ?? ""}
          onInput={(baseUrl) => onEdit(fields.baseUrl, baseUrl)}
          onBlur={reloadModels}
        />
        <ModelField
          id={`${id}-model`}
          value={values.model}
          state={models.state}
          inUse={inUse}
          onInput={(model) => onEdit(fields.model, model)}
          onRefresh={() => models.load(values.baseUrl, values.key)}
        />
        <ProviderTest request={{ provider: id, ...values }} />
      </div>
    </SettingsCard>
  );
}

interface FieldProps {
  id: string;
  label: string;
  /** The rule the value breaks, shown as an alert under the field. */
  problem: string | null;
  /** Grey lines under the field; null entries are left out. */
  notes: (string | null)[];
  /** The control, given the ids of the lines that describe it. */
  children: (describedBy: string) => ComponentChildren;
}

/** A labelled control with its notes and its problem, each line tied to the control. */
function Field({ id, label, problem, notes, children }: FieldProps) {
  const lines = notes.flatMap((text, at) =>
    text === null ? [] : [{ id: `${id}-note-${at}`, text }],
  );
  const problemId = `${id}-problem`;
  const describedBy = [...(problem ? [problemId] : []), ...lines.map((line) => line.id)].join(" ");
  return (
    <div>
      <label for={id} class={fieldLabel}>
        {label}
      </label>
      {children(describedBy)}
      {problem && (
        <p id={problemId} role="alert" class="mt-1 text-xs font-medium text-red-600">
          {problem}
        </p>
      )}
      {lines.map((line) => (
        <p key={line.id} id={line.id} class={note}>
          {line.text}
        </p>
      ))}
    </div>
  );
}

interface KeyFieldProps {
  id: string;
  value: string;
  /** Where the key is kept, null while unknown. */
  storage: string | null;
  onInput: (key: string) => void;
  onBlur: () => void;
}

/** The API key, hidden unless the user asks to see it. */
function KeyField({ id, value, storage, onInput, onBlur }: KeyFieldProps) {
  const [visible, setVisible] = useState(false);
  const problem = keyProblem(value);
  const keyInput = (describedBy: string) => ({
    id,
    value,
    autocomplete: "off",
    autocapitalize: "off" as const,
    autocorrect: "off",
    spellcheck: false,
    "aria-describedby": describedBy,
    "aria-invalid": problem !== null,
    onInput: (event: { currentTarget: HTMLInputElement }) => onInput(event.currentTarget.value),
    onBlur,
    class: `${textBox} font-mono`,
  });
  return (
    <Field
      id={id}
      label="API key"
      problem={problem}
      notes={[storage, "Leave empty to remove the key. Local model servers need no key."]}
    >
      {(describedBy) => (
        <div class="flex gap-2">
          {/* One element either way (same place, same tag), so the focus stays put. */}
          {visible ? (
            <input type="text" {...keyInput(describedBy)} />
          ) : (
            <input type="password" {...keyInput(describedBy)} />
          )}
          <button
            type="button"
            aria-label={visible ? "Hide key" : "Show key"}
            onClick={() => setVisible((shown) => !shown)}
            class={sideButton}
          >
            {visible ? "Hide" : "Show"}
          </button>
        </div>
      )}
    </Field>
  );
}

interface EndpointFieldProps {
  id: string;
  value: string;
  /** What an empty field stands for, shown as its placeholder. */
  defaultAddress: string;
  onInput: (baseUrl: string) => void;
  onBlur: () => void;
}

/** The address of the provider's API; empty for the default. */
function EndpointField({ id, value, defaultAddress, onInput, onBlur }: EndpointFieldProps) {
  const problem = addressProblem(value);
  return (
    <Field
      id={id}
      label="Endpoint"
      problem={problem}
      notes={["Leave empty to use the default address shown."]}
    >
      {(describedBy) => (
        <input
          id={id}
          type="text"
          inputMode="url"
          value={value}
          placeholder={defaultAddress}
          autocapitalize="off"
          autocorrect="off"
          spellcheck={false}
          aria-describedby={describedBy}
          aria-invalid={problem !== null}
          onInput={(event) => onInput(event.currentTarget.value)}
          onBlur={onBlur}
          class={`${textBox} font-mono`}
        />
      )}
    </Field>
  );
}

interface ModelFieldProps {
  id: string;
  value: string;
  state: ModelListState;
  inUse: boolean;
  onInput: (model: string) => void;
  onRefresh: () => void;
}

/** The model, typed freely or picked from the endpoint's list. */
function ModelField({ id, value, state, inUse, onInput, onRefresh }: ModelFieldProps) {
  const stateId = `${id}-list-state`;
  return (
    <div>
      <label for={id} class={fieldLabel}>
        Model
      </label>
      <div class="flex gap-2">
        <ModelPicker
          id={id}
          value={value}
          models={state.status === "listed" ? state.models : []}
          placeholder="The provider's default model"
          describedBy={stateId}
          onInput={onInput}
          class={`${textBox} font-mono`}
        />
        <button type="button" onClick={onRefresh} class={sideButton}>
          Refresh
        </button>
      </div>
      <p
        id={stateId}
        aria-live="polite"
        class={state.status === "failed" && inUse ? "mt-1 text-xs text-red-600" : note}
      >
        {modelListText(state)}
      </p>
    </div>
  );
}
