// A behaviour's sequences by their handles: a cancelled one never takes another step, also
// when it cancels itself (or a neighbour) while it runs, and the others run on.
#include <gtest/gtest.h>

#include <vector>

#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::TempDir;

// Three sequences that count their steps once a second; the first, at its second step,
// cancels `victim` (itself, another, or none) and then carries on to the end of that step.
class CancelProbe : public engine::Behaviour {
public:
    static inline int victim = -1;
    std::vector<int> steps = std::vector<int>(3, 0);
    std::vector<TaskId> ids;
    bool ranOnAfterCancel = false;

    void start() override {
        for (int i = 0; i < 3; ++i) ids.push_back(startTask(counter(i)));
    }

private:
    engine::Task counter(int i) {
        for (;;) {
            co_await engine::waitReal(1);
            ++steps[static_cast<std::size_t>(i)];
            if (i == 0 && steps[0] == 2 && victim >= 0) {
                cancelTask(ids[static_cast<std::size_t>(victim)]);
                ranOnAfterCancel = true;
            }
        }
    }
};

TEST(TaskCancelTest, ACancelledSequenceTakesNoFurtherStepEvenWhenItCancelsItselfWhileRunning) {
    const auto addProbe = [](engine::BehaviourRegistry& r) {
        r.add("CancelProbe", [] { return std::make_unique<CancelProbe>(); });
    };
    TempDir dir;
    dir.write("Probe.json", R"({"objects": [{"name": "probe", "behaviours": [{"class": "CancelProbe"}]}]})");
    struct Case {
        int victim;
        std::vector<int> after5s;
    };
    // The cancel comes at the 2nd second, in the first sequence's step, before the others' steps
    // of that frame.
    for (const Case& c : {Case{-1, {5, 5, 5}}, Case{0, {2, 5, 5}}, Case{1, {5, 1, 5}}, Case{2, {5, 5, 1}}}) {
        CancelProbe::victim = c.victim;
        Harness h("Probe", 7, {dir.path}, nullptr, nullptr, addProbe);
        h.runSeconds(5.01);
        auto* probe = h.e->findByName("probe")->getBehaviour<CancelProbe>();
        EXPECT_EQ(probe->steps, c.after5s) << "victim " << c.victim;
        EXPECT_EQ(probe->runningTasks(), c.victim < 0 ? 3u : 2u) << "victim " << c.victim;
        EXPECT_EQ(probe->ranOnAfterCancel, c.victim >= 0) << "the step that cancels ends as it would";
        EXPECT_TRUE(std::all_of(probe->ids.begin(), probe->ids.end(), [](auto id) { return id != 0; }));
    }
}

}  // namespace
