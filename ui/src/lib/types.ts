// Records exchanged with the native core. The native side stores the array
// elements (prompts, engines, history items) exactly as the page made them.

/** A user-defined action shown in the floating window. */
export interface CustomPrompt {
  /** "prompt-" + creation time in ms + "-" + up to six base-36 characters. */
  id: string;
  label: string;
  /** Prompt template; "{{text}}" stands for the captured text. */
  prompt: string;
  /** One emoji; "✨" when none was chosen. */
  icon: string;
  enabled: boolean;
}

/** A user-defined search engine offered by the search panel. */
export interface SearchEngine {
  /** "custom-" + creation time in ms. */
  id: string;
  name: string;
  /** URL template; every "{{query}}" is replaced by the encoded query. */
  url: string;
  enabled: boolean;
}

/** One processed text, as kept by the native history (newest first). */
export interface HistoryItem {
  id: string;
  /** Milliseconds since 1970-01-01 UTC. */
  timestamp: number;
  inputText: string;
  outputText: string;
  actionLabel: string;
  isFavorite: boolean;
  /** The answer was stopped before its end; missing (as in older records) means whole. */
  stopped?: boolean;
}

/** What the page sends to record a finished action; the core adds id and time. */
export interface AddHistoryItemInput {
  inputText: string;
  outputText: string;
  actionLabel: string;
  isFavorite?: boolean;
  /** Set for an answer the user stopped before its end. */
  stopped?: boolean;
}

export type ThemeSetting = "light" | "dark" | "auto";
export type ThemePresetId = "violet" | "ocean" | "sunset";

/**
 * The settings record answered by `get_settings`. The core fills every member
 * with its default, but answers `{}` when its store cannot be opened, so every
 * member is optional here and each reader applies its own default.
 */
export interface SettingsRecord {
  openaiKey?: string;
  anthropicKey?: string;
  /** "anthropic" selects Anthropic, anything else OpenAI. Default "openai". */
  defaultProvider?: string;
  openaiModel?: string;
  anthropicModel?: string;
  /** The OpenAI-compatible endpoint; "" (the default) means the provider's default address. */
  openaiBaseUrl?: string;
  /** The Anthropic endpoint; "" (the default) means the provider's default address. */
  anthropicBaseUrl?: string;
  /** Default "CmdOrCtrl+Shift+Space". */
  hotkey?: string;
  customPrompts?: CustomPrompt[];
  /** "clipboard" (default) or "paste". */
  outputMode?: string;
  /** Mode for `paste_formatted_text`; "plain" pastes plain text. Default "auto". */
  formattingMode?: string;
  disabledBuiltIns?: string[];
  customSearchEngines?: SearchEngine[];
  /** Missing or unknown means "light". */
  theme?: ThemeSetting | (string & {});
  history?: HistoryItem[];
  favoriteActions?: string[];
  /** Missing means on. */
  autoEmbedLinks?: boolean;
  /** "#rrggbb", or empty for the built-in accent. */
  customThemeColor?: string;
  /** "#rrggbb", or empty for the built-in header. */
  customHeaderColor?: string;
  stickyTooltip?: boolean;
  /** Whether the clipboard gets back what it held once a result is pasted; missing means off. */
  restoreClipboardAfterPaste?: boolean;
  tooltipWidth?: number;
  tooltipHeight?: number;
  /**
   * The preset chosen in the settings window. Held only in that window's
   * working copy: the store does not keep it.
   */
  themePreset?: ThemePresetId;
}

/** Argument of `run_ai_action`. */
export interface AIRequest {
  prompt: string;
  text: string;
  provider: string;
  /** Overrides the stored model; the page never sends it. */
  model?: string;
}

/** How the core classifies a failed AI action. */
export type AIErrorKind =
  "no-key" | "key" | "model" | "rate-limit" | "overloaded" | "server" | "connection";

/** Answer of `run_ai_action`: a non-empty `error` means failure. */
export interface AIResponse {
  result: string;
  /** The provider's own text. */
  error: string | null;
  /** Set with `error` when the core recognised the failure. */
  errorKind?: AIErrorKind | (string & {});
  /** A sentence for the user about the failure, e.g. "OpenAI refused the API key.". */
  errorHint?: string;
}

/** The two kinds of provider the core talks to. */
export type ProviderId = "openai" | "anthropic";

/** Where a key is kept: the system keyring, the settings file, the environment, or nowhere. */
export type KeyLocation = "keyring" | "file" | "environment" | "none";

/** One provider as the core sees it now (answer of `get_providers`). */
export interface ProviderInfo {
  /** The address an empty endpoint stands for. */
  defaultBaseUrl: string;
  /** Where the key in use now is kept. */
  keyLocation: KeyLocation;
  /** Whether the provider can be used as saved. */
  ready: boolean;
}

