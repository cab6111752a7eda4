import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { ActionGrid } from "../../components/ActionGrid";
import { CommandPalette } from "../../components/CommandPalette";
import { type HistoryFilter, HistoryPanel } from "../../components/HistoryPanel";
import { LoadingPanel } from "../../components/LoadingPanel";
import { ResizeGrip } from "../../components/ResizeGrip";
import { ResultPanel } from "../../components/ResultPanel";
import { SearchPanel } from "../../components/SearchPanel";
import { TooltipLayer } from "../../components/Tooltip";
import {
  EMBED_LINKS_LABEL,
  historyLabel,
  offeredBuiltIns,
  offeredCustomPrompts,
} from "../../lib/actions";
import { INTERACTION_FAILED_MARKER, SEARCH_MARKER } from "../../lib/markers";
import { accentProperties, effectiveColours, resolveDarkMode } from "../../lib/theme";
import type { AIRequest, AIResponse, HistoryItem, SettingsRecord } from "../../lib/types";
import { ADD_PROMPT_DESTINATION } from "../settings/settingsModel";
import { AICallSlot } from "./aiCall";
import { ConnectProviderPanel } from "./ConnectProviderPanel";
import { EmptyPanel } from "./EmptyPanel";
import { ErrorPanel } from "./ErrorPanel";
import { FloatingHeader } from "./FloatingHeader";
import { OneTimePrompt } from "./OneTimePrompt";
import { hideRootInstantly, revealRoot } from "./reveal";
import {
  type AIAttempt,
  type Attempt,
  type EmbedLinksAttempt,
  EXTRACT_LINKS_FAILED,
  failureText,
  pasteResult,
  planAttempt,
  SETTINGS_NOT_LOADED,
  shownResult,
} from "./runner";
import { TextSummary } from "./TextSummary";

export type FloatingView =
  | "empty"
  | "actions"
  | "palette"
  | "loading"
  | "result"
  | "search"
  | "error"
  | "connect"
  | "history";

type ThemeMode = "light" | "dark";

/** What the core says about a failed AI action besides its text. */
type FailureDetail = Pick<AIResponse, "errorKind" | "errorHint">;

const themeModeOf = (settings: SettingsRecord): ThemeMode =>
  resolveDarkMode(settings.theme) ? "dark" : "light";

/**
 * The view a show opens on: the text's actions, or "Connect an AI provider"
 * while no provider can answer them (null: not known yet).
 */
const firstViewOf = (text: string, providerUsable: boolean | null): FloatingView =>
  text === "" ? "empty" : providerUsable === false ? "connect" : "actions";

/** Whether the default provider can answer an action; a failed question is no reason to refuse. */
const readProviderUsable = (): Promise<boolean> =>
  bridge()
    .checkProviderUsable()
    .then(
      // eslint-disable-next-line @typescript-eslint/no-unnecessary-boolean-literal-compare
      (answer) => answer.usable !== false,
      (error: unknown) => {
        console.warn("[FloatingPopup] could not ask whether a provider is usable:", error);
        return true;
      },
    );

/** Invisible at once, then the native window is hidden. */
function hideFloatingWindow(): void {
  hideRootInstantly();
  bridge().hideFloating();
}

/**
 * The floating window: shows the captured text, runs the chosen action and
 * hands the result back to the source window.
 */
