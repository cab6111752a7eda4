#pragma once
// What must hold for every answer of extract_links, whatever the text: the references lie in the
// text in order, and taking the inserted link markup out of either answer gives the text back.
// Shared by the unit tests and the fuzz target.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "links.h"
#include "unicode_text.h"

namespace wordloom::testing {

// The text with each reference replaced by its label alone.
inline std::string with_labels_only(std::string_view text, const std::vector<LinkReference>& references) {
  std::string out;
  std::size_t at = 0;
  for (const LinkReference& r : references) {
    out.append(text.substr(at, r.begin - at)).append(r.label);
    at = r.end;
  }
  return out.append(text.substr(at));
}

// Lines trimmed, blank ones dropped, joined by line feeds: what an HTML body keeps of a text.
inline std::string visible_lines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim_white_space(text.substr(start, end - start));
    if (!line.empty()) out.append(out.empty() ? "" : "\n").append(line);
    start = end + 1;
  }
  return out;
}

inline std::string unescape_html(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (html.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += html[i++];
  }
  return out;
}

// What is wrong with `out` as the answer for `text` (valid UTF-8) with these references, or
// nothing when all holds.
inline std::optional<std::string> link_invariant_violation(std::string_view text,
                                                           const std::vector<LinkReference>& references,
                                                           const LinkExtraction& out) {
  if (references.empty()) {
    if (!out.error || !out.result.empty() || !out.html.empty()) return "no reference, but no error answer";
    return std::nullopt;
  }
  if (out.error) return "references found, but an error answer";

  std::size_t previous_end = 0;
  for (const LinkReference& r : references) {
    if (r.begin < previous_end || !(r.begin < r.pivot && r.pivot < r.end && r.end <= text.size()))
      return "reference out of order or outside the text";
    if (text[r.pivot] != ':' && text[r.pivot] != '(') return "pivot is neither ':' nor '('";
    previous_end = r.end;
    const std::string_view piece = text.substr(r.begin, r.end - r.begin);
    const auto holds = [](std::string_view whole, std::string_view part) {
      return whole.find(part) != std::string_view::npos;
    };
    if (r.label.empty() || holds(r.label, "\n") || !holds(piece.substr(0, r.pivot - r.begin), r.label))
      return "label '" + r.label + "' is not one line of its piece before the pivot";
    const bool has_scheme = r.url.starts_with("http://") || r.url.starts_with("https://");
    if (!has_scheme || !(holds(piece, r.url) || (r.url.starts_with("https://") && holds(piece, r.url.substr(8)))))
      return "address '" + r.url + "' is not taken from its piece";
  }

  // The plain answer: each "label (address)" put back as the piece it came from gives the text.
  std::string restored;
  std::size_t in_text = 0, in_result = 0;
  for (const LinkReference& r : references) {
    const std::size_t outside = r.begin - in_text;
    if (out.result.compare(in_result, outside, text, in_text, outside) != 0)
      return "plain answer changes the text before a reference at byte " + std::to_string(r.begin);
    const std::string inserted = r.label + " (" + r.url + ")";
    if (out.result.compare(in_result + outside, inserted.size(), inserted) != 0)
      return "plain answer does not hold '" + inserted + "' where the reference was";
    restored.append(text.substr(in_text, outside)).append(text.substr(r.begin, r.end - r.begin));
    in_result += outside + inserted.size();
    in_text = r.end;
  }
  if (out.result.compare(in_result, std::string::npos, text, in_text) != 0)
    return "plain answer changes the text after the last reference";
  restored.append(text.substr(in_text));
  if (restored != text) return "the plain answer does not give the text back";

  // The HTML answer: without its anchors' tags and line breaks, and unescaped, it reads as the
  // text with each reference replaced by its label (as an HTML body shows lines).
  constexpr std::string_view kHead = "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\n";
  constexpr std::string_view kTail = "\n</body>\n</html>";
  if (!out.html.starts_with(kHead) || !out.html.ends_with(kTail)) return "HTML answer is not the document";
  const std::string_view body =
      std::string_view(out.html).substr(kHead.size(), out.html.size() - kHead.size() - kTail.size());
  std::string stripped;
  std::size_t at = 0;
  for (const LinkReference& r : references) {
    const std::string open = "<a href=\"" + escape_html(r.url) + "\">";
    const std::size_t tag = body.find(open, at);
    const std::size_t close = tag == std::string_view::npos ? tag : body.find("</a>", tag);
    if (close == std::string_view::npos) return "HTML answer lacks the anchor to " + r.url;
    stripped.append(body.substr(at, tag - at)).append(body.substr(tag + open.size(), close - tag - open.size()));
    at = close + 4;
  }
  stripped.append(body.substr(at));
  if (stripped.find("<a href=") != std::string::npos) return "HTML answer holds an anchor too many";
  std::string lines;
  for (std::size_t i = 0; i < stripped.size();) {
    if (stripped.compare(i, 5, "<br>\n") == 0) {
      lines += '\n';
      i += 5;
    } else {
      lines += stripped[i++];
    }
  }
  if (unescape_html(lines) != visible_lines(with_labels_only(text, references)))
    return "HTML answer without its markup does not read as the text";
  return std::nullopt;
}

}  // namespace wordloom::testing
