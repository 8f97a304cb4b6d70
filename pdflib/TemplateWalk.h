// Walking the templates (form XObjects) that the content open for editing draws, and the ones
// they draw, depth first: the search of the engine, the records and make-package commands all
// walk them this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "TPDF.h"

// A template met on the walk; it is open for editing while its visit runs.
struct TemplateStep {
  int32_t index = 0;         // in the template list of the content that draws it
  int32_t handle = 0;        // pdfGetTemplHandle
  std::size_t depth = 0;     // 0: drawn by the content where the walk began
  bool drawsItself = false;  // open already further up: entering it would never end
};

enum class TemplateVisit {
  kEnter,  // walk the templates it draws, then close it
  kSkip,   // close it and go on with the next one
  kStop,   // end the walk
};

// What becomes of a template the library refuses to open.
enum class UnopenableTemplate { kStop, kSkip };

// Opens each template in turn and hands it to `visit`, closing it when it and what it draws are
// done. Nesting is followed with a stack of its own, so deep nesting can't exhaust the call
// stack. False when the walk was stopped (by `visit`, or by a template that could not be
// opened); every template it opened is closed again by then. An exception from `visit` leaves
// them open.
bool WalkTemplates(TPDF& pdf, const std::function<TemplateVisit(const TemplateStep&)>& visit,
                   UnopenableTemplate unopenable = UnopenableTemplate::kStop);
