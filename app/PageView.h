// The page view beside the lists: one page of a PDF rendered to the width of the view, with the
// lines that hold a value highlighted and those whose value doesn't fit outlined in red. Only
// the page shown is ever rendered, so a book of thousands of pages costs no more than a leaflet.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Poppler {
class Document;
}

// One occurrence of a value: the line that holds it on its page, in the page's own space
// (points, origin at the bottom left), and what is wrong with it (empty when it fits).
struct TValueMark {
  int Page = 0;  // from 1
  QString VariableName;
  QRectF Line;  // empty when the occurrence can't be placed on the page (text of a template)
  QString Problem;
};

class TPageView : public QWidget {
  Q_OBJECT

 public:
  explicit TPageView(QWidget* parent = nullptr);
  ~TPageView() override;

  // Shows `path` (the page shown stays where the document has it); false when it can't be read.
  // An empty path shows nothing.
  bool SetDocument(const QString& path);
  const QString& DocumentPath() const { return path_; }
  void SetMarks(std::vector<TValueMark> marks);
  const std::vector<TValueMark>& Marks() const { return marks_; }

  int PageCount() const { return pageCount_; }
  int CurrentPage() const { return page_; }  // from 1; 0 without a document
  void ShowPage(int page);
  // Shows `page` and makes the lines of `variableName` on it blink for a moment.
  void FlashOccurrence(int page, const QString& variableName);
  bool Flashing() const { return flashesLeft_ > 0; }

  // The page as shown, rendered to fit `width` pixels; a null image without a document.
  QImage RenderedPage() const { return image_; }
  // Where a box of the page's space lies on the rendered page, in its pixels.
  QRectF PixelRectOf(const QRectF& pageBox) const;

 signals:
  void pageShown(int page);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Canvas;
  void TurnPage(int step, bool atBottom = false);
  void FitWidth();
  void Render();
  void UpdateControls();
  // The wheel past either end of the page turns it.
  bool WheelTurnsPage(int delta);

  QString path_;
  std::unique_ptr<Poppler::Document> document_;
  int pageCount_ = 0;
  int page_ = 0;
  QSizeF pageSize_;  // points
  QImage image_;
  double scale_ = 1.0;  // pixels per point
  std::vector<TValueMark> marks_;
  QString flashVariable_;
  int flashesLeft_ = 0;
  QTimer flashTimer_;

  QPushButton* btnPrevPage_ = nullptr;
  QPushButton* btnNextPage_ = nullptr;
  QLabel* lblPage_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  Canvas* canvas_ = nullptr;
  friend class Canvas;
};
