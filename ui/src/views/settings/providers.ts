// The rules and texts of the Providers tab. The core checks keys and
// addresses with the same rules and answers with the same texts, so the page
// can say what is wrong while the user types.
import type { KeyLocation, ProviderId, ProvidersInfo, SettingsRecord } from "../../lib/types";

export const ADDRESS_SCHEME = "Use an http:// or https:// address.";
export const ADDRESS_SPACES = "The address must not contain spaces or line breaks.";
export const ADDRESS_NO_HOST = "The address has no host name.";
export const ADDRESS_PORT = "The port must be between 1 and 65535.";
export const ADDRESS_TOO_LONG = "The address is too long (at most 2048 characters).";
export const KEY_CONTROL = "The API key must be one line without control characters.";
export const KEY_TOO_LONG = "The API key is too long (at most 4096 characters).";

const MAX_ADDRESS_BYTES = 2048;
const MAX_KEY_BYTES = 4096;

/** The members of the settings record that belong to one provider. */
export interface ProviderFields {
  key: "openaiKey" | "anthropicKey";
  baseUrl: "openaiBaseUrl" | "anthropicBaseUrl";
  model: "openaiModel" | "anthropicModel";
}

export interface ProviderDescription {
  id: ProviderId;
  /** The card's title and the default-provider choice's label. */
  name: string;
  fields: ProviderFields;
  /** The variable the core reads a key from when none is stored, if any. */
  keyVariable: string | null;
}

export const PROVIDERS: readonly ProviderDescription[] = Object.freeze([
  {
    id: "openai",
    name: "OpenAI-compatible",
    fields: { key: "openaiKey", baseUrl: "openaiBaseUrl", model: "openaiModel" },
    keyVariable: "OPENAI_API_KEY",
  },
  {
    id: "anthropic",
    name: "Anthropic",
    fields: { key: "anthropicKey", baseUrl: "anthropicBaseUrl", model: "anthropicModel" },
    keyVariable: null,
  },
]);

/** The provider `defaultProvider` selects: "anthropic", or the OpenAI-compatible kind for anything else. */
export function selectedProvider(defaultProvider: string | undefined): ProviderId {
  return defaultProvider === "anthropic" ? "anthropic" : "openai";
}

/** One provider's values in a record, "" for those it lacks. */
export function providerValues(
  record: SettingsRecord,
  fields: ProviderFields,
): { key: string; baseUrl: string; model: string } {
  return {
    key: record[fields.key] ?? "",
    baseUrl: record[fields.baseUrl] ?? "",
    model: record[fields.model] ?? "",
  };
}

// As in the core: only ASCII counts as space or control character, and a
// length is the number of UTF-8 bytes.
const DELETE = 0x7f;

function hasCharBelow(text: string, limit: number): boolean {
  for (let at = 0; at < text.length; at++) {
    const code = text.charCodeAt(at);
    if (code < limit || code === DELETE) return true;
  }
  return false;
}

const utf8 = new TextEncoder();

function byteLength(text: string): number {
  return utf8.encode(text).length;
}

/** What is wrong with an endpoint address, or null when it is fine or empty (the default). */
export function addressProblem(address: string): string | null {
  if (address === "") return null;
  const scheme = /^https?:\/\//i.exec(address);
  if (!scheme) return ADDRESS_SCHEME;
  if (hasCharBelow(address, 0x21)) return ADDRESS_SPACES;

  const rest = address.slice(scheme[0].length);
  const authority = rest.slice(0, rest.search(/[/?#]|$/));
  // "user:password@" comes before the host and may hold colons of its own.
  const hostAndPort = authority.slice(authority.lastIndexOf("@") + 1);
  const { host, port } = splitPort(hostAndPort);
  if (host === "" || host === "[]") return ADDRESS_NO_HOST;
  if (port !== null && !isPort(port)) return ADDRESS_PORT;

  if (byteLength(address) > MAX_ADDRESS_BYTES) return ADDRESS_TOO_LONG;
  return null;
}

/** Host and port text ("" after a bare colon, null without one); "[…]" holds an IPv6 host. */
function splitPort(hostAndPort: string): { host: string; port: string | null } {
  if (hostAndPort.startsWith("[")) {
    const close = hostAndPort.indexOf("]");
    if (close < 0) return { host: hostAndPort, port: null };
    const after = hostAndPort.slice(close + 1);
    return {
      host: hostAndPort.slice(0, close + 1),
      port: after.startsWith(":") ? after.slice(1) : null,
    };
  }
  const colon = hostAndPort.indexOf(":");
  if (colon < 0) return { host: hostAndPort, port: null };
  return { host: hostAndPort.slice(0, colon), port: hostAndPort.slice(colon + 1) };
}

function isPort(text: string): boolean {
  if (!/^\d+$/.test(text)) return false;
  const port = Number(text);
  return port >= 1 && port <= 65535;
}

/** What is wrong with an API key, or null when it is fine or empty (no key). */
export function keyProblem(key: string): string | null {
  if (hasCharBelow(key, 0x20)) return KEY_CONTROL;
  if (byteLength(key) > MAX_KEY_BYTES) return KEY_TOO_LONG;
  return null;
}

const STORE_TEXTS: Readonly<Record<"keyring" | "file", string>> = {
  keyring: "System keyring",
  file: "Settings file (no keyring available)",
};

/**
 * The line under a key field: where the key in use is kept, or where a key
 * saved now would go. A key from the environment is named only while the
 * field is empty, since a saved key replaces it.
 */
export function keyStorageText(
  info: ProvidersInfo,
  provider: ProviderDescription,
  typedKey: string,
): string {
  const location: KeyLocation = info[provider.id].keyLocation;
  if (location === "environment" && provider.keyVariable !== null && typedKey === "") {
    return `Using the key from the ${provider.keyVariable} environment variable`;
  }
  if (location === "keyring" || location === "file") return STORE_TEXTS[location];
  return STORE_TEXTS[info.keyStore];
}

/** The line under the model field for a fetch of the model list. */
export type ModelListState =
  | { status: "loading" }
  /** Not asked: the endpoint or key breaks a rule, said under its own field. */
  | { status: "invalid" }
  | { status: "failed"; error: string }
  | { status: "listed"; models: string[] };

export function modelListText(state: ModelListState): string {
  switch (state.status) {
    case "loading":
      return "Loading models…";
    case "invalid":
      return "Models are listed once the endpoint and key above are valid.";
    case "failed":
      return state.error;
    case "listed":
      if (state.models.length === 0) return "This endpoint lists no models; type the model name.";
      return state.models.length === 1
        ? "1 model available"
        : `${state.models.length} models available`;
  }
}
