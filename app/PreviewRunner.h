// Preview runs of the values being typed, off the window's thread: each rebrands the book into a
// file of the user's cache (or, with no value typed, only checks the defaults) and hands back
// where every value's line lies and which don't fit. A newer request stops the one under way,
// so the window never waits on a preview and only the latest values are ever shown.
#pragma once

#include <QObject>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PageView.h"
#include "RebrandRun.h"

struct TPreviewRequest {
  std::vector<TListRow> Rows;
  std::vector<TListRow> DistinctRows;
  bool MergeDistinct = false;
  RunOptions Options;  // WriteOutput false: check the values, write nothing
};

struct TPreviewOutcome {
  bool Finished = false;       // every record went through
  std::string OutputFileName;  // the preview written; empty after a check only
  std::string Status;          // how the run ended, as the status line would say it
  std::vector<TValueMark> Marks;
};

// The marks of a run: every occurrence's line, the new one when the run wrote the values
// (`rewritten`) or else the original, and the problem of each that doesn't fit.
std::vector<TValueMark> MarksOfRun(const RunResult& result, const TFormats& formats,
                                   bool rewritten);

class TPreviewRunner : public QObject {
  Q_OBJECT

 public:
  explicit TPreviewRunner(QObject* parent = nullptr) : QObject(parent) {}
  ~TPreviewRunner() override;
  TPreviewRunner(const TPreviewRunner&) = delete;
  TPreviewRunner& operator=(const TPreviewRunner&) = delete;

  // Runs `request` as soon as the run under way, if any, has stopped.
  void Start(TPreviewRequest request);
  // Stops the run under way and forgets the one waiting; returns when no preview runs, so a run
  // of the window's own thread never meets one in the library.
  void StopAndWait();
  bool Busy() const { return worker_.joinable(); }

 signals:
  void finished(const TPreviewOutcome& outcome);

 private:
  void Launch(TPreviewRequest request);
  void WorkerDone(unsigned generation);

  std::thread worker_;
  std::atomic<bool> stop_{false};
  unsigned generation_ = 0;
  std::optional<TPreviewRequest> next_;
  TPreviewOutcome outcome_;  // written by the worker, read after it is joined
};
