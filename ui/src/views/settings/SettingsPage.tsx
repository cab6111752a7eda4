import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { ResizeGrip } from "../../components/ResizeGrip";
import {
  THEME_PRESETS,
  accentProperties,
  effectiveColours,
  resolveDarkMode,
  saveButtonBackground,
} from "../../lib/theme";
import type {
  SettingsRecord,
  ThemePresetId,
  ThemeSetting,
  UpdateCheckResult,
} from "../../lib/types";
import { AppearanceCard } from "./AppearanceCard";
import { BuiltInActionsCard } from "./BuiltInActionsCard";
import { CustomPromptEditor } from "./CustomPromptEditor";
import { HotkeyEditor } from "./HotkeyEditor";
import { HotkeyStatus } from "./HotkeyStatus";
import { ProvidersTab } from "./ProvidersTab";
import { SearchEngineEditor } from "./SearchEngineEditor";
import { SettingsCard } from "./SettingsCard";
import { StartAtLoginCard } from "./StartAtLoginCard";
import { SwitchCard } from "./SwitchCard";
import {
  ADD_PROMPT_DESTINATION,
  PAGE_DEFAULT_SETTINGS,
  SUPPORT_URL,
  TABS,
  changedMembers,
  type TabId,
  isTabId,
  recordsDiffer,
  mergeOutsideChange,
  savedAtOnceKey,
  toggleDisabledBuiltIn,
  withKey,
} from "./settingsModel";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";
import { UpdateCard } from "./UpdateCard";
import "./settings.css";
import { errorText } from "../../lib/errorText";

const SAVED_FLASH_MS = 2000;
const APPLIED_FLASH_MS = 1500;

/** The store answered a save with a failure (for example, a full disk). */
class StoreRefusal extends Error {}

/**
 * What a failed save shows: the store's own text in an alert, since the
 * changes would be lost at exit; a failed call (the bridge gone) is only logged.
 */
function reportSaveFailure(what: string): (error: unknown) => void {
  return (error) => {
    if (error instanceof StoreRefusal) showAlert(`Save failed: ${error.message}`);
    else console.error(`[SettingsPage] could not save ${what}:`, error);
  };
}

function showAlert(text: string): void {
  window.alert(text);
}

/** Opens an address in the browser; when none could be started the core's reason is shown. */
function openInBrowser(url: string): void {
  bridge()
    .openUrl(url)
    .catch((error: unknown) => {
      console.error("[SettingsPage] could not open an address:", error);
      showAlert(errorText(error));
    });
}

/** A flag that is on for a fixed time after each `start`; a new start restarts the time. */
function useFlash(durationMs: number): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const start = useCallback(() => {
    clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => setOn(false), durationMs);
  }, [durationMs]);
  return [on, start];
}

/**
 * The settings window. It edits a working copy of the settings record and
 * writes what changed with `save_settings`: the lists and the appearance at once,
 * everything else with "Save Settings".
 */
