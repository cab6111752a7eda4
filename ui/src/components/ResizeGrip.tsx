const DOTS: ReadonlyArray<readonly [number, number]> = [
  [10, 10],
  [6, 10],
  [10, 6],
  [2, 10],
  [6, 6],
  [10, 2],
];

/**
 * A hint that the window edges can be dragged. It takes its place in the
 * layout like any element (the caller puts it in a corner with room of its
 * own), so it never lies over a button.
 */
export function ResizeGrip() {
  return (
    <svg
      aria-hidden="true"
      data-resize-grip=""
      width="12"
      height="12"
      viewBox="0 0 12 12"
      class="pointer-events-none block shrink-0 opacity-20 select-none"
    >
      {DOTS.map(([cx, cy]) => (
        <circle key={`${cx}-${cy}`} cx={cx} cy={cy} r="1" fill="currentColor" />
      ))}
    </svg>
  );
}
