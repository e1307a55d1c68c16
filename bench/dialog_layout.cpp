// The dialog's cell layout, which the terminal redoes at every change: the
// Object Compressor's dialog with a framed summary text in its user item,
// laid out as cells (the user item drawn alone, read back pixel by pixel and
// its text recognised) against drawing the whole dialog into its port, run
// side by side. Prints the medians and their ratio.
//
//   build-x/bench/bench_dialog_layout [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/ops.h"
#include "dialogs/dialog_model.h"

namespace ops = lumora::platform::ops;
namespace dlg = lumora::platform::dialogs;
using namespace lumora;

namespace {

void Summary(DialogRef dialog, std::int16_t item) {
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(dialog));
  Rect r{};
  ops::GetDialogItemInfo(dialog, item, nullptr, nullptr, &r);
  ops::FrameRectangle(&r);
  ops::InsetRectangle(&r, 4, 4);
  const std::string text =
      "Sorenson Video, Normal quality (50%), key frame every 100 frames, data rate 17 KBytes/s";
  ops::DrawTextInBox(text.data(), static_cast<std::int32_t>(text.size()), &r, 0);
}

OpaqueDialog& TheDialog() {
  static OpaqueDialog* dialog = [] {
    std::vector<dlg::ItemSpec> items = {
        {kButtonDialogItem, false, {180, 225, 200, 290}, "OK"},
        {kButtonDialogItem, false, {180, 125, 200, 190}, "Cancel"},
        {kButtonDialogItem, false, {107, 17, 128, 134}, "Compression..."},
        {kControlDialogItem, false, {53, 140, 73, 220}, "", 1009, {" 1 X 1 ", " 3 X 3 "}, 1},
        {kUserDialogItem, true, {83, 142, 160, 308}, ""},
        {kEditTextDialogItem, false, {22, 144, 39, 214}, "21.496"},
        {kStaticTextDialogItem, true, {56, 22, 76, 64}, "Block"},
    };
    DialogRef d = dlg::CreateDialogFromItems({172, 159, 393, 491}, "Settings", items);
    Rect r{83, 142, 160, 308};
    ops::SetDialogItemInfo(d, 5, kUserDialogItem | kDisabledDialogItem,
                           reinterpret_cast<Handle>(&Summary), &r);
    return dlg::LiveDialog(d);
  }();
  return *dialog;
}

void BM_LayoutCells(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dlg::LayoutDialogCells(TheDialog()));
}
BENCHMARK(BM_LayoutCells)->Unit(benchmark::kMicrosecond)->Repetitions(9);

void BM_DrawDialog(benchmark::State& state) {
  for (auto _ : state) dlg::DrawDialog(TheDialog());
}
BENCHMARK(BM_DrawDialog)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Keeps the medians of the repetitions to print their ratio.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double layout = medians_["BM_LayoutCells"], draw = medians_["BM_DrawDialog"];
    if (layout > 0 && draw > 0)
      std::printf("median layout %.1f us, median draw %.1f us, layout / draw = %.2f\n", layout,
                  draw, layout / draw);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
