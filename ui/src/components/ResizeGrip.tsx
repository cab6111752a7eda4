const DOTS: ReadonlyArray<readonly [number, number]> = [
  [10, 10],
  [6, 10],
  [10, 6],
  [2, 10],
  [6, 6],
  [10, 2],
];

/** A hint in the bottom-right corner that the window edges can be dragged. */
export function ResizeGrip() {
  return (
    <svg
      aria-hidden="true"
      width="12"
      height="12"
      viewBox="0 0 12 12"
      class="pointer-events-none fixed right-2 bottom-2 z-[9999] opacity-20 select-none"
    >
      {DOTS.map(([cx, cy]) => (
        <circle key={`${cx}-${cy}`} cx={cx} cy={cy} r="1" fill="currentColor" />
      ))}
    </svg>
  );
}
