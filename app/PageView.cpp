/*
 * Shows one page of a PDF at a time, rendered with Poppler to the scroll area's width, with value
 * marks drawn over it. SetDocument loads a file, and Render rasterises the current page into
 * image_, sizes the canvas and emits pageShown. The Canvas paints image_ and marks_ straight from
 * the view's state, so every change ends in canvas_->update(). Resizing the viewport re-renders
 * through FitWidth, and the wheel turns the page past either end. FlashOccurrence blinks one
 * variable's marks by counting flashesLeft_ down on a timer.
 */
#include "PageView.h"

#include <poppler-qt6.h>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Each tick lowers flashesLeft_ by one, and the flash shows on even counts: 6 on, 5 off, 4 on, 3
// off, 2 on, 1 off, then 0 stops the timer. That gives three blinks over 6 × 160 = 960 ms.
constexpr int kFlashToggles = 6;
constexpr int kFlashIntervalMs = 160;
// The fills are translucent so the page's text stays readable under the marks.
const QColor kValueFill(255, 214, 0, 70);
const QColor kValueEdge(230, 170, 0, 160);
const QColor kProblemEdge(220, 0, 0);
const QColor kFlashFill(255, 140, 0, 110);

}  // namespace

// Paints the rendered page and the marks over it.
class TPageView::Canvas : public QWidget {
 public:
  // Created without a parent; setWidget in the view's constructor reparents it into the scroll
  // area.
  explicit Canvas(TPageView& view) : QWidget(nullptr), view_(view) {
    setObjectName(QStringLiteral("PageCanvas"));
    setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (view_.image_.isNull()) return;
    painter.drawImage(QPointF(0, 0), view_.image_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool flashOn = view_.flashesLeft_ > 0 && view_.flashesLeft_ % 2 == 0;
    for (const TValueMark& mark : view_.marks_) {
      // Only marks on the shown page that have a line box are drawn.
      if (mark.Page != view_.page_ || mark.Line.isEmpty()) continue;
      // The box is grown by 2 px on every side so its edge does not cover the text.
      const QRectF box = view_.PixelRectOf(mark.Line).adjusted(-2, -2, 2, 2);
      const bool flashed = flashOn && mark.VariableName == view_.flashVariable_;
      painter.fillRect(box, flashed ? kFlashFill : kValueFill);
      // A mark with a problem gets a red edge twice as thick; the others get a thin amber edge.
      QPen pen(mark.Problem.isEmpty() ? kValueEdge : kProblemEdge);
      pen.setWidthF(mark.Problem.isEmpty() ? 1.0 : 2.0);
      painter.setPen(pen);
      painter.drawRect(box);
    }
  }

 private:
  TPageView& view_;
};

TPageView::TPageView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PageView"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 0, 0);
  layout->setSpacing(2);

  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(0, 0, 0, 0);
  btnPrevPage_ = new QPushButton(QStringLiteral("\u25C0"), this);
  btnPrevPage_->setObjectName(QStringLiteral("btnPrevPage"));
  btnPrevPage_->setToolTip(QStringLiteral("Previous page (Page Up)"));
  btnNextPage_ = new QPushButton(QStringLiteral("\u25B6"), this);
  btnNextPage_->setObjectName(QStringLiteral("btnNextPage"));
  btnNextPage_->setToolTip(QStringLiteral("Next page (Page Down)"));
  for (QPushButton* button : {btnPrevPage_, btnNextPage_}) {
    button->setFixedSize(28, 20);
    button->setFocusPolicy(Qt::NoFocus);
  }
  lblPage_ = new QLabel(this);
  lblPage_->setObjectName(QStringLiteral("lblPageNumber"));
  lblPage_->setAlignment(Qt::AlignCenter);
  bar->addWidget(btnPrevPage_);
  bar->addWidget(lblPage_, 1);
  bar->addWidget(btnNextPage_);
  layout->addLayout(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("PageScroll"));
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The canvas keeps the exact size Render gives it, and the scroll area scrolls over it.
  scroll_->setWidgetResizable(false);
  scroll_->setFocusPolicy(Qt::NoFocus);
  canvas_ = new Canvas(*this);
  scroll_->setWidget(canvas_);
  // The viewport's wheel, resize and click events are intercepted in eventFilter.
  scroll_->viewport()->installEventFilter(this);
  layout->addWidget(scroll_, 1);

  connect(btnPrevPage_, &QPushButton::clicked, this, [this] { TurnPage(-1); });
  connect(btnNextPage_, &QPushButton::clicked, this, [this] { TurnPage(1); });
  flashTimer_.setInterval(kFlashIntervalMs);
  connect(&flashTimer_, &QTimer::timeout, this, [this] {
    if (--flashesLeft_ <= 0) flashTimer_.stop();
    canvas_->update();
  });
  UpdateControls();
}

TPageView::~TPageView() = default;

// An empty path clears the view and counts as success. A file that fails to load, is locked or has
// no pages returns false and leaves the previous document shown.
bool TPageView::SetDocument(const QString& path) {
  if (path.isEmpty()) {
    document_.reset();
    path_.clear();
    pageCount_ = 0;
    page_ = 0;
    Render();
    return true;
  }
  std::unique_ptr<Poppler::Document> loaded = Poppler::Document::load(path);
  if (!loaded || loaded->isLocked() || loaded->numPages() <= 0) return false;
  loaded->setRenderHint(Poppler::Document::Antialiasing, true);
  loaded->setRenderHint(Poppler::Document::TextAntialiasing, true);
  document_ = std::move(loaded);
  path_ = path;
  pageCount_ = document_->numPages();
  // This keeps the current page across reloads when it still exists. For example, page 7 in a
  // 5-page file becomes 5, and a page_ of 0 becomes 1.
  page_ = std::clamp(page_, 1, pageCount_);
  Render();
  return true;
}

