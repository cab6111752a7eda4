import { useState } from "preact/hooks";
import { bridge } from "../../bridge";
import type { ProviderTestRequest, ProviderTestResult } from "../../lib/types";
import { errorText } from "../../lib/errorText";

interface Outcome {
  /** The values the test ran with, as text. */
  ranWith: string;
  result: ProviderTestResult;
}

/** The "Test" button of a provider card and the outcome of its last run. */
export function ProviderTest({ request }: { request: ProviderTestRequest }) {
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const values = JSON.stringify(request);

  const run = async () => {
    setRunning(true);
    let result: ProviderTestResult;
    try {
      result = await bridge().testProvider(request);
    } catch (error) {
      result = { success: false, elapsedMs: 0, error: errorText(error) };
    }
    setOutcome({ ranWith: values, result });
    setRunning(false);
  };

  // An outcome speaks only for the values it ran with; editing them hides it.
  const shown = outcome?.ranWith === values ? outcome.result : null;

  return (
    <div class="flex flex-wrap items-start gap-3">
      <button
        type="button"
        disabled={running}
        onClick={() => void run()}
        class="shrink-0 rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50 disabled:cursor-wait disabled:opacity-60"
      >
        {running ? "Testing…" : "Test"}
      </button>
      <div role="status" class="min-w-0 flex-1 self-center text-sm">
        {shown && !running && <TestResultText result={shown} />}
      </div>
    </div>
  );
}

function TestResultText({ result }: { result: ProviderTestResult }) {
  if (result.success) {
    return <p class="text-green-700">Connected in {Math.round(result.elapsedMs)} ms</p>;
  }
  return (
    <div class="text-red-700">
      {result.errorHint && <p class="font-semibold">{result.errorHint}</p>}
      <p class="break-words whitespace-pre-wrap">{result.error || "The test failed."}</p>
    </div>
  );
}
