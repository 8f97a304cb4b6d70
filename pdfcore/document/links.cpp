/*
 * Numbers the document's annotations by walking the pages in order and each page's /Annots array,
 * skipping entries that are not dictionaries. AllAnnotations collects every one, FindAnnotation
 * stops at the wanted handle, and AnnotationIndex keeps the full list until Forget(). The link
 * helpers read and rewrite the /URI of a link's action.
 */
#include "document/links.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace pdfcore {

namespace {

template <class Visit>
void ForEachAnnotation(QPDF& pdf, Visit&& visit) {
  int32_t handle = 0;
  int32_t pageNumber = 0;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    ++pageNumber;
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    const int count = annots.getArrayNItems();
    for (int i = 0; i < count; ++i) {
      QPDFObjectHandle annotation = annots.getArrayItem(i);
      if (!annotation.isDictionary()) continue;
      // The handle is counted only after a dictionary is visited. With /Annots [dict, null, dict]
      // on page 1, the handles are 0 and 1, and page 2's first dictionary gets 2. A false result
      // from visit ends both loops.
      if (!visit(AnnotationRef{handle, pageNumber, annotation})) return;
      ++handle;
    }
  }
}

}  // namespace

std::vector<AnnotationRef> AllAnnotations(QPDF& pdf) {
  std::vector<AnnotationRef> all;
  ForEachAnnotation(pdf, [&](const AnnotationRef& ref) {
    all.push_back(ref);
    return true;
  });
  return all;
}

std::optional<AnnotationRef> FindAnnotation(QPDF& pdf, int32_t handle) {
  std::optional<AnnotationRef> found;
  // A negative handle can match nothing, so no page is walked.
  if (handle < 0) return found;
  ForEachAnnotation(pdf, [&](const AnnotationRef& ref) {
    if (ref.handle != handle) return true;
    found = ref;
    return false;
  });
  return found;
}

std::optional<AnnotationRef> AnnotationIndex::Find(QPDF& pdf, int32_t handle) {
  if (!built_) {
    all_ = AllAnnotations(pdf);
    built_ = true;
  }
  // AllAnnotations pushes in handle order from 0, so a handle is its position in the list; a
  // handle at or past the size gives nullopt.
  if (handle < 0 || static_cast<size_t>(handle) >= all_.size()) return std::nullopt;
  return all_[static_cast<size_t>(handle)];
}

void AnnotationIndex::Forget() {
  built_ = false;
  all_.clear();
}

bool IsUriLink(QPDFObjectHandle annotation) {
  if (!annotation.isDictionary()) return false;
  if (!annotation.getKey("/Subtype").isNameAndEquals("/Link")) return false;
  QPDFObjectHandle action = annotation.getKey("/A");
  return action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI");
}

std::string LinkUri(QPDFObjectHandle annotation) {
  if (!IsUriLink(annotation)) return {};
  QPDFObjectHandle uri = annotation.getKey("/A").getKey("/URI");
  return uri.isString() ? uri.getStringValue() : std::string();
}

void SetLinkUri(QPDFObjectHandle annotation, const std::string& uri) {
  QPDFObjectHandle action = annotation.getKey("/A").shallowCopy();
  action.replaceKey("/URI", QPDFObjectHandle::newString(uri));
  annotation.replaceKey("/A", action);
}

}  // namespace pdfcore
