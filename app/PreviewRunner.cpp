/*
 * Runs previews on a worker thread and turns their results into page marks. Start launches a
 * request at once, or parks it in next_ and raises stop_ so the running worker's observer reports
 * a stop. The worker stores its outcome in outcome_ and posts WorkerDone, tagged with its
 * generation, back to this object's thread. WorkerDone ignores stale generations, joins, then
 * launches the parked request or emits finished. StopAndWait drops the parked request, joins, and
 * bumps the generation so a finish already posted is ignored.
 */
#include "PreviewRunner.h"

#include <QMetaObject>

#include "CodePage.h"

namespace {

// A preview shows nothing of its progress; it only listens for being stopped.
class QuietObserver final : public RunObserver {
 public:
  explicit QuietObserver(const std::atomic<bool>& stop) : stop_(stop) {}
  void SetGaugeMax(int) override {}
  void SetGaugeValue(int) override {}
  void SetStatus(const std::string& text) override { status_ = text; }
  bool StopRequested() override { return stop_.load(); }
  const std::string& Status() const { return status_; }

 private:
  const std::atomic<bool>& stop_;
  std::string status_;
};

// Normalized so corners given in either order still yield a positive width and height.
QRectF PageRectOf(const TPageBox& box) {
  return QRectF(QPointF(box.X0, box.Y0), QPointF(box.X1, box.Y1)).normalized();
}

}  // namespace

std::vector<TValueMark> MarksOfRun(const RunResult& result, const TFormats& formats,
                                   bool rewritten) {
  std::vector<TValueMark> marks;
  marks.reserve(result.Occurrences.size());
  for (const TOccurrenceFit& fit : result.Occurrences) {
    // An occurrence whose record index lies past the formats is skipped, not marked.
    if (fit.Record >= formats.Count()) continue;
    const TFormat& record = formats.Objects(fit.Record);
    TValueMark mark;
    mark.Page = fit.Page;
    mark.VariableName = QString::fromStdString(SystemToUTF8(record.VariableName));
    // A template's boxes are in its own space, which the page places where only it knows.
    if (fit.Measured && fit.Handle < 0) {
      // Any other occurrence keeps an empty Line, which the page view cannot place.
      mark.Line = PageRectOf(rewritten ? fit.NewLine : fit.OriginalLine);
    }
    if (!fit.Fits()) mark.Problem = QString::fromStdString(FitProblemText(fit));
    marks.push_back(std::move(mark));
  }
  return marks;
}

TPreviewRunner::~TPreviewRunner() { StopAndWait(); }

void TPreviewRunner::Start(TPreviewRequest request) {
  if (Busy()) {
    next_ = std::move(request);
    stop_ = true;
    return;
  }
  Launch(std::move(request));
}

void TPreviewRunner::StopAndWait() {
  next_.reset();
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  // A finish already posted by the worker belongs to a generation no longer current.
  ++generation_;
}

void TPreviewRunner::Launch(TPreviewRequest request) {
  // Cleared before the thread starts, or a stop meant for the previous run would end this one at
  // once.
  stop_ = false;
  const unsigned generation = ++generation_;
  worker_ = std::thread([this, generation, request = std::move(request)]() mutable {
    TPreviewOutcome outcome;
    try {
      QuietObserver observer(stop_);
      TFormats formats;
      RecordsFromRows(request.Rows, request.MergeDistinct ? &request.DistinctRows : nullptr,
                      formats, observer);
      const RunResult result = RunRebranding(request.Options, formats, observer);
      outcome.Finished = result.Saved || result.Checked;
      if (result.Saved) outcome.OutputFileName = request.Options.OutputFileName;
      outcome.Status = observer.Status();
      if (outcome.Finished) outcome.Marks = MarksOfRun(result, formats, result.Saved);
    } catch (const std::exception& failure) {
      outcome.Status = failure.what();
    }
    // Written before the finish is posted; the window's thread reads it only after the join in
    // WorkerDone.
    outcome_ = std::move(outcome);
    QMetaObject::invokeMethod(
        this, [this, generation] { WorkerDone(generation); }, Qt::QueuedConnection);
  });
}

void TPreviewRunner::WorkerDone(unsigned generation) {
  if (generation != generation_ || !worker_.joinable()) return;
  worker_.join();
  if (next_) {
    TPreviewRequest request = std::move(*next_);
    next_.reset();
    Launch(std::move(request));
    return;
  }
  // A run whose stop flag is still set emits nothing.
  if (!stop_) emit finished(outcome_);
}
