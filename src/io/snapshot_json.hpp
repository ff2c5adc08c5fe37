// The phasing snapshot as JSON text: one canonical text per snapshot (keys
// in a fixed order, two-space layout, shortest exact floats), and the strict
// reader that gives back exactly the snapshot the writer was handed.
//
// The writer refuses non-finite numbers and support overrides other than
// axis-aligned rigid supports (kind Model).  Its last member, "digest", is the
// XXH64 of the text without that member (the body), so that a text edited or
// damaged after it was written is told from one a run wrote.  The reader reads the text whole first (kind Json,
// "<message> at line L column C"), then checks the schema version, the
// ascending orders of the keyed lists, the enumeration words, the presence of
// the three origin ledgers, and a digest that is there against the body of
// what it read (kind Model); a text without one (an older build's) is read
// without.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/phasing/phasing_snapshot.hpp"
#include "base/result.hpp"
#include "io/io_error.hpp"
#include "io/provenance.hpp"

namespace vlx_io {

inline constexpr uint32_t kSnapshotSchemaVersion = 2;

// Every number the text would carry is finite.
vlx_base::Status<IoError> check_snapshot_finite(const vlx_analysis::phasing::PhasingSnapshot& snapshot);

vlx_base::Result<std::string, IoError> snapshot_to_json(const vlx_analysis::phasing::PhasingSnapshot& snapshot,
                                                        Provenance provenance);
// The canonical text without its digest, and the digest of such a text.
vlx_base::Result<std::string, IoError> snapshot_body_json(const vlx_analysis::phasing::PhasingSnapshot& snapshot,
                                                          Provenance provenance);
uint64_t snapshot_digest(std::string_view body);

struct SnapshotRead {
  vlx_analysis::phasing::PhasingSnapshot snapshot;
  Provenance provenance;
};
vlx_base::Result<SnapshotRead, IoError> snapshot_from_json(std::string_view text);

}  // namespace vlx_io
