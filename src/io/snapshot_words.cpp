// Word tables of the snapshot text.
#include "io/snapshot_words.hpp"

#include "base/panic.hpp"

namespace vlx_io {

namespace ph = vlx_analysis::phasing;
namespace ps = vlx_model::prestress;

namespace {

// Position of w in the table, or nothing.
template <size_t N>
std::optional<size_t> find_word(const std::string_view (&table)[N], std::string_view w) {
  // The scan returns the first match, so a word repeated within one table would always read back
  // as its earlier position.
  for (size_t i = 0; i < N; ++i)
    if (table[i] == w) return i;
  return std::nullopt;
}

// Except in kRelax, a word's index is the numeric value of its enumerator. Reordering entries
// therefore changes the meaning of both writing and reading.
constexpr std::string_view kEnds[] = {"origin", "extremity"};
constexpr std::string_view kRelax[] = {"class1_ordinary", "class2_low_relaxation", "class3_bars"};
constexpr std::string_view kBench[] = {"on_bench", "transferred"};
constexpr std::string_view kLaws[] = {"lineaire", "parabol", "bilineaire"};
constexpr std::string_view kModes[] = {"rel", "abs"};
constexpr std::string_view kRules[] = {"rigid_lever", "qvd_compat_plain_copy"};

// The index is cast straight to E, so enumerators must count from 0 without gaps, in table order.
template <class E, size_t N>
std::optional<E> enum_of(const std::string_view (&table)[N], std::string_view w) {
  auto i = find_word(table, w);
  if (!i) return std::nullopt;
  return static_cast<E>(*i);
}

}  // namespace

// The value indexes the table unchecked, so e must be 0 or 1.
std::string_view bar_end_word(ph::BarEnd e) { return kEnds[static_cast<size_t>(e)]; }
std::optional<ph::BarEnd> bar_end_of_word(std::string_view w) { return enum_of<ph::BarEnd>(kEnds, w); }

std::string_view relaxation_word(uint8_t cls) {
  // This must precede the subtraction: class 0 would give index -1.
  if (cls < 1 || cls > 3) vlx_base::panic("relaxation class outside 1..3");
  return kRelax[cls - 1];
}
std::optional<uint8_t> relaxation_of_word(std::string_view w) {
  auto i = find_word(kRelax, w);
  if (!i) return std::nullopt;
  // Undoes the writer's shift: "class3_bars" is found at index 2 and returns 3.
  return static_cast<uint8_t>(*i + 1);
}

// The view points into a string literal, so it stays valid for the whole run.
std::string_view bench_state_word(ps::BenchState s) { return kBench[static_cast<size_t>(s)]; }
std::optional<ps::BenchState> bench_state_of_word(std::string_view w) { return enum_of<ps::BenchState>(kBench, w); }

std::string_view bond_law_word(ps::BondLaw::Kind k) { return kLaws[static_cast<size_t>(k)]; }
std::optional<ps::BondLaw::Kind> bond_law_of_word(std::string_view w) { return enum_of<ps::BondLaw::Kind>(kLaws, w); }

std::string_view placement_mode_word(ph::PlacementMode m) { return kModes[static_cast<size_t>(m)]; }
std::optional<ph::PlacementMode> placement_mode_of_word(std::string_view w) {
  return enum_of<ph::PlacementMode>(kModes, w);
}

std::string_view repercussion_rule_word(ph::RepercussionRule r) { return kRules[static_cast<size_t>(r)]; }
std::optional<ph::RepercussionRule> repercussion_rule_of_word(std::string_view w) {
  // Only whole words match: "qvd_compat", a mere prefix of the second entry, gives nothing.
  return enum_of<ph::RepercussionRule>(kRules, w);
}

}  // namespace vlx_io
