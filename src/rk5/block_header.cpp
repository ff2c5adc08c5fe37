/*
 * Reads a block's opening line through the builder's value reader; the quoted text counts only
 * directly after the id expression.
 */
#include "rk5/block_header.hpp"

namespace vlx_rk5 {

BuildResult<BlockHeader> read_block_header(const Builder& b, const Toks& args, bool named) {
  VLX_TRY(n, b.take_expr(args, 0));
  BlockHeader h;
  h.id = to_i64_rounded(n.first);
  if (named && n.second < args.size() && args.kind(n.second) == Tok::QuotedString)
    h.name = std::string(args.text(n.second));
  return h;
}

}  // namespace vlx_rk5