void TPageView::SetMarks(std::vector<TValueMark> marks) {
  marks_ = std::move(marks);
  canvas_->update();
}

void TPageView::ShowPage(int page) {
  if (!document_) return;
  page = std::clamp(page, 1, pageCount_);
  // Nothing is re-rendered when that page is already on screen.
  if (page == page_ && !image_.isNull()) return;
  page_ = page;
  Render();
  scroll_->verticalScrollBar()->setValue(0);
}

void TPageView::FlashOccurrence(int page, const QString& variableName) {
  ShowPage(page);
  flashVariable_ = variableName;
  flashesLeft_ = kFlashToggles;
  flashTimer_.start();
  // The first of its lines is brought into view.
  for (const TValueMark& mark : marks_) {
    if (mark.Page == page_ && mark.VariableName == variableName && !mark.Line.isEmpty()) {
      // The line is kept at least a third of the viewport's height away from the edge.
      scroll_->ensureVisible(0, static_cast<int>(PixelRectOf(mark.Line).center().y()), 0,
                             scroll_->viewport()->height() / 3);
      break;
    }
  }
  canvas_->update();
}

// Example: a page 792 points high, a box whose bottom() is 700 and a scale of 0.5 give a pixel y
// of (792 − 700) × 0.5 = 46.
QRectF TPageView::PixelRectOf(const QRectF& pageBox) const {
  // Page space runs upwards from the bottom left; the image downwards from the top left.
  return QRectF(pageBox.left() * scale_, (pageSize_.height() - pageBox.bottom()) * scale_,
                pageBox.width() * scale_, pageBox.height() * scale_);
}

// Nothing happens at the first or last page. atBottom scrolls the new page to its end.
void TPageView::TurnPage(int step, bool atBottom) {
  if (!document_) return;
  const int target = std::clamp(page_ + step, 1, pageCount_);
  if (target == page_) return;
  ShowPage(target);
  if (atBottom) scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

void TPageView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageDown) {
    TurnPage(1);
  } else if (event->key() == Qt::Key_PageUp) {
    TurnPage(-1);
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool TPageView::WheelTurnsPage(int delta) {
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // A negative delta means the wheel moved down. The page turns only once the scroll bar is
  // already at its end.
  if (delta < 0 && bar->value() >= bar->maximum() && page_ < pageCount_) {
    TurnPage(1);
    return true;
  }
  if (delta > 0 && bar->value() <= bar->minimum() && page_ > 1) {
    // Turning back with the wheel lands at the bottom of the page before, as reading backwards.
    TurnPage(-1, true);
    return true;
  }
  return false;
}

bool TPageView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport()) {
    if (event->type() == QEvent::Wheel) {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // Returning true swallows the wheel event so the scroll area does not scroll as well.
      if (WheelTurnsPage(wheel->angleDelta().y())) return true;
    } else if (event->type() == QEvent::Resize) {
      FitWidth();
    } else if (event->type() == QEvent::MouseButtonPress) {
      // A click takes focus so that Page Up and Page Down reach keyPressEvent.
      setFocus();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TPageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitWidth();
}

void TPageView::FitWidth() {
  if (!document_ || pageSize_.width() <= 0) return;
  const int width = scroll_->viewport()->width();
  // The width is compared in device-independent pixels, and a difference of 1 px or less is
  // ignored. This avoids re-rendering over rounding noise.
  if (image_.isNull() || qAbs(image_.width() / image_.devicePixelRatio() - width) > 1) Render();
}

void TPageView::Render() {
  image_ = QImage();
  if (document_ && page_ >= 1) {
    const std::unique_ptr<Poppler::Page> page = document_->page(page_ - 1);
    if (page) {
      pageSize_ = page->pageSizeF();
      // The page is scaled to fill the viewport's width, at least 50 px. Example: 600 px over a
      // 612-point page gives a scale of about 0.98; at a device pixel ratio of 2 the dpi is 72 ×
      // 0.98 × 2 ≈ 141.
      const int width = std::max(50, scroll_->viewport()->width());
      scale_ = pageSize_.width() > 0 ? width / pageSize_.width() : 1.0;
      const qreal ratio = devicePixelRatioF();
      const double dpi = 72.0 * scale_ * ratio;
      image_ = page->renderToImage(dpi, dpi);
      image_.setDevicePixelRatio(ratio);
    }
  }
  // The canvas takes the image's logical size, or 0 × 0 when nothing rendered.
  const QSize size = image_.isNull() ? QSize(0, 0) : image_.deviceIndependentSize().toSize();
  canvas_->resize(size);
  canvas_->update();
  UpdateControls();
  // pageShown is emitted only when a page image was produced.
  if (!image_.isNull()) emit pageShown(page_);
}

void TPageView::UpdateControls() {
  lblPage_->setText(document_ ? QStringLiteral("Page %1 of %2").arg(page_).arg(pageCount_)
                              : QStringLiteral("No page"));
  btnPrevPage_->setEnabled(document_ != nullptr && page_ > 1);
  btnNextPage_->setEnabled(document_ != nullptr && page_ < pageCount_);
}
