#include "TemplateWalk.h"

#include <algorithm>
#include <vector>

namespace {

// The templates of one content: the ones visited so far, and the template that content is
// (0 for the content where the walk began).
struct Level {
  int32_t next = 0;
  int32_t count = 0;
  int32_t handle = 0;
};

}  // namespace

bool WalkTemplates(TPDF& pdf, const std::function<TemplateVisit(const TemplateStep&)>& visit,
                   UnopenableTemplate unopenable) {
  std::vector<Level> levels{{0, pdf.GetTemplCount(), 0}};
  // Each level above the first is a template open for editing.
  auto closeAll = [&] {
    for (std::size_t open = levels.size() - 1; open > 0; --open) pdf.EndTemplate();
  };
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.count) {
      levels.pop_back();
      // Leaving a nested level closes the template whose templates it walked.
      if (!levels.empty()) pdf.EndTemplate();
      continue;
    }
    const int32_t index = level.next++;
    if (pdf.EditTemplate(index) == 0) {
      if (unopenable == UnopenableTemplate::kSkip) continue;
      closeAll();
      return false;
    }
    TemplateStep step;
    step.index = index;
    step.handle = pdf.GetTemplHandle();
    step.depth = levels.size() - 1;
    step.drawsItself = std::any_of(levels.begin() + 1, levels.end(),
                                   [&](const Level& open) { return open.handle == step.handle; });
    const TemplateVisit next = visit(step);
    if (next == TemplateVisit::kEnter) {
      const int32_t count = pdf.GetTemplCount();
      if (count > 0) {
        levels.push_back(Level{0, count, step.handle});
        continue;
      }
    }
    pdf.EndTemplate();
    if (next == TemplateVisit::kStop) {
      closeAll();
      return false;
    }
  }
  return true;
}
