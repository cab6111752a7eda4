// extract_links throughput on realistic text with links (1 MB and 10 MB), and on the shapes that
// make a naive search of the lazy label patterns slow (long runs of words, dense references).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "links.h"

namespace {

// Linear congruential generator: equal seeds give equal sequences, so a benchmark's input is the
// same on every run and figures can be compared.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Returns a value from 0 to bound - 1; `bound` must not be zero, since it is the divisor.
  std::uint32_t next(std::uint32_t bound) {
    // Unsigned arithmetic wraps modulo 2^64, which the recurrence relies on.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 31 bits, because the low bits of such a generator repeat after short cycles.
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_;
};

// Paragraphs of prose; about one sentence in six carries a reference in one of the two forms.
std::string realistic_text(std::size_t bytes) {
  // The accented and Japanese words put multi-byte UTF-8 sequences into the text, so the search
  // isn't measured on ASCII alone.
  static const char* const kWords[] = {
      "the",      "report",   "shows",    "that",   "our",   "team",    "improved", "delivery",
      "across",   "every",    "region",   "while",  "costs", "stayed",  "flat",     "and",
      "customer", "feedback", "remained", "strong", "naïve", "café",    "résumé",   "Zürich",
      "東京",     "données",  "we",       "plan",   "to",    "expand",  "support",  "hours",
      "next",     "quarter",  "because",  "demand", "grew",  "quickly", "in",       "March"};
  constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
  Random random(42);
  std::string text;
  // The size is tested only before a sentence, so the text runs past `bytes`; the margin usually
  // spares a reallocation for that last sentence.
  text.reserve(bytes + 256);
  std::size_t sentence = 0;
  while (text.size() < bytes) {
    const std::uint32_t length = 8 + random.next(14);
    for (std::uint32_t w = 0; w < length; ++w) {
      std::string word = kWords[random.next(kWordCount)];
      // Capitalises ASCII letters only: "the" becomes "The", while the lead byte of "東京" lies
      // outside a to z and stays intact, keeping the UTF-8 valid.
      if (w == 0) word[0] = static_cast<char>(word[0] >= 'a' && word[0] <= 'z' ? word[0] - 32 : word[0]);
      text += word;
      text += (w + 1 < length) ? (random.next(12) == 0 ? ", " : " ") : ". ";
    }
    // Sentences 6, 12, 18 and so on get a reference, and the sentence number in it makes each
    // address distinct.
    if (++sentence % 6 == 0) {
      const std::string n = std::to_string(sentence);
      switch (random.next(3)) {
        case 0:
          text += "See the guide: docs.example.com/guide/" + n + ". ";
          break;
        case 1:
          text += "Contact our support team (help.example.net/t/" + n + ") for details. ";
          break;
        default:
          text += "\"Release notes " + n + "\": www.example.org/notes?id=" + n + " ";
          break;
      }
    }
    if (sentence % 5 == 0) text += "\n\n";
  }
  return text;
}

void BM_ExtractLinksRealistic(benchmark::State& state) {
  // Built before the timed loop, so generating the text doesn't count.
  const std::string text = realistic_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto out = wordloom::extract_links(text);
    benchmark::DoNotOptimize(out);
  }
  // Uses the real text size, not the argument, because the generator overshoots it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractLinksRealistic)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// One run of words without punctuation, closed by a parenthesised address: every letter could
// start the label.
void BM_ExtractLinksOneLongRun(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "lorem ipsum dolor sit amet ";
  // The only address comes last, after the whole run. For the 1 MB argument, 38837 copies of the
  // 27-byte phrase give 1048599 bytes, and this ending adds 25.
  text += "the end (end.example.com)";
  for (auto _ : state) {
    auto out = wordloom::extract_links(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractLinksOneLongRun)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Nothing but distinct references, one per line.
void BM_ExtractLinksDense(benchmark::State& state) {
  std::string text;
  for (std::size_t i = 0; text.size() < static_cast<std::size_t>(state.range(0)); ++i) {
    // With i = 7 the line is "Item 7: a7.example.com/p", so neither label nor host repeats.
    text += "Item " + std::to_string(i) + ": a" + std::to_string(i) + ".example.com/p\n";
  }
  for (auto _ : state) {
    auto out = wordloom::extract_links(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractLinksDense)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The search for references alone (no replacement), on the same three shapes.
void BM_FindReferences(benchmark::State& state) {
  std::string text;
  const std::size_t size = 1 << 20;
  // Here the argument picks the shape, not the size: 0 is prose, 1 the long run, anything else the
  // dense lines.
  switch (state.range(0)) {
    case 0: text = realistic_text(size); break;
    case 1:
      while (text.size() < size) text += "lorem ipsum dolor sit amet ";
      text += "the end (end.example.com)";
      break;
    default:
      for (std::size_t i = 0; text.size() < size; ++i) {
        text += "Item " + std::to_string(i) + ": a" + std::to_string(i) + ".example.com/p\n";
      }
  }
  for (auto _ : state) {
    auto found = wordloom::find_link_references(text);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// DenseRange includes both ends, so shapes 0, 1 and 2 each run once.
BENCHMARK(BM_FindReferences)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
