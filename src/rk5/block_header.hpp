// The open line of a converter block: its id and, for the blocks that carry
// one, the quoted name after it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "rk5/builder.hpp"

namespace vlx_rk5 {

struct BlockHeader {
  int64_t id = 0;
  std::optional<std::string> name;
};

// The id is the first expression, rounded; the name is read only when
// `named` and a quoted text follows it.
BuildResult<BlockHeader> read_block_header(const Builder& b, const Toks& args, bool named = true);

// Opens a named block: `slot` becomes a fresh record holding the header's id
// and name.
template <class Record>
BuildStatus open_named_block(const Builder& b, const Toks& args, std::optional<Record>& slot) {
  VLX_TRY(h, read_block_header(b, args));
  Record r;
  r.id = h.id;
  r.name = std::move(h.name);
  slot = std::move(r);
  return vlx_base::Unit{};
}

}  // namespace vlx_rk5
