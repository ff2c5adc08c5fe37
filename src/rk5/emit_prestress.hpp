// Tendon prestress inside a converted PHASAGE timeline: per cable of a TENDRE
// or TENDRE_BANC event, a plain prestress, a post-tensioned loss chain or a
// pre-tensioned bond ramp (read from the cable's PREC block), and the bench
// release of RELACHER_BANC.  The lines assume the script variable `tl`.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "rk5/deck.hpp"
#include "rk5/emit_index.hpp"

namespace vlx_rk5 {

// The force of each tendon of a cable of PREC `p`: its TENSION, a stress of
// the steel, times its SECTION, the steel area; absent when the block gives
// no TENSION or no SECTION.
std::optional<double> tendon_force(const PrecDef& p);
// A PREC whose TENSION gives its tendons no force, for want of a SECTION:
// the script writes them with force 0 and tensions none of them.
bool stress_without_area(const PrecDef& p);
// The NOTE on the tendons of CABLE `cable` of such a PREC.
std::string stress_without_area_note(const PrecDef& p, int64_t cable);

// First record of each id of the deck, for the prestress lines.
class PrestressLookup {
 public:
  explicit PrestressLookup(const Deck& deck);

  // Appends the prestress lines of `cables` (a TENDRE event; `bench` for
  // TENDRE_BANC).
  void tension(std::string& script, std::span<const int64_t> cables, bool bench) const;
  // Appends the bench release of `cables` (a RELACHER_BANC event).
  void release(std::string& script, std::span<const int64_t> cables) const;

 private:
  const PrecDef* prec_of(const CableDef& c) const;
  bool pretensioned(const PrecDef& p) const;
  void tension_one(std::string& s, int64_t id, bool bench) const;

  std::unordered_map<int64_t, const CableDef*> cables_;
  std::unordered_map<int64_t, const PrecDef*> precs_;
  std::unordered_map<int64_t, const vlx_model::Bar*> bars_;
  std::unordered_map<int64_t, const vlx_model::Node*> nodes_;
  vlx_model::AnalysisOption option_;
  BuiltIds built_;
};

}  // namespace vlx_rk5
