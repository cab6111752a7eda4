import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/preact";
import { afterAll, afterEach, vi } from "vitest";

// The test files of one worker share a document (the runner does not isolate them), so every
// test leaves the page, the clock and the globals as it found them.
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// Preact runs effects after the next frame, with a 35 ms timer as the fallback. Let those timers
// fire before the test file's document is torn down; one firing afterwards finds no
// cancelAnimationFrame and fails the run.
afterAll(async () => {
  vi.useRealTimers();
  await new Promise((resolve) => setTimeout(resolve, 60));
});