export function FloatingPopup() {
  const [view, setView] = useState<FloatingView>("empty");
  const [selectedText, setSelectedText] = useState("");
  const [resultText, setResultText] = useState("");
  const [resultHtml, setResultHtml] = useState<string | null>(null);
  // The result on screen was stopped before its end.
  const [resultStopped, setResultStopped] = useState(false);
  // The result on screen is a history entry: Back returns to the list, as it was filtered.
  const [resultFromHistory, setResultFromHistory] = useState(false);
  const [historyFilter, setHistoryFilter] = useState<HistoryFilter | undefined>(undefined);
  const [errorMessage, setErrorMessage] = useState("");
  const [errorDetail, setErrorDetail] = useState<FailureDetail>({});
  // The run that failed, so Retry can make it again with its own text and prompt.
  const [failedAttempt, setFailedAttempt] = useState<Attempt | null>(null);
  const [settings, setSettings] = useState<SettingsRecord | null>(null);
  // Kept aside so the next show can be drawn before a fresh read answers.
  const cachedSettings = useRef<SettingsRecord | null>(null);
  // The last answer about the default provider; asked again at every show.
  const providerUsable = useRef<boolean | null>(null);
  // Counts the shows, so that an answer meant for an earlier one changes nothing.
  const showTicket = useRef(0);
  const [themeMode, setThemeMode] = useState<ThemeMode>("light");
  const [isPasteable, setIsPasteable] = useState(true);
  const [manualInput, setManualInput] = useState("");
  // Counts the shows; the core shows the window once the page reports each one rendered.
  const [shows, setShows] = useState(0);
  const [oneTimeOpen, setOneTimeOpen] = useState(false);
  const [oneTimePrompt, setOneTimePrompt] = useState("");
  // The box as it is when an answer arrives, not as it was when the run started.
  const oneTimePromptRef = useRef(oneTimePrompt);
  oneTimePromptRef.current = oneTimePrompt;
  const [searchQuery, setSearchQuery] = useState("");
  const [aiCalls] = useState(() => new AICallSlot());
  // Whether the AI call on screen is still running: it can be stopped, and its text is not final.
  const [aiRunning, setAiRunning] = useState(false);
  // Counts the runs and shows: an answer that arrives for an earlier one changes nothing.
  const runs = useRef(0);

  // Start: read the settings, then follow every show for the life of the view.
  useEffect(() => {
    // Applying a record replaces only the settings and the display mode;
    // everything shown is derived from them.
    const applySettings = (record: SettingsRecord) => {
      setSettings(record);
      setThemeMode(themeModeOf(record));
    };
    const remember = (record: SettingsRecord) => {
      cachedSettings.current = record;
      applySettings(record);
    };
    bridge()
      .getSettings()
      .then(remember, (error: unknown) => {
        console.warn("[FloatingPopup] could not read the settings:", error);
      });
    void readProviderUsable().then((usable) => {
      providerUsable.current ??= usable;
    });

    const stopListening = bridge().onShowFloating((payload) => {
      hideRootInstantly();
      const ticket = ++showTicket.current;
      setShows((count) => count + 1);
      // A new show starts afresh: a call still out from the last one is cancelled unseen.
      runs.current += 1;
      aiCalls.drop();
      setAiRunning(false);
      if (payload === INTERACTION_FAILED_MARKER) {
        setView("error");
        setErrorMessage(INTERACTION_FAILED_MARKER);
        setErrorDetail({});
        setFailedAttempt(null);
        revealRoot();
        return;
      }
      const text = payload.trim();
      const usableBefore = providerUsable.current;
      setSelectedText(text);
      setView(firstViewOf(text, usableBefore));
      setResultText("");
      setResultHtml(null);
      setErrorMessage("");
      setHistoryFilter(undefined);

      // The show is revealed once settings are at hand and, unless a provider was usable,
      // once the fresh answer came: right after a provider was connected, the first show
      // must not ask to connect one.
      const cached = cachedSettings.current;
      let settingsKnown = cached !== null;
      let providerKnown = usableBefore === true;
      let revealed = false;
      const revealWhenKnown = () => {
        if (revealed || !settingsKnown || !providerKnown || ticket !== showTicket.current) return;
        revealed = true;
        revealRoot();
      };
      if (cached) applySettings(cached);
      revealWhenKnown();
      bridge()
        .getSettings()
        .then(
          (record) => {
            remember(record);
            settingsKnown = true;
            revealWhenKnown();
          },
          (error: unknown) => {
            // The cached settings stay in force; without them this show stays hidden.
            console.warn("[FloatingPopup] could not read the settings:", error);
          },
        );
      void readProviderUsable().then((usable) => {
        if (ticket !== showTicket.current) return;
        providerUsable.current = usable;
        // The show's first view follows the answer until the user has moved on from it.
        const before = firstViewOf(text, usableBefore);
        setView((shown) => (shown === before ? firstViewOf(text, usable) : shown));
        providerKnown = true;
        revealWhenKnown();
      });
    });
    return () => {
      stopListening();
      aiCalls.drop();
    };
  }, [aiCalls]);

  // Runs right after the show's text reached the document, before any paint.
  useLayoutEffect(() => {
    if (shows > 0) bridge().floatingRendered();
  }, [shows]);

  // Hidden by the core (the window lost the focus, or the hotkey was pressed
  // again): a running call is stopped as the Stop button stops it.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === "hidden") aiCalls.stop();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [aiCalls]);

  // Escape stops a running AI call, keeping what it wrote, and otherwise hides
  // from every view but the palette, which it closes (the palette's own key);
  // "/" opens the palette over the action grid.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        if (view === "palette") return;
        if (!aiCalls.stop()) hideFloatingWindow();
      } else if (event.key === "/" && view === "actions") {
        event.preventDefault();
        setView("palette");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view, aiCalls]);

  // Paste-ability is asked only for a shown result in "paste" output mode;
  // an answer that arrives after the view moved on is dropped.
  const outputMode = settings?.outputMode;
  const pasteCheck = useRef(0);
  useEffect(() => {
    const ticket = ++pasteCheck.current;
    if (view !== "result" || outputMode !== "paste") {
      setIsPasteable(true);
      return;
    }
    bridge()
      .checkPasteable()
      .then(
        (answer) => {
          // Anything but a real false keeps Paste usable.
          // eslint-disable-next-line @typescript-eslint/no-unnecessary-boolean-literal-compare
          if (ticket === pasteCheck.current) setIsPasteable(answer.pasteable !== false);
        },
        (error: unknown) => {
          console.warn("[FloatingPopup] check_pasteable failed:", error);
          if (ticket === pasteCheck.current) setIsPasteable(true);
        },
      );
  }, [view, outputMode]);

  const goBack = () => {
    runs.current += 1;
    setView(selectedText ? "actions" : "empty");
    setResultText("");
    setResultHtml(null);
    setErrorMessage("");
    setSearchQuery("");
    setHistoryFilter(undefined);
  };

  const showError = (
    message: string,
    detail: FailureDetail = {},
    attempt: Attempt | null = null,
  ) => {
    // Without a provider set up there is nothing to explain, only where to set one up.
    const noProvider = detail.errorKind === "no-key";
    if (noProvider) providerUsable.current = false;
    setView(noProvider ? "connect" : "error");
    setErrorMessage(message);
    setErrorDetail(detail);
    setFailedAttempt(attempt);
  };

  const showResult = (text: string, html: string | null, stopped = false) => {
    setView("result");
    setResultText(text);
    setResultHtml(html);
    setResultStopped(stopped);
    setResultFromHistory(false);
  };

  const showHistoryItem = (item: HistoryItem) => {
    showResult(item.outputText, null, item.stopped === true);
    setResultFromHistory(true);
  };

  const backToHistory = () => {
    setView("history");
    setResultText("");
    setResultHtml(null);
  };

  const recordHistory = async (
    inputText: string,
    outputText: string,
    actionLabel: string,
    stopped = false,
  ) => {
    const item = { inputText, outputText, actionLabel, isFavorite: false };
    try {
      // Only a stopped answer carries the flag; a whole one is recorded as before.
      await bridge().addHistoryItem(stopped ? { ...item, stopped } : item);
    } catch (error) {
      // The result stays on screen; only its history entry is missing.
      console.error("[FloatingPopup] could not record the history:", error);
    }
  };

  /** Cancels the AI call still out, unseen: the window moved on. */
  const dropAICall = () => {
    aiCalls.drop();
    setAiRunning(false);
  };

  /** Hides the window; a call still out goes with it. */
  const hide = () => {
    dropAICall();
    hideFloatingWindow();
  };

  const stopAICall = () => {
    aiCalls.stop();
  };

  const extractLinks = async (attempt: EmbedLinksAttempt) => {
    const input = attempt.text;
    const ticket = runs.current;
    setView("loading");
    try {
      const answer = await bridge().extractLinks(input);
      if (ticket !== runs.current) return;
      if (answer.error) {
        // The core's answer about this text ("no links") would be the same again: no Retry.
        showError(answer.error);
        return;
      }
      showResult(answer.result, answer.html ?? null);
      await bridge().addHistoryItem({
        inputText: input,
        outputText: answer.result,
        actionLabel: EMBED_LINKS_LABEL,
        isFavorite: false,
      });
    } catch (error) {
      console.error("[FloatingPopup] link embedding failed:", error);
      showError(EXTRACT_LINKS_FAILED, {}, attempt);
    }
  };

  const runAIAction = async (attempt: AIAttempt, current: SettingsRecord) => {
    // The request pairs with the attempt's text and the settings of this moment.
    const { text: input, actionPrompt, prompt, usedOneTimePrompt } = attempt;
    const ticket = runs.current;
    setView("loading");
    setErrorMessage("");
    setAiRunning(true);
    // The provider is passed as stored; a record without one is refused by
    // the core, and that refusal is shown like any other failure.
    const request = { prompt, text: input, provider: current.defaultProvider } as AIRequest;
    const label = historyLabel(actionPrompt, usedOneTimePrompt, current);

    const end = await aiCalls.start(
      (options) => bridge().runAIAction(request, options),
      // The loading panel stays until the answer has something to show.
      (received) => {
        if (received.trim() !== "") showResult(received.trimStart(), null);
      },
    );
    // A dropped call belongs to a view that has moved on; it changes nothing.
    if (end.kind === "dropped") return;
    setAiRunning(false);

    if (end.kind === "stopped") {
      // What arrived is kept as written, its links not embedded; the one-time
      // prompt stays, since it never got its whole answer.
      if (end.text === "") {
        goBack();
        return;
      }
      showResult(end.text, null, true);
      await recordHistory(input, end.text, label, true);
      return;
    }
    if (end.kind === "failed") {
      showError(failureText(end.error), {}, attempt);
      return;
    }
    const { answer } = end;
    if (answer.error) {
      showError(
        answer.error,
        { errorKind: answer.errorKind, errorHint: answer.errorHint },
        attempt,
      );
      return;
    }

    // The links are embedded by the core; the window may move on meanwhile.
    const shown = await shownResult(bridge(), answer.result, current);
    if (ticket !== runs.current) return;
    showResult(shown.text, shown.html);
    await recordHistory(input, shown.text, label);
    // Done with, unless the box holds another prompt by now.
    if (usedOneTimePrompt && oneTimePromptRef.current === prompt) {
      setOneTimePrompt("");
      setOneTimeOpen(false);
    }
  };

  // One action at a time: a new one cancels the AI call still out.
  const run = (attempt: Attempt, current: SettingsRecord) => {
    runs.current += 1;
    if (attempt.kind === "embed-links") {
      dropAICall();
      void extractLinks(attempt);
    } else {
      void runAIAction(attempt, current);
    }
  };

  const handleAction = (marker: string) => {
    if (!settings) {
      showError(SETTINGS_NOT_LOADED);
      return;
    }
    if (marker === SEARCH_MARKER) {
      setSearchQuery(selectedText);
      setView("search");
      return;
    }
    run(planAttempt(marker, selectedText, oneTimePrompt), settings);
  };

  const retry = failedAttempt && settings ? () => run(failedAttempt, settings) : undefined;

  const toggleActionFavorite = (id: string) => {
    bridge()
      .toggleActionFavorite(id)
      .then(() => bridge().getSettings())
      .then(setSettings, (error: unknown) => {
        console.warn("[FloatingPopup] could not toggle the favourite:", error);
      });
  };

  const openProviders = () => bridge().openSettings("providers");

  const isDark = themeMode === "dark";
  const { accent, headerColor } = effectiveColours(settings);
  const builtInActions = offeredBuiltIns(settings);
  const customPrompts = offeredCustomPrompts(settings);

  const panel = () => {
    switch (view) {
      case "empty":
        return (
          <EmptyPanel
            input={manualInput}
            onInputChange={setManualInput}
            onContinue={(text) => {
              setSelectedText(text);
              setView(firstViewOf(text, providerUsable.current));
              setManualInput("");
            }}
            isDark={isDark}
          />
        );
      case "actions":
        return (
          <ActionGrid
            builtInActions={builtInActions}
            customPrompts={customPrompts}
            onAction={handleAction}
            isDark={isDark}
            favoriteActions={settings?.favoriteActions ?? []}
            onToggleFavorite={toggleActionFavorite}
            customThemeColor={accent}
          />
        );
      case "palette":
        return (
          <CommandPalette
            builtInActions={builtInActions}
            customPrompts={customPrompts}
            onSelectAction={handleAction}
            onClose={goBack}
            isDark={isDark}
          />
        );
      case "loading":
        return <LoadingPanel onStop={aiRunning ? stopAICall : undefined} />;
      case "result":
        return (
          <ResultPanel
            result={resultText}
            onOutput={(text) =>
              pasteResult(bridge(), text, { text: resultText, html: resultHtml }, settings)
            }
            onBack={resultFromHistory ? backToHistory : goBack}
            isPasteable={isPasteable}
            onStop={aiRunning ? stopAICall : undefined}
            stopped={resultStopped}
          />
        );
      case "search":
        return (
          <SearchPanel
            query={searchQuery}
            onQueryChange={setSearchQuery}
            engines={settings?.customSearchEngines ?? []}
            onBack={goBack}
            isDark={isDark}
            accent={accent}
          />
        );
      case "connect":
        return (
          <ConnectProviderPanel onOpenProviders={openProviders} onBack={goBack} isDark={isDark} />
        );
      case "error":
        return (
          <ErrorPanel
            message={errorMessage}
            hint={errorDetail.errorHint}
            kind={errorDetail.errorKind}
            onOpenProviders={openProviders}
            onRetry={retry}
            onBack={goBack}
            isDark={isDark}
          />
        );
      case "history":
        return (
          <HistoryPanel
            onSelectItem={showHistoryItem}
            initialFilter={historyFilter}
            onFilterChange={setHistoryFilter}
            onClose={goBack}
            isDark={isDark}
          />
        );
    }
  };

  return (
    <div
      data-view={view}
      style={accentProperties(accent, isDark)}
      class={`flex h-full flex-col overflow-hidden rounded-xl border ${
        isDark
          ? "wdlm-dark border-gray-700 bg-gray-800 text-gray-100"
          : "border-gray-200 bg-white text-gray-900"
      }`}
    >
      <FloatingHeader
        isDark={isDark}
        headerColor={headerColor}
        working={view === "loading" || aiRunning}
        showActionButtons={view === "actions"}
        onHistory={() => setView("history")}
        onAddPrompt={() => bridge().openSettings(ADD_PROMPT_DESTINATION)}
        onSettings={() => bridge().openSettings()}
        onClose={hide}
      />
      {view === "actions" && (
        <>
          <TextSummary text={selectedText} isDark={isDark} />
          <OneTimePrompt
            open={oneTimeOpen}
            onToggle={() => setOneTimeOpen((open) => !open)}
            prompt={oneTimePrompt}
            onPromptChange={setOneTimePrompt}
            onRun={() => handleAction("")}
            isDark={isDark}
          />
        </>
      )}
      <main
        class={`min-h-0 flex-1 overflow-y-auto px-3 pt-3 pb-1 ${
          view === "result" ? "flex flex-col" : ""
        }`}
      >
        {panel()}
      </main>
      {/* The grip has a strip of its own, so it never lies over a button of the panel. */}
      <div class="flex shrink-0 justify-end px-1.5 pb-1.5">
        <ResizeGrip />
      </div>
      <TooltipLayer isDark={isDark} />
    </div>
  );
}
