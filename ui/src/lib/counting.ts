/** A count with its noun in the right number: "1 line", "0 lines", "2 lines". */
export function countOf(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}
