// The error of Kelvin-chain fits, compliance lookups and creep date grids.
#pragma once
#include <cstddef>
#include <string>
#include <variant>

namespace vlx_model::hereditary {

struct HereditaryError {
  // A date generator asked to run from a later start to an earlier end.
  struct SpanBackward {
    double end;
    double start;
    bool operator==(const SpanBackward&) const = default;
  };
  struct NonPositive {
    std::string name;
    double value;
    bool operator==(const NonPositive&) const = default;
  };
  // A fit grid that is empty or not strictly ascending.
  struct BadGrid {
    std::string name;
    bool operator==(const BadGrid&) const = default;
  };
  struct FitDegenerated {
    bool operator==(const FitDegenerated&) const = default;
  };
  // A NaN or infinite age, date, step or grid entry.
  struct NonFinite {
    std::string name;
    double value;
    bool operator==(const NonFinite&) const = default;
  };
  // A construction date span that would need more dates than the cap.
  struct SpanTooLong {
    double span;
    std::size_t limit;
    bool operator==(const SpanTooLong&) const = default;
  };

  // A concrete law whose parameters cannot be right; the text names one.
  struct BadLaw {
    std::string text;
    bool operator==(const BadLaw&) const = default;
  };

  // A fitted chain that misses the law's creep coefficient of a load applied
  // at `age` days by more than `share` of it.
  struct Unfollowed {
    double age;
    double share;
    bool operator==(const Unfollowed&) const = default;
  };

  std::variant<SpanBackward, NonPositive, BadGrid, FitDegenerated, NonFinite, SpanTooLong, BadLaw, Unfollowed> kind;

  std::string message() const;
  bool operator==(const HereditaryError&) const = default;
};


}  // namespace vlx_model::hereditary
