// The open line of a converter block: its id and, for the blocks that carry
// one, the quoted name after it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rk5/builder.hpp"

namespace vlx_rk5 {

struct BlockHeader {
  int64_t id = 0;
  std::optional<std::string> name;
};

// The id is the first expression, rounded; the name is read only when
// `named` and a quoted text follows it.
BuildResult<BlockHeader> read_block_header(const Builder& b, const Toks& args, bool named = true);

}  // namespace vlx_rk5
