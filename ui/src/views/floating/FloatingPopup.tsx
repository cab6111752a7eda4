import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { ResizeGrip } from "../../components/ResizeGrip";
import { hideRootInstantly, revealRoot } from "./reveal";

// Placeholder view of the floating window: shows the captured text. The full
// view (actions, results, panels) replaces it.
export function FloatingPopup() {
  const [text, setText] = useState("");

  useEffect(
    () =>
      bridge().onShowFloating((payload) => {
        hideRootInstantly();
        setText(payload.trim());
        revealRoot();
      }),
    [],
  );

  return (
    <div class="flex h-full flex-col overflow-hidden rounded-xl bg-white text-gray-900">
      <header class="border-b border-gray-200 px-3 py-2 text-xs font-semibold">Wordloom</header>
      <p class="p-3 text-sm">{text}</p>
      <ResizeGrip />
    </div>
  );
}
