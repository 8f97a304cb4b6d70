// The template walk against the fake library: depth first, each template closed when it and what
// it draws are done, a template that draws itself told apart, and a stopped walk closing what it
// opened.
#include "TemplateWalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_control.h"

namespace {

using fakepdf::FakeControl;

// Records one visitor call: the template's position among its parent's uses, its handle, its
// nesting depth and whether it draws itself. The defaulted == lets whole sequences be compared.
struct Seen {
  int32_t index;
  int32_t handle;
  std::size_t depth;
  bool drawsItself;
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a Seen in failure messages.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.index << ", " << s.handle << ", depth " << s.depth
      << (s.drawsItself ? ", draws itself}" : "}");
}

class TemplateWalkTest : public ::testing::Test {
 protected:
  // Each test starts from a reset fake library with page 1 open for editing, and requires a
  // nonzero result from EditPage.
  void SetUp() override {
    fake.reset();
    pdf = std::make_unique<TPDF>(FAKEPDF_PATH);
    ASSERT_NE(pdf->EditPage(1), 0);
  }

  // Registers the templates drawn by content; -1 is the page, matching open_content() reporting -1
  // once only the page is open.
  void Uses(int32_t content, std::vector<int32_t> templates) {
    for (int32_t handle : templates) ASSERT_TRUE(fake.add_template_use(content, handle));
  }

  // Walks with `decide` and records every step; the page must be on top again afterwards.
  bool Walk(const std::function<TemplateVisit(const TemplateStep&)>& decide,
            UnopenableTemplate unopenable = UnopenableTemplate::kStop) {
    const bool walked = WalkTemplates(
        *pdf,
        [&](const TemplateStep& step) {
          EXPECT_EQ(fake.open_content(), step.handle) << "the template is open while visited";
          seen.push_back(Seen{step.index, step.handle, step.depth, step.drawsItself});
          return decide(step);
        },
        unopenable);
    // After the walk only the page may stay open, whether the walk finished, stopped or met an
    // unopenable template.
    EXPECT_EQ(fake.open_depth(), 1) << "every template the walk opened is closed";
    EXPECT_EQ(fake.open_content(), -1);
    return walked;
  }

  // Enters every template but skips one that draws itself.
  static TemplateVisit EnterAll(const TemplateStep& step) {
    return step.drawsItself ? TemplateVisit::kSkip : TemplateVisit::kEnter;
  }

  FakeControl fake;
  std::unique_ptr<TPDF> pdf;
  std::vector<Seen> seen;
};

TEST_F(TemplateWalkTest, WalksDepthFirstAndSkipsWhatItIsTold) {
  Uses(-1, {7, 9});
  Uses(7, {8, 10});
  Uses(8, {11});
  EXPECT_TRUE(Walk(EnterAll));
  // The order is depth first: 7's uses 8 and 11 come before its second use 10, and then comes the
  // page's second use 9. The index is the position within the drawing content's uses.
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 7, 0, false},
                                     {0, 8, 1, false},
                                     {0, 11, 2, false},
                                     {1, 10, 1, false},
                                     {1, 9, 0, false}}));

  seen.clear();
  EXPECT_TRUE(Walk([](const TemplateStep& step) {
    return step.handle == 7 ? TemplateVisit::kSkip : TemplateVisit::kEnter;
  }));
  // Skipping 7 also hides 8, 11 and 10, which only 7 draws.
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 7, 0, false}, {1, 9, 0, false}}));
}

TEST_F(TemplateWalkTest, TemplateThatDrawsItselfIsToldApart) {
  Uses(-1, {7});
  Uses(7, {8});
  Uses(8, {7, 8});
  EXPECT_TRUE(Walk(EnterAll));
  // 8 draws 7, which encloses it, and also draws itself, so both are reported at depth 2 as
  // drawing themselves.
  EXPECT_EQ(seen, (std::vector<Seen>{
                      {0, 7, 0, false}, {0, 8, 1, false}, {0, 7, 2, true}, {1, 8, 2, true}}));
}

TEST_F(TemplateWalkTest, StoppedWalkClosesWhatItOpened) {
  Uses(-1, {7, 9});
  Uses(7, {8});
  EXPECT_FALSE(Walk([](const TemplateStep& step) {
    return step.handle == 8 ? TemplateVisit::kStop : TemplateVisit::kEnter;
  }));
  // Stopping at 8 makes the walk return false and leaves 9 unvisited.
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 7, 0, false}, {0, 8, 1, false}}));
}

TEST_F(TemplateWalkTest, TemplateThatCannotBeOpenedStopsOrIsPassedOver) {
  Uses(-1, {7, 9});
  Uses(7, {8});
  fake.fail_after("pdfEditTemplate", 1);  // 7 opens, 8 and 9 don't
  EXPECT_FALSE(Walk(EnterAll));
  // Only templates that opened are visited. With kStop the walk ends at 8 and returns false; with
  // kSkip, 8 and 9 are passed over and the walk still succeeds.
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 7, 0, false}}));

  seen.clear();
  fake.fail_after("pdfEditTemplate", 1);
  EXPECT_TRUE(Walk(EnterAll, UnopenableTemplate::kSkip));
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 7, 0, false}}));
}

}  // namespace
