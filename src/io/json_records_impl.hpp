// Template bodies of json_records.hpp.
#pragma once
#include <vector>

#include "text/format.hpp"

namespace vlx_io {

// The length a short array form is told it needs: every field but those
// added later.
inline size_t json_array_needs(std::span<const JsonField> fields) {
  // Only the run of added_later fields at the end is dropped: for a, b, c with c added later the
  // answer is 2.
  size_t n = fields.size();
  while (n > 0 && fields[n - 1].added_later) --n;
  return n;
}

template <class F>
JsonStatus read_json_record(JsonReader& r, std::string_view name, std::span<const JsonField> fields, F&& read_field) {
  auto kind = r.peek();
  if (!kind) return vlx_base::Err{std::move(kind).error()};
  if (*kind == JsonReader::Kind::Object) {
    if (auto s = r.begin_object(); !s) return s;
    // One flag per known field, used first to refuse repeats and after the closing brace to find
    // what is absent.
    std::vector<bool> seen(fields.size(), false);
    for (;;) {
      auto key = r.next_key();
      if (!key) return vlx_base::Err{std::move(key).error()};
      if (!*key) break;
      size_t k = 0;
      while (k < fields.size() && fields[k].key != **key) ++k;
      // The search ran off the end, so the key is unknown. Its value must still be consumed to
      // reach the next key, and since nothing is marked, an unknown key may repeat.
      if (k == fields.size()) {
        if (auto s = r.skip_value(); !s) return s;
        continue;
      }
      // Checked before read_field, so a repeat never overwrites the value read first.
      if (seen[k]) return vlx_base::Err{r.error_at_key(vlx_text::format("duplicate field `{}`", fields[k].key))};
      seen[k] = true;
      if (auto s = read_field(k); !s) return s;
    }
    // Optional fields that did not appear pass silently: read_field is not called for them, so
    // whatever the caller held before stands.
    for (size_t k = 0; k < fields.size(); ++k)
      if (fields[k].required && !seen[k])
        return vlx_base::Err{r.error(vlx_text::format("missing field `{}`", fields[k].key))};
    return vlx_base::Unit{};
  }
  if (*kind == JsonReader::Kind::Array) {
    if (auto s = r.begin_array(); !s) return s;
    for (size_t k = 0; k < fields.size(); ++k) {
      auto more = r.next_item();
      if (!more) return vlx_base::Err{std::move(more).error()};
      if (!*more) {
        // The reported length is the index of the first field that cannot be absent, not the
        // number of items found. With a needed, b allowed to end and c needed, [1] stops at k = 1,
        // j moves past b and the text says 2. If j reaches the end, every remaining field may be
        // absent and the short array is accepted.
        size_t j = k;
        while (j < fields.size() && fields[j].array_may_end) ++j;
        if (j == fields.size()) return vlx_base::Unit{};
        return vlx_base::Err{r.error(vlx_text::format("invalid length {}, expected struct {} with {} elements", j,
                                                      name, json_array_needs(fields)))};
      }
      if (auto s = read_field(k); !s) return s;
    }
    auto found = json_items_left(r, fields.size());
    if (!found) return vlx_base::Err{std::move(found).error()};
    // A long array is told the full field count, later additions included, unlike a short one.
    if (*found != fields.size())
      return vlx_base::Err{r.error(
          vlx_text::format("invalid length {}, expected struct {} with {} elements", *found, name, fields.size()))};
    return vlx_base::Unit{};
  }
  return vlx_base::Err{json_invalid_type(r, vlx_text::format("struct {}", name))};
}

// There is no length limit, and an empty list succeeds without a call. Each read_item call has to
// consume its one value before the loop asks for the next item.
template <class F>
JsonStatus read_json_list(JsonReader& r, F&& read_item) {
  auto kind = r.peek();
  if (!kind) return vlx_base::Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::Array) return vlx_base::Err{json_invalid_type(r, "a sequence")};
  if (auto s = r.begin_array(); !s) return s;
  for (;;) {
    auto more = r.next_item();
    if (!more) return vlx_base::Err{std::move(more).error()};
    if (!*more) return vlx_base::Unit{};
    if (auto s = read_item(); !s) return s;
  }
}

template <size_t N, class F>
JsonStatus read_json_fixed(JsonReader& r, F&& read_item) {
  auto kind = r.peek();
  if (!kind) return vlx_base::Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::Array)
    return vlx_base::Err{json_invalid_type(r, vlx_text::format("an array of length {}", N))};
  if (auto s = r.begin_array(); !s) return s;
  for (size_t k = 0; k < N; ++k) {
    auto more = r.next_item();
    if (!more) return vlx_base::Err{std::move(more).error()};
    if (!*more) return vlx_base::Err{r.error(vlx_text::format("invalid length {}, expected an array of length {}", k, N))};
    if (auto s = read_item(k); !s) return s;
  }
  // By now read_item has run N times, so an overlong list fails only after its first N items were
  // handed over; for N = 6 and 8 items the count is 8.
  auto found = json_items_left(r, N);
  if (!found) return vlx_base::Err{std::move(found).error()};
  if (*found != N)
    return vlx_base::Err{r.error(vlx_text::format("invalid length {}, expected an array of length {}", *found, N))};
  return vlx_base::Unit{};
}

}  // namespace vlx_io
