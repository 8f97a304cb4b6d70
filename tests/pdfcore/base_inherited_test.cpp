// What a viewer shows of a page: the crop box, inherited through the page tree, within the media
// box, and the media box where the crop box is missing or damaged.

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "base/inherited.h"

namespace {

using Box = std::optional<std::array<double, 4>>;

// One page case: a parent node and a page dictionary in PDF syntax, with the box VisiblePageBox
// should return, or nullopt when no usable media box is found.
struct BoxCase {
  const char* name;
  const char* parent;  // the page tree node above the page
  const char* page;
  // Corners come back lower-left first: a media box of [612 792 0 0] gives {0, 0, 612, 792}.
  Box expected;
};

class VisiblePageBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(VisiblePageBox, IsTheCropBoxWithinTheMediaBox) {
  const BoxCase& c = GetParam();
  QPDF pdf;
  pdf.emptyPDF();
  // The parent is made an indirect object so /Parent refers to it, while the page dictionary stays
  // direct and is never added to the page list.
  QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::parse(c.parent));
  QPDFObjectHandle page = QPDFObjectHandle::parse(c.page);
  page.replaceKey("/Parent", parent);
  EXPECT_EQ(pdfcore::VisiblePageBox(page), c.expected);
}

// Worked example: the inherited crop box [10 -5 500 580] within the media box [0 0 420 595] gives
// [10 0 420 580]. A crop box wholly outside or damaged falls back to the media box.
INSTANTIATE_TEST_SUITE_P(
    Pages, VisiblePageBox,
    ::testing::Values(
        BoxCase{"MediaBoxOnly", "<< >>", "<< /MediaBox [0 0 420 595] >>",
                std::array<double, 4>{0, 0, 420, 595}},
        BoxCase{"InheritedCropBoxClippedToMedia", "<< /CropBox [10 -5 500 580] >>",
                "<< /MediaBox [0 0 420 595] >>", std::array<double, 4>{10, 0, 420, 580}},
        BoxCase{"CornersInAnyOrder", "<< /MediaBox [612 792 0 0] >>", "<< >>",
                std::array<double, 4>{0, 0, 612, 792}},
        BoxCase{"CropBoxOutsideTheMediaBox", "<< >>",
                "<< /MediaBox [0 0 100 100] /CropBox [200 200 300 300] >>",
                std::array<double, 4>{0, 0, 100, 100}},
        BoxCase{"DamagedCropBox", "<< >>", "<< /MediaBox [0 0 100 100] /CropBox [0 0 (x) 1] >>",
                std::array<double, 4>{0, 0, 100, 100}},
        BoxCase{"NoMediaBox", "<< >>", "<< /CropBox [0 0 100 100] >>", std::nullopt},
        BoxCase{"DamagedMediaBox", "<< /MediaBox [0 0 100] >>", "<< >>", std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(VisiblePageBoxTree, AParentLinkThatLoopsEndsTheWalk) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< >>"));
  // A node that is its own parent would make the walk up the tree endless; nullopt shows the walk
  // stops and finds no media box.
  node.replaceKey("/Parent", node);
  EXPECT_EQ(pdfcore::VisiblePageBox(node), std::nullopt);
}

}  // namespace
