// The segmental bench deck shared by the phasing benchmarks: a grillage of
// girders and cross-beams on line supports every ten cross lines, with the bars
// and supports cast with each span, and the command-line options both programs
// read.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vlx_model::Id;
namespace ph = vlx_analysis::phasing;

// Each program that includes this header gets its own copy, and the attribute keeps one that never
// calls it free of an unused-function warning.
[[maybe_unused]] double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Options {
  int girders = 10;
  // Must be at least 11, so that there is one span to index; intervals beyond a multiple of ten
  // join the last span.
  int lines = 341;   // 34 spans of 10 cross-line intervals
  int per_span = 12; // charg + etat pairs after each span's activation
  bool json = false;
};

// The three lists are indexed by span and have equal length. span_supports holds node ids, and
// span_girder_bars repeats the lengthwise bars of span_bars without the cross-beams.
struct Deck {
  vlx_model::Model model;
  std::vector<std::vector<Id>> span_bars;   // bars cast with each span
  std::vector<std::vector<Id>> span_supports;
  std::vector<std::vector<Id>> span_girder_bars;
};

Deck deck(const Options& o) {
  Deck d;
  vlx_model::Model& m = d.model;
  m.option = vlx_model::AnalysisOption::Grill;
  vlx_model::Material concrete;
  concrete.id = 1;
  concrete.e = 35.0e9;
  concrete.rho = 2500.0;
  m.materials.push_back(concrete);
  vlx_model::Props girder, cross;
  girder.sx = 0.9, girder.ix = 0.05, girder.iy = 0.35, girder.iz = 0.02;
  cross.sx = 0.4, cross.ix = 0.01, cross.iy = 0.08, cross.iz = 0.01;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{girder}});
  m.sections.push_back({2, std::nullopt, vlx_model::SectionConstant{cross}});
  auto node = [&](int i, int j) { return static_cast<Id>(i) * o.girders + j + 1; };
  // The 0.2 * j shift skews the cross lines: with 10 girders the last one sits 1.8 m further along
  // than the first.
  for (int i = 0; i < o.lines; ++i)
    for (int j = 0; j < o.girders; ++j) m.nodes.push_back({node(i, j), {i * 2.5 + 0.2 * j, j * 3.0, 0.0}});
  const int spans = (o.lines - 1) / 10;
  d.span_bars.resize(spans);
  d.span_supports.resize(spans);
  d.span_girder_bars.resize(spans);
  auto add_bar = [&](Id a, Id b, Id section) {
    vlx_model::Bar bar;
    bar.id = static_cast<Id>(m.bars.size()) + 1;
    bar.n1 = a;
    bar.n2 = b;
    bar.section = section;
    bar.material = 1;
    m.bars.push_back(bar);
    return bar.id;
  };
  for (int i = 0; i < o.lines; ++i) {
    const int span = std::min(i / 10, spans - 1);
    for (int j = 0; j < o.girders; ++j) {
      if (i + 1 < o.lines) {
        const Id b = add_bar(node(i, j), node(i + 1, j), 1);
        d.span_bars[span].push_back(b);
        d.span_girder_bars[span].push_back(b);
      }
      if (j + 1 < o.girders) d.span_bars[i == 0 ? 0 : std::min((i - 1) / 10, spans - 1)].push_back(
          add_bar(node(i, j), node(i, j + 1), 2));
    }
  }
  for (int i = 0; i < o.lines; i += 10)
    for (int j = 0; j < o.girders; ++j) {
      vlx_model::Support s;
      s.node = node(i, j);
      s.blocked[2] = true;
      // Only the first node also has directions 3 and 4 held; every other support blocks direction
      // 2 alone.
      if (i == 0 && j == 0) s.blocked[3] = s.blocked[4] = true;
      s.kind = vlx_model::SupportRigid{};
      m.supports.push_back(s);
      d.span_supports[i == 0 ? 0 : std::min(i / 10 - 1, spans - 1)].push_back(s.node);
    }
  return d;
}

}  // namespace
