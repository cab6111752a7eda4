import { describe, expect, it } from "vitest";
import type { KeyLocation, ProvidersInfo } from "../../lib/types";
import {
  ADDRESS_NO_HOST,
  ADDRESS_PORT,
  ADDRESS_SCHEME,
  ADDRESS_SPACES,
  ADDRESS_TOO_LONG,
  KEY_CONTROL,
  KEY_TOO_LONG,
  PROVIDERS,
  addressProblem,
  keyProblem,
  keyStorageText,
} from "./providers";

describe("addressProblem", () => {
  it.each([
    ["", null],
    ["https://api.example.com/v1", null],
    ["HTTP://localhost:11434/v1", null],
    ["http://127.0.0.1:1", null],
    ["http://h:65535/x?y#z", null],
    ["http://user:secret@host:8080/v1", null],
    ["http://[::1]:8080/v1", null],
    ["https://h/a:b", null],
    ["api.example.com", ADDRESS_SCHEME],
    ["ftp://example.com", ADDRESS_SCHEME],
    ["https:/example.com", ADDRESS_SCHEME],
    // The scheme is checked first: a leading space is a missing scheme.
    [" https://example.com", ADDRESS_SCHEME],
    ["https://exa mple.com", ADDRESS_SPACES],
    ["https://example.com/\n", ADDRESS_SPACES],
    ["https://example.com\u0000", ADDRESS_SPACES],
    ["https://example.com\u007f", ADDRESS_SPACES],
    // Only ASCII counts, as in the core.
    ["https://example.com/\u00a0", null],
    ["http://", ADDRESS_NO_HOST],
    ["http:///x", ADDRESS_NO_HOST],
    ["http://:80", ADDRESS_NO_HOST],
    ["http://user@/x", ADDRESS_NO_HOST],
    ["http://?q", ADDRESS_NO_HOST],
    ["http://[]:80", ADDRESS_NO_HOST],
    ["http://h:0", ADDRESS_PORT],
    ["http://h:70000", ADDRESS_PORT],
    ["http://h:abc", ADDRESS_PORT],
    ["http://h:", ADDRESS_PORT],
    ["http://h:-1/x", ADDRESS_PORT],
    ["http://[::1]:99999", ADDRESS_PORT],
  ])("%j → %s", (address, problem) => {
    expect(addressProblem(address)).toBe(problem);
  });

  it.each([
    ["2048 characters", `https://h/${"a".repeat(2038)}`, null],
    ["2049 characters", `https://h/${"a".repeat(2039)}`, ADDRESS_TOO_LONG],
    // Counted in UTF-8 bytes, as the core does.
    ["2050 bytes in two-byte characters", `https://h/${"é".repeat(1020)}`, ADDRESS_TOO_LONG],
    // The length is checked last.
    ["a long address with a bad port", `http://h:0/${"a".repeat(3000)}`, ADDRESS_PORT],
  ])("%s", (_name, address, problem) => {
    expect(addressProblem(address)).toBe(problem);
  });
});

describe("keyProblem", () => {
  it.each([
    ["", null],
    ["sk-proj-abc_DEF-123", null],
    ["sk-abc\n", KEY_CONTROL],
    ["sk\tabc", KEY_CONTROL],
    ["sk-\u007f", KEY_CONTROL],
  ])("%j → %s", (key, problem) => {
    expect(keyProblem(key)).toBe(problem);
  });

  it.each([
    ["4096 characters", "a".repeat(4096), null],
    ["4097 characters", "a".repeat(4097), KEY_TOO_LONG],
    ["4098 bytes in two-byte characters", "é".repeat(2049), KEY_TOO_LONG],
    // The control characters are checked first.
    ["a long key with a line break", `${"a".repeat(5000)}\r`, KEY_CONTROL],
  ])("%s", (_name, key, problem) => {
    expect(keyProblem(key)).toBe(problem);
  });
});

describe("keyStorageText", () => {
  const openai = PROVIDERS[0] as (typeof PROVIDERS)[0];
  const info = (keyStore: "keyring" | "file", keyLocation: KeyLocation): ProvidersInfo => ({
    keyStore,
    openai: { defaultBaseUrl: "", keyLocation, ready: true },
    anthropic: { defaultBaseUrl: "", keyLocation, ready: true },
  });

  it.each([
    ["keyring", "keyring", "sk", "System keyring"],
    ["file", "file", "sk", "Settings file (no keyring available)"],
    // Where the key in use is kept wins over where a new key would go.
    ["keyring", "file", "sk", "Settings file (no keyring available)"],
    ["keyring", "none", "", "System keyring"],
    ["file", "none", "sk", "Settings file (no keyring available)"],
    ["keyring", "environment", "", "Using the key from the OPENAI_API_KEY environment variable"],
    // A typed key will replace the one from the environment.
    ["file", "environment", "sk", "Settings file (no keyring available)"],
  ] as const)("store %s, key in %s, typed %j → %s", (store, location, typed, text) => {
    expect(keyStorageText(info(store, location), openai, typed)).toBe(text);
  });
});
