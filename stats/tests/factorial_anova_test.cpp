// The factorial analysis of variance: the documented small layouts, and layouts with unequal level
// counts against sums of squares computed independently from the definition of the effects in exact
// fractions (reference/make_anova.py).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stats/factorial_anova.h"

namespace {

// The outputs of one call, sized for the layout.
struct Anova {
  // Runs the analysis on construction, so a test only reads the members. The values and level
  // counts are shifted up by one because the call counts from 1; slot 0 is a filler.
  explicit Anova(std::vector<double> values, std::vector<int> levelCounts) {
    data.push_back(0); // 1-based
    data.insert(data.end(), values.begin(), values.end());
    levels.push_back(0);
    levels.insert(levels.end(), levelCounts.begin(), levelCounts.end());
    // Effects are indexed by a bit mask of factors, 1 for A, 2 for B, 4 for C, and the total
    // follows the last mask. Two factors give A, B, AB and the total at 1 to 4, which with the
    // unused slot 0 makes 5 entries.
    int entries = (1 << levelCounts.size()) + 1;
    // The fillers '?' and -1 differ from genuine results, so an entry the call did not write shows
    // up in the comparisons.
    labels.assign(static_cast<std::size_t>(entries) * kVekStatLabelWidth, '?');
    df.assign(static_cast<std::size_t>(entries), -1);
    ss.assign(static_cast<std::size_t>(entries), -1);
    status = vekStatFactorialAnova(data.data(), static_cast<int>(levelCounts.size()), levels.data(),
                                   reinterpret_cast<char(*)[kVekStatLabelWidth]>(labels.data()),
                                   df.data(), ss.data(), &mean, &correction);
  }
  // Reads up to the first null character, which has to come from the call because the buffer is
  // filled with '?'. Use it only for entries of a successful analysis.
  std::string label(int j) const { return &labels[static_cast<std::size_t>(j) * kVekStatLabelWidth]; }
  std::vector<double> data;
  std::vector<int> levels;
  std::vector<char> labels; // entries of kVekStatLabelWidth characters
  std::vector<int> df;
  std::vector<double> ss;
  double mean = 0;
  double correction = 0;
  int status = -1;
};

// By hand: the mean is 2, the squared deviations add up to 1 + 0 + 1 = 2, and the correction is
// the squared sum over the count, 6 * 6 / 3 = 12. With a single factor the effect and the total
// coincide.
TEST(StatFactorialAnova, OneFactor) {
  Anova a({1, 2, 3}, {3});
  ASSERT_EQ(0, a.status);
  EXPECT_DOUBLE_EQ(2, a.ss[1]);
  EXPECT_EQ("A", a.label(1));
  EXPECT_EQ(2, a.df[1]);
  EXPECT_DOUBLE_EQ(2, a.ss[2]);
  EXPECT_EQ("A", a.label(2));
  EXPECT_EQ(2, a.df[2]);
  EXPECT_DOUBLE_EQ(2, a.mean);
  EXPECT_DOUBLE_EQ(12, a.correction);
}

TEST(StatFactorialAnova, TwoFactorsLabelsAndDegreesOfFreedom) {
  Anova a({3, 1, 4, 1, 5, 9}, {2, 3});
  ASSERT_EQ(0, a.status);
  EXPECT_EQ((std::vector<std::string>{"A", "B", "AB", "AB"}),
            (std::vector<std::string>{a.label(1), a.label(2), a.label(3), a.label(4)}));
  // The main effects have levels minus one, 2 - 1 and 3 - 1; the interaction has their product, 2;
  // the total has 6 - 1 = 5.
  EXPECT_EQ((std::vector<int>{1, 2, 2, 5}), std::vector<int>(a.df.begin() + 1, a.df.end()));
  EXPECT_DOUBLE_EQ(a.ss[1] + a.ss[2] + a.ss[3], a.ss[4]);
}

TEST(StatFactorialAnova, ConstantLayoutHasNoVariation) {
  Anova a(std::vector<double>(24, 2.5), {2, 3, 4});
  ASSERT_EQ(0, a.status);
  for (int j = 1; j <= 8; ++j)
    EXPECT_EQ(0.0, a.ss[static_cast<std::size_t>(j)]) << j;
  EXPECT_EQ("ABC", a.label(8));
  // Index 6 is 4 + 2, the factors C and B. Index 8 lies past the last mask, 7, and is the total,
  // labelled with all the letters.
  EXPECT_EQ("BC", a.label(6));
  EXPECT_EQ(23, a.df[8]);
}

TEST(StatFactorialAnova, RefusesLayoutsOutsideItsRange) {
  EXPECT_EQ(-1, Anova({1}, {}).status);
  EXPECT_EQ(-1, Anova({}, {2, 0}).status);
  // Eight factors of two levels need 2^8 = 256 values and are refused, while the seven factors
  // below are accepted, so the limit lies between them.
  EXPECT_EQ(-1, Anova(std::vector<double>(256, 1), std::vector<int>(8, 2)).status);
  Anova seven(std::vector<double>(128, 1), std::vector<int>(7, 2));
  EXPECT_EQ(0, seven.status);
  EXPECT_EQ("ABCDEFG", seven.label(128));
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    parts.push_back(part);
  return parts;
}

TEST(StatFactorialAnova, AgreesWithTheExactComputationOnUnequalLevels) {
  std::ifstream in(std::string(VEK_STATS_REFERENCE) + "/anova.csv");
  ASSERT_TRUE(in) << "reference table missing";
  struct Layout {
    std::vector<int> levels;
    std::vector<double> data;
    double mean = 0, correction = 0;
    std::map<int, std::tuple<std::string, int, double>> effects;
  };
  std::map<std::string, Layout> layouts;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    auto f = split(line, ',');
    Layout& layout = layouts[f[0]];
    // The level counts are repeated on every line of a layout, so they are replaced and not
    // appended.
    layout.levels.clear();
    for (const auto& l : split(f[1], ':'))
      layout.levels.push_back(std::stoi(l));
    if (f[2] == "data") {
      for (const auto& v : split(f[3], ':'))
        layout.data.push_back(std::strtod(v.c_str(), nullptr));
    } else if (f[2] == "mean") {
      layout.mean = std::strtod(f[3].c_str(), nullptr);
      layout.correction = std::strtod(f[4].c_str(), nullptr);
    } else {
      // The third column is the effect's mask, the same index the call uses for its output arrays.
      layout.effects[std::stoi(f[2])] = {f[3], std::stoi(f[4]), std::strtod(f[5].c_str(), nullptr)};
    }
  }
  // Without this check an empty or shortened table would pass, as the loop below would have less
  // to compare.
  ASSERT_EQ(3u, layouts.size());
  for (const auto& [name, layout] : layouts) {
    SCOPED_TRACE(name);
    Anova a(layout.data, layout.levels);
    ASSERT_EQ(0, a.status);
    EXPECT_NEAR(layout.mean, a.mean, 1e-13);
    EXPECT_NEAR(layout.correction, a.correction, 1e-12 * layout.correction);
    // Slot 0 is not an effect, hence the minus 1; the table has to supply every mask and the
    // total.
    ASSERT_EQ(a.ss.size() - 1, layout.effects.size());
    for (const auto& [mask, effect] : layout.effects) {
      const auto& [label, df, ss] = effect;
      EXPECT_EQ(label, a.label(mask)) << mask;
      EXPECT_EQ(df, a.df[static_cast<std::size_t>(mask)]) << mask;
      // The tolerance is relative for sums of squares above 1 and absolute below, so an effect
      // near 0 does not demand an impossible precision.
      EXPECT_NEAR(ss, a.ss[static_cast<std::size_t>(mask)], 1e-12 * std::max(1.0, ss)) << label;
    }
  }
}

} // namespace
