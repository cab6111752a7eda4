// Tooltips of the floating window, drawn by the page itself. WebKitGTK keeps a
// native `title` tooltip on screen after a click removed its element (the view
// changed under the pointer), so elements name their tooltip in `data-tooltip`
// and one layer shows the text of the hovered element: after a short rest,
// hidden again on any press or key, when the pointer leaves, or once the
// element is gone.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

export const TOOLTIP_DELAY_MS = 500;
const TOOLTIP_SELECTOR = "[data-tooltip]";
/** Space between the element and its tooltip, and between a tooltip and the window's edges. */
const GAP_PX = 6;
const EDGE_PX = 4;

/** The attribute that gives an element a tooltip; an undefined text gives none. */
export function tooltip(text: string | undefined): { "data-tooltip"?: string } {
  return text === undefined ? {} : { "data-tooltip": text };
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where a tooltip of the given size goes: centred below the element, above it
 * when there is no room below, and always inside the window.
 */
export function placeTooltip(
  anchor: Box,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const below = anchor.top + anchor.height + GAP_PX;
  const above = anchor.top - GAP_PX - size.height;
  const fitsBelow = below + size.height <= viewport.height - EDGE_PX;
  const top = fitsBelow || above < EDGE_PX ? below : above;
  const centred = anchor.left + (anchor.width - size.width) / 2;
  const rightmost = viewport.width - EDGE_PX - size.width;
  return { left: Math.max(EDGE_PX, Math.min(centred, rightmost)), top };
}

interface Shown {
  text: string;
  anchor: Element;
}

function tooltipOwner(target: EventTarget | null): Element | null {
  return target instanceof Element ? target.closest(TOOLTIP_SELECTOR) : null;
}

/** Shows the tooltips of the elements below it in the page; one per window. */
export function TooltipLayer({ isDark }: { isDark: boolean }) {
  const [shown, setShown] = useState<Shown | null>(null);
  const bubble = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let hovered: Element | null = null;
    let pending: ReturnType<typeof setTimeout> | undefined;

    const hide = () => {
      clearTimeout(pending);
      setShown(null);
    };
    // The pointer left the element, or the element left the page.
    const forget = () => {
      hovered = null;
      hide();
    };

    const onOver = (event: PointerEvent) => {
      const owner = tooltipOwner(event.target);
      if (owner === hovered) return;
      forget();
      hovered = owner;
      if (!owner) return;
      pending = setTimeout(() => {
        const text = owner.getAttribute("data-tooltip");
        if (owner.isConnected && text) setShown({ text, anchor: owner });
      }, TOOLTIP_DELAY_MS);
    };
    const onOut = (event: PointerEvent) => {
      const next = event.relatedTarget;
      if (hovered && !(next instanceof Node && hovered.contains(next))) forget();
    };
    // The element stays hovered, so its tooltip waits until the pointer comes back to it.
    const onPress = hide;
    // A view drawn by a key (or an answer) can take the element away without a press.
    const gone = new MutationObserver(() => {
      if (hovered && !hovered.isConnected) forget();
    });
    gone.observe(document.body, { childList: true, subtree: true });

    document.addEventListener("pointerover", onOver);
    document.addEventListener("pointerout", onOut);
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onPress, true);
    return () => {
      clearTimeout(pending);
      gone.disconnect();
      document.removeEventListener("pointerover", onOver);
      document.removeEventListener("pointerout", onOut);
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onPress, true);
    };
  }, []);

  // Placed once drawn, when its own size is known.
  useLayoutEffect(() => {
    const node = bubble.current;
    if (!shown || !node) return;
    const place = placeTooltip(
      shown.anchor.getBoundingClientRect(),
      { width: node.offsetWidth, height: node.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    );
    node.style.left = `${place.left}px`;
    node.style.top = `${place.top}px`;
    node.style.visibility = "visible";
  }, [shown]);

  if (!shown) return null;
  return (
    <div
      ref={bubble}
      role="tooltip"
      style={{ left: 0, top: 0, visibility: "hidden" }}
      class={`pointer-events-none fixed z-[10000] max-w-[240px] rounded-md px-2 py-1 text-[11px] leading-snug font-medium break-words shadow-md select-none ${
        isDark ? "border border-gray-600 bg-gray-700 text-gray-100" : "bg-gray-800 text-white"
      }`}
    >
      {shown.text}
    </div>
  );
}