/** Answer of `check_provider_usable`: whether the default provider can answer an action now. */
export interface ProviderUsable {
  usable: boolean;
}

/** Answer of `get_providers`. */
export interface ProvidersInfo {
  /** Where a newly saved key will go. */
  keyStore: "keyring" | "file";
  openai: ProviderInfo;
  anthropic: ProviderInfo;
}

/**
 * Argument of `list_provider_models`: one provider's values from the settings
 * window, saved or not. "" means the default address, or no key.
 */
export interface ProviderModelsRequest {
  provider: ProviderId;
  baseUrl: string;
  key: string;
}

/** Answer of `list_provider_models`. */
export interface ProviderModelsResult {
  models: string[];
  error: string | null;
}

/** Argument of `test_provider`: as for the model list, with the model ("" for the default). */
export interface ProviderTestRequest extends ProviderModelsRequest {
  model: string;
}

/** Answer of `test_provider`. */
export interface ProviderTestResult {
  success: boolean;
  elapsedMs: number;
  error: string | null;
  errorKind?: string;
  errorHint?: string;
}

/** Answer of `save_settings`. */
export interface SaveSettingsResult {
  success: boolean;
  error?: string;
}

/** Answer of `export_settings` and `import_settings`. */
export interface SettingsFileResult {
  success: boolean;
  path?: string;
  canceled?: boolean;
  error?: string;
}

/** Answer of `extract_links`. */
export interface ExtractLinksResult {
  result: string;
  html?: string | null;
  error?: string | null;
}

/** Answer of `check_pasteable`. */
export interface PasteableResult {
  pasteable: boolean;
  reason?: string;
}

/** One entry of the answer of `search_google`. */
export interface SearchResult {
  title: string;
  url: string;
  snippet: string;
}

/** Answer of `check_for_updates`: either the success or the failure shape. */
export interface UpdateCheckResult {
  updateAvailable: boolean;
  currentVersion?: string;
  latestVersion?: string;
  changelog?: string;
  downloadUrl?: string;
  error?: string;
}

/** Answer of `show_warning`. */
export interface SuccessResult {
  success: boolean;
}

/**
 * Answer of the paste commands: `error` says why nothing was pasted;
 * `typed: false` says the result is on the clipboard for the user to paste.
 */
export interface PasteOutcome {
  success: boolean;
  error?: string;
  typed?: boolean;
}

/** Answer of `check_accessibility_permission`. */
export interface AccessibilityPermission {
  granted: boolean;
}

/** How the global hotkey is set up and what the desktop said about it (`get_hotkey_status`). */
export interface HotkeyStatusInfo {
  /** "x11-grab", "portal" (the desktop's GlobalShortcuts portal), "system" (Windows) or "none". */
  mechanism: "x11-grab" | "portal" | "system" | "none";
  /** "waiting": the desktop may be asking the user to confirm the shortcut. */
  state: "bound" | "waiting" | "refused" | "failed" | "none";
  /** The keys as the desktop reports them; "" when it reports none. */
  trigger: string;
  /** One short sentence, as written to the debug log. */
  message: string;
  /** The session is Wayland and Wordloom runs through XWayland. */
  waylandSession?: boolean;
  /** The command a desktop shortcut can run instead of the hotkey; "" where there is none. */
  triggerCommand: string;
}

/** Wordloom's keyboard shortcut among the desktop's own (GNOME's custom shortcuts). */
export interface DesktopShortcut {
  /** False where the desktop offers no shortcuts Wordloom can set. */
  available: boolean;
  registered: boolean;
  /** The entry's key combination in the desktop's notation ("<Control><Shift>space"); "" when none. */
  binding: string;
  /** The command the entry runs, or the one a new entry would run. */
  command: string;
  /** Asked with a hotkey: whether the entry runs this copy of Wordloom for exactly that hotkey. */
  current?: boolean;
  /** Set when a change could not be made. */
  error?: string;
}

/** Whether the desktop pastes for Wordloom where simulated keys do not reach (Wayland windows). */
export interface RemotePaste {
  /** False where the desktop does not offer it. */
  available: boolean;
  /** The user has let it: the next paste there types. */
  allowed: boolean;
  /** Set when asking the desktop failed or was refused. */
  error?: string;
  /**
   * In the answer to allowing it: whether the permission outlives this run
   * (false: the desktop asks again after a restart).
   */
  remembered?: boolean;
}

/** Whether Wordloom starts at login, as the desktop's own record says. */
export interface StartAtLogin {
  /** False where the system keeps no such record. */
  available: boolean;
  enabled: boolean;
  /** Set when a change could not be made. */
  error?: string;
}