export function SettingsPage() {
  const [workingCopy, setWorkingState] = useState<SettingsRecord>(PAGE_DEFAULT_SETTINGS);
  const [savedCopy, setSavedState] = useState<SettingsRecord>(PAGE_DEFAULT_SETTINGS);
  const [activeTab, setActiveTab] = useState<TabId>("general");
  const [savedFlash, startSavedFlash] = useFlash(SAVED_FLASH_MS);
  const [appliedFlash, startAppliedFlash] = useFlash(APPLIED_FLASH_MS);
  const [updateResult, setUpdateResult] = useState<UpdateCheckResult | null>(null);
  const [checkingUpdate, setCheckingUpdate] = useState(false);
  // The window was asked to close with unsaved changes: the page asks what to do with them.
  const [askingToClose, setAskingToClose] = useState(false);
  // "+ Prompt" of the floating window asked for the form of a new prompt.
  const [newPromptAsked, setNewPromptAsked] = useState(false);
  // Records read (start, import) and records saved, for the Providers tab.
  const [reads, setReads] = useState(0);
  const [saves, setSaves] = useState(0);

  // The latest working copy, for handlers that run before the next render.
  const workingRef = useRef<SettingsRecord>(PAGE_DEFAULT_SETTINGS);
  // The record most recently read or handed to `save_settings`: an immediate
  // save is due when the lists or colours differ from it, and a save sends
  // only the members that differ from it.
  const writtenRef = useRef<SettingsRecord>(PAGE_DEFAULT_SETTINGS);

  // The latest saved copy, for the same reason.
  const savedRef = useRef<SettingsRecord>(PAGE_DEFAULT_SETTINGS);

  const setWorkingCopy = useCallback((record: SettingsRecord) => {
    workingRef.current = record;
    setWorkingState(record);
  }, []);

  const setSavedCopy = useCallback((record: SettingsRecord) => {
    savedRef.current = record;
    setSavedState(record);
  }, []);

  const adopt = useCallback(
    (record: SettingsRecord) => {
      writtenRef.current = record;
      setWorkingCopy(record);
      setSavedCopy(record);
      setReads((count) => count + 1);
    },
    [setWorkingCopy, setSavedCopy],
  );

  /**
   * Writes what `record` changes; once written, it is the saved copy. Rejects
   * when the call fails, and with a `StoreRefusal` when the store could not
   * keep it: the changes then stay pending, so "Save Settings" can try again.
   */
  const write = useCallback(
    async (record: SettingsRecord) => {
      const changes = changedMembers(record, writtenRef.current);
      writtenRef.current = record;
      try {
        const result = await bridge().saveSettings(changes);
        if (!result.success) throw new StoreRefusal(result.error || "Unknown error");
      } catch (error) {
        // Not written: the next save sends these changes again.
        writtenRef.current = savedRef.current;
        throw error;
      }
      setSavedCopy(record);
      setSaves((count) => count + 1);
    },
    [setSavedCopy],
  );

  const edit = <K extends keyof SettingsRecord>(key: K, value: SettingsRecord[K]) => {
    setWorkingCopy(withKey(workingRef.current, key, value));
  };

  useEffect(() => {
    bridge()
      .getSettings()
      .then(adopt, (error: unknown) => {
        console.error("[SettingsPage] could not read the settings:", error);
      });
  }, [adopt]);

  // Another process saved settings (the command line, for one): take them in,
  // keeping what the user is editing here, so that the next save here does
  // not write the old values back.
  useEffect(
    () =>
      bridge().onSettingsChanged(() => {
        bridge()
          .getSettings()
          .then(
            (fresh) => {
              const merged = mergeOutsideChange(workingRef.current, savedRef.current, fresh);
              writtenRef.current = fresh;
              setSavedCopy(fresh);
              setWorkingCopy(merged);
              setReads((count) => count + 1);
            },
            (error: unknown) => {
              console.error("[SettingsPage] could not read the changed settings:", error);
            },
          );
      }),
    [setSavedCopy, setWorkingCopy],
  );

  useEffect(
    () =>
      bridge().onNavigateToTab((tab) => {
        if (tab === ADD_PROMPT_DESTINATION) {
          setActiveTab("prompts");
          setNewPromptAsked(true);
        } else if (isTabId(tab)) {
          setActiveTab(tab);
        }
      }),
    [],
  );

  // Immediate save of the lists and colours, with any other pending edit.
  const savedAtOnce = savedAtOnceKey(workingCopy);
  useEffect(() => {
    if (savedAtOnce === savedAtOnceKey(writtenRef.current)) return;
    write(workingRef.current).catch(reportSaveFailure("the settings"));
  }, [savedAtOnce, write]);

  const applyAppearance = (changes: Partial<SettingsRecord>) => {
    // Keys keep their places; new ones go last.
    const record = { ...workingRef.current, ...changes };
    setWorkingCopy(record);
    setSavedCopy(record);
    write(record).then(startAppliedFlash, reportSaveFailure("the appearance"));
  };

  const chooseMode = (mode: ThemeSetting) => applyAppearance({ theme: mode });

  const choosePreset = (id: ThemePresetId) => {
    const preset = THEME_PRESETS[id];
    applyAppearance({
      themePreset: id,
      customThemeColor: preset.accent,
      customHeaderColor: preset.header,
    });
  };

  const saveSettings = () => {
    write(workingRef.current).then(startSavedFlash, reportSaveFailure("the settings"));
  };

  // Closing the window asks first while changes are unsaved: the core hears of each change of
  // that state, and on a close request it asks the page (here) instead of closing.
  const hasChanges = recordsDiffer(workingCopy, savedCopy);
  useEffect(() => {
    bridge().setSettingsUnsaved(hasChanges);
  }, [hasChanges]);

  useEffect(
    () =>
      bridge().onSettingsCloseRequested(() => {
        if (recordsDiffer(workingRef.current, savedRef.current)) setAskingToClose(true);
        else bridge().closeWindow();
      }),
    [],
  );

  const saveAndClose = () => {
    setAskingToClose(false);
    write(workingRef.current).then(() => bridge().closeWindow(), reportSaveFailure("the settings"));
  };

  const discardAndClose = () => {
    setAskingToClose(false);
    setWorkingCopy(savedRef.current);
    bridge().closeWindow();
  };

  const exportSettings = async () => {
    try {
      const result = await bridge().exportSettings();
      if (result.success && result.path) {
        showAlert(`Settings exported successfully to:\n${result.path}`);
      } else if (!result.canceled) {
        showAlert(`Export failed: ${result.error || "Unknown error"}`);
      }
    } catch (error) {
      showAlert(`Export failed: ${errorText(error) || "Unknown error"}`);
    }
  };

  const importSettings = async () => {
    try {
      const result = await bridge().importSettings();
      if (result.success && result.path) {
        adopt(await bridge().getSettings());
        showAlert(`Settings imported successfully from:\n${result.path}`);
      } else if (!result.canceled) {
        showAlert(`Import failed: ${result.error || "Unknown error"}`);
      }
    } catch (error) {
      showAlert(`Import failed: ${errorText(error) || "Unknown error"}`);
    }
  };

  const checkForUpdates = async () => {
    setCheckingUpdate(true);
    setUpdateResult(null);
    try {
      setUpdateResult(await bridge().checkForUpdates());
    } catch (error) {
      // The command reports its failures in the record; a failed call is shown the same way.
      setUpdateResult({ updateAvailable: false, error: errorText(error) });
    } finally {
      setCheckingUpdate(false);
    }
  };

  const openLogFile = () => {
    bridge()
      .openLogFile()
      .catch((error: unknown) => {
        console.error("[SettingsPage] could not open the debug log:", error);
      });
  };

  const isDark = resolveDarkMode(workingCopy.theme);
  const { accent } = effectiveColours(workingCopy);
  return (
    <div
      class={`flex h-screen flex-col bg-gray-50 text-gray-900 ${isDark ? "settings-dark wdlm-dark" : ""}`}
      style={accentProperties(accent, isDark)}
    >
      <header class="border-b border-gray-200 bg-white px-6 pt-5 pb-0">
        <h1 class="text-xl font-bold text-gray-900">Wordloom Settings</h1>
        <p class="mt-1 text-sm text-gray-500">
          Configure your AI providers, hotkeys, and custom prompts
        </p>
        <nav role="tablist" aria-label="Settings sections" class="mt-4 -mb-px flex gap-6">
          {TABS.map((tab) => {
            const active = tab.id === activeTab;
            return (
              <button
                key={tab.id}
                type="button"
                role="tab"
                aria-selected={active}
                onClick={() => setActiveTab(tab.id)}
                class={`border-b-2 px-1 pb-3 text-sm font-medium ${
                  active
                    ? "border-accent text-accent-text"
                    : "border-transparent text-gray-500 hover:text-gray-700"
                }`}
              >
                {tab.label}
              </button>
            );
          })}
        </nav>
      </header>

      <main class="wdlm-settings-main flex-1 overflow-y-auto px-4 py-6">
        <div class="mx-auto flex max-w-2xl flex-col gap-6">
          {activeTab === "general" && (
            <>
              <SettingsCard title="Global Hotkey">
                <HotkeyEditor
                  hotkey={workingCopy.hotkey ?? ""}
                  onChange={(hotkey) => edit("hotkey", hotkey)}
                />
                <HotkeyStatus hotkey={workingCopy.hotkey ?? ""} />
                <p class="mt-3 text-xs text-gray-500">
                  Select text anywhere, then press this shortcut to open Wordloom.
                </p>
              </SettingsCard>
              <AppearanceCard
                theme={workingCopy.theme}
                themePreset={workingCopy.themePreset}
                applied={appliedFlash}
                onMode={chooseMode}
                onPreset={choosePreset}
              />
              <SwitchCard
                title="Auto-Embed Links"
                description="Automatically detect and embed links in AI responses"
                label="Enable automatic link embedding"
                checked={workingCopy.autoEmbedLinks !== false}
                onChange={(on) => edit("autoEmbedLinks", on)}
              />
              <SwitchCard
                title="Sticky Tooltip"
                description="Keep tooltip open when clicking outside"
                label="Pin tooltip (stays open until manually closed)"
                checked={workingCopy.stickyTooltip === true}
                onChange={(on) => edit("stickyTooltip", on)}
              />
              <SwitchCard
                title="Restore Clipboard"
                description="Put back what you had copied once the result is pasted."
                label="Restore my clipboard after pasting"
                checked={workingCopy.restoreClipboardAfterPaste === true}
                onChange={(on) => edit("restoreClipboardAfterPaste", on)}
              />
              <StartAtLoginCard />
              <UpdateCard
                checking={checkingUpdate}
                result={updateResult}
                onCheck={() => void checkForUpdates()}
                onDownload={openInBrowser}
              />
              <SettingsCard title="Debug" description="Access debugging logs for troubleshooting">
                <button
                  type="button"
                  onClick={openLogFile}
                  class="rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50"
                >
                  📋 Open Debug Log File
                </button>
                <p class="mt-2 text-xs text-gray-500">View detailed logs to troubleshoot issues</p>
              </SettingsCard>
            </>
          )}
          {activeTab === "providers" && (
            // Drawn anew for each record read, so its model lists ask with the values read.
            <ProvidersTab key={reads} settings={workingCopy} onEdit={edit} saves={saves} />
          )}
          {activeTab === "prompts" && (
            <>
              <BuiltInActionsCard
                disabledBuiltIns={workingCopy.disabledBuiltIns}
                onToggle={(id, checked) =>
                  edit(
                    "disabledBuiltIns",
                    toggleDisabledBuiltIn(workingRef.current.disabledBuiltIns, id, checked),
                  )
                }
              />
              <CustomPromptEditor
                prompts={workingCopy.customPrompts ?? []}
                onChange={(prompts) => edit("customPrompts", prompts)}
                newPromptAsked={newPromptAsked}
                onNewPromptOpened={() => setNewPromptAsked(false)}
              />
            </>
          )}
          {activeTab === "search-engines" && (
            <SearchEngineEditor
              engines={workingCopy.customSearchEngines ?? []}
              onChange={(engines) => edit("customSearchEngines", engines)}
            />
          )}
        </div>
      </main>

      <footer class="relative flex flex-col gap-3 border-t border-gray-200 bg-white px-4 py-3 text-xs sm:flex-row sm:items-center sm:justify-between md:px-6 md:py-4 md:text-sm">
        <div class="flex flex-wrap items-center gap-3">
          <button
            type="button"
            onClick={() => openInBrowser(SUPPORT_URL)}
            class="text-gray-500 hover:text-gray-700 hover:underline"
          >
            Need help? Contact Support
          </button>
          <button
            type="button"
            onClick={() => void exportSettings()}
            class="rounded-md border border-gray-300 bg-white px-2.5 py-1 text-xs font-medium text-gray-700 hover:bg-gray-50"
          >
            📤 Export
          </button>
          <button
            type="button"
            onClick={() => void importSettings()}
            class="rounded-md border border-gray-300 bg-white px-2.5 py-1 text-xs font-medium text-gray-700 hover:bg-gray-50"
          >
            📥 Import
          </button>
        </div>
        <div class="flex items-center justify-end gap-3">
          {hasChanges && !savedFlash && (
            <span class="flex items-center gap-1.5 text-xs font-medium text-gray-600">
              <span aria-hidden="true" class="inline-block h-2 w-2 rounded-full bg-accent" />
              Unsaved changes
            </span>
          )}
          <button
            type="button"
            disabled={!savedFlash && !hasChanges}
            onClick={saveSettings}
            style={
              !savedFlash && hasChanges ? { background: saveButtonBackground(accent) } : undefined
            }
            class={`rounded-lg px-6 py-2 text-sm font-semibold ${
              savedFlash
                ? "bg-green-500 text-white"
                : hasChanges
                  ? "text-white shadow-md hover:opacity-90"
                  : "wdlm-save-idle cursor-not-allowed bg-gray-200 text-gray-400"
            }`}
          >
            {savedFlash ? "✓ Saved!" : "Save Settings"}
          </button>
        </div>
        {/* In the footer's right padding, beside the button rather than over it. */}
        <div class="absolute right-1 bottom-1">
          <ResizeGrip />
        </div>
      </footer>
      {askingToClose && (
        <UnsavedChangesDialog
          onSave={saveAndClose}
          onDiscard={discardAndClose}
          onCancel={() => setAskingToClose(false)}
        />
      )}
    </div>
  );
}
