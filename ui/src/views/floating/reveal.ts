// The floating window's content fades in only after it was painted once
// invisibly, so a new show never flashes the previous content.

const READY = "floating-ready";
const INSTANT_HIDE = "floating-instant-hide";

function rootElement(): HTMLElement | null {
  return document.getElementById("root");
}

/** Makes the floating content invisible at once, without a transition. */
export function hideRootInstantly(): void {
  const root = rootElement();
  if (!root) return;
  root.classList.add(INSTANT_HIDE);
  root.classList.remove(READY);
}

/** Hides at once, then fades the content in after two animation frames. */
export function revealRoot(): void {
  hideRootInstantly();
  requestAnimationFrame(() => {
    requestAnimationFrame(() => {
      const root = rootElement();
      if (!root) return;
      root.classList.remove(INSTANT_HIDE);
      root.classList.add(READY);
    });
  });
}
