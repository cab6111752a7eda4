import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import type { ProviderId, ProviderModelsRequest } from "../../lib/types";
import { type ModelListState, addressProblem, keyProblem } from "./providers";
import { errorText } from "../../lib/errorText";

export interface ModelList {
  state: ModelListState;
  /** Asks the endpoint for its models with these values. */
  load: (baseUrl: string, key: string) => void;
  /** Loads again only when the values differ from those last asked with. */
  loadIfChanged: (baseUrl: string, key: string) => void;
}

/** How long typing in the endpoint or key pauses before the list is asked for again. */
export const MODEL_LIST_PAUSE_MS = 600;

/**
 * One provider's model list, asked for when the card is drawn with the values
 * it is drawn with, and again when typing pauses on new values. Values that
 * break a rule are not sent: their fields say what is wrong. Only the latest
 * request's answer is shown.
 */
export function useModelList(provider: ProviderId, baseUrl: string, key: string): ModelList {
  const [state, setState] = useState<ModelListState>({ status: "loading" });
  const ticket = useRef(0);
  const asked = useRef<ProviderModelsRequest | null>(null);
  const opening = useRef({ baseUrl, key });

  const load = useCallback(
    (baseUrl: string, key: string) => {
      const request = { provider, baseUrl, key };
      const mine = ++ticket.current;
      asked.current = request;
      if (addressProblem(baseUrl) !== null || keyProblem(key) !== null) {
        setState({ status: "invalid" });
        return;
      }
      setState({ status: "loading" });
      bridge()
        .listProviderModels(request)
        .then(
          (answer) => {
            if (mine !== ticket.current) return;
            setState(
              answer.error
                ? { status: "failed", error: answer.error }
                : { status: "listed", models: answer.models },
            );
          },
          (error: unknown) => {
            if (mine === ticket.current) setState({ status: "failed", error: errorText(error) });
          },
        );
    },
    [provider],
  );

  useEffect(() => {
    load(opening.current.baseUrl, opening.current.key);
  }, [load]);

  const loadIfChanged = useCallback(
    (baseUrl: string, key: string) => {
      const last = asked.current;
      if (last?.baseUrl !== baseUrl || last.key !== key) load(baseUrl, key);
    },
    [load],
  );

  useEffect(() => {
    const timer = setTimeout(() => loadIfChanged(baseUrl, key), MODEL_LIST_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [baseUrl, key, loadIfChanged]);

  return { state, load, loadIfChanged };
}
