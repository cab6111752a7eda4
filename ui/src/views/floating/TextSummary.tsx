import { countOf } from "../../lib/counting";
import { containsLink, countText, previewLine } from "./summary";

export interface TextSummaryProps {
  text: string;
  isDark: boolean;
}

/** The captured text at a glance: its start, a links badge and three counts. */
export function TextSummary({ text, isDark }: TextSummaryProps) {
  const { words, chars, lines } = countText(text);
  return (
    <div class={`shrink-0 border-b px-3 py-2 ${isDark ? "border-gray-700" : "border-gray-100"}`}>
      <div class="flex items-center gap-2">
        <p
          title={text}
          class={`min-w-0 flex-1 truncate text-xs ${isDark ? "text-gray-200" : "text-gray-700"}`}
        >
          {previewLine(text)}
        </p>
        {containsLink(text) && (
          <span
            class={`shrink-0 rounded-full px-1.5 py-0.5 text-[10px] font-medium ${
              isDark ? "bg-sky-900/40 text-sky-300" : "bg-sky-50 text-sky-700"
            }`}
          >
            🔗 Links detected
          </span>
        )}
      </div>
      <p class={`mt-1 flex gap-3 text-[10px] ${isDark ? "text-gray-400" : "text-gray-500"}`}>
        <span>📝 {countOf(words, "word")}</span>
        <span>🔤 {countOf(chars, "char")}</span>
        <span>📄 {countOf(lines, "line")}</span>
      </p>
    </div>
  );
}
