// Result requests of legacy decks: the source of a RESU block, its items and
// the id selectors they carry.  Shared by the deck interpreter and the text
// tables that render them.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace vlx_output::ir {

enum class ResuSource { Charg, Comb, Env, Surch, Etat, Phasage };

struct Selector {
  enum class Kind { All, Ids, Ranges };
  Kind kind = Kind::All;
  std::vector<int64_t> ids;                          // Ids
  std::vector<std::pair<int64_t, int64_t>> ranges;   // Ranges: inclusive, either direction

  // The selected ids among `known` (one kind's ids in reference order): All
  // copies them; Ids keeps the listed order; each range gives its known ids
  // in ascending order.  Unknown ids are dropped, each id is output once.
  std::vector<int64_t> resolve(const std::vector<int64_t>& known) const;
};

struct ResuItem {
  enum class Kind { Noeud, Appui, Barre, Cable, Mode, Spectre, Historique, Flambement };
  Kind kind = Kind::Noeud;
  Selector selector;
  bool loc = false;  // Appui
  // Barre, in this order: effort, depla, contr, contrg, press.
  bool effort = false, depla = false, contr = false, contrg = false, press = false;
};

struct ResuBlock {
  ResuSource source = ResuSource::Charg;
  int64_t number = 0;
  std::vector<ResuItem> items;
};

}  // namespace vlx_output::ir
