// Everything kept for a document goes with it: a new document starts with state of its own,
// and what must happen before writing runs, in order, every time the document is written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "document/document.h"
#include "document/open_document.h"
#include "textout_support.h"

namespace {

using namespace pdfcore;
using textout_test::RecordingSink;

struct Counter {
  int value = 0;
};

TEST(OpenDocumentTest, StateIsMadeOnceAndHooksRunInOrderAtEveryWrite) {
  RecordingSink sink;
  auto pdf = QPDF::create();
  pdf->emptyPDF();
  OpenDocument document(pdf, sink);

  EXPECT_EQ(document.FindState<Counter>(), nullptr);
  document.State<Counter>().value = 3;
  EXPECT_EQ(document.State<Counter>().value, 3);
  EXPECT_EQ(document.FindState<Counter>(), &document.State<Counter>());

  std::vector<std::string> ran;
  document.BeforeWrite([&](ErrorSink& errors) {
    ran.push_back("first");
    EXPECT_EQ(&errors, &sink);
  });
  document.BeforeWrite([&](ErrorSink&) { ran.push_back("second"); });
  document.RunBeforeWrite(sink);
  document.RunBeforeWrite(sink);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first", "second"}));
}

TEST(OpenDocumentTest, NewDocumentHasATextOutputOfItsOwn) {
  Instance instance;
  ASSERT_EQ(instance.CreateNewPDF(""), 1);
  const double initial = instance.TextOut().Width(nullptr, u"abc");
  ASSERT_GT(initial, 0);
  ASSERT_TRUE(instance.TextOut().ChangeFontSize(40));
  ASSERT_NEAR(instance.TextOut().Width(nullptr, u"abc"), 4 * initial, 1e-9);

  // The size set belonged to the old document.
  ASSERT_EQ(instance.CreateNewPDF(""), 1);
  EXPECT_NEAR(instance.TextOut().Width(nullptr, u"abc"), initial, 1e-9);
}

}  // namespace
