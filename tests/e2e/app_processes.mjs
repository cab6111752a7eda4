// Finding the application a WebDriver session started (it stays in the tray after the session).

import { existsSync, readdirSync, readFileSync, realpathSync } from "node:fs";
import { dirname, join } from "node:path";

/**
 * The executable the running application shows as /proc/PID/exe: `wordloom` becomes the
 * `wordloom-desktop` beside it when it starts the desktop (same process).
 */
export function desktopExecutable(binary) {
  const desktop = join(dirname(realpathSync(binary)), "wordloom-desktop");
  return existsSync(desktop) ? realpathSync(desktop) : realpathSync(binary);
}

/** The process ids of the application started from `binary` with this private HOME. */
export function appProcessesOfHome(binary, home) {
  const executable = desktopExecutable(binary);
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== executable) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      if (environment.includes(`HOME=${home}`)) found.push(Number(entry));
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}
